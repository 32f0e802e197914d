#pragma once
/// The local service in this process with the app pointed at it and one user signed in, for the transfer figures;
/// with a MemoryPeer, the requests they measure go to the peer instead. Make it inside a BenchWorld, which it must not
/// outlive.

#include <QString>

#include <memory>
#include <optional>
#include <string>

namespace devservice {
class Service;
}

namespace bench {

class MemoryPeer;

class BenchService {
public:
    /// Starts the service with its data in `folder` and signs `uid` in; see failure(). With a `peer`, the cloud
    /// API and storage hosts go to the peer instead, which accepts the same login.
    BenchService(const QString& folder, const std::string& uid, MemoryPeer* peer = nullptr);
    ~BenchService();
    BenchService(const BenchService&) = delete;
    BenchService& operator=(const BenchService&) = delete;

    /// Empty when the service runs and the app is pointed at it; else what failed.
    QString failure() const { return failure_; }
    /// "http://127.0.0.1:PORT"
    std::string baseUrl() const;
    /// The signed-in user's login token, as the service checks it in the DOVEZ cookie.
    std::string token() const { return token_; }

private:
    std::unique_ptr<devservice::Service> service_;
    std::string token_;
    std::optional<QString> userId_;
    QString failure_;
};

} // namespace bench
