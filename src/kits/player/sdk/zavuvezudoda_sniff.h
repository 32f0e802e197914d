#pragma once
/// Resolves a web page URL to a playable URL through the page-sniffing service; answers as notifications.

#include <QString>

#include <map>
#include <memory>
#include <mutex>

namespace platform {
class SerialQueue;
}

namespace player {

class ZavuvezudodaSniff {
public:
    ZavuvezudodaSniff();
    ~ZavuvezudodaSniff();
    static ZavuvezudodaSniff& sharedUtilities();
    /// The sniffing service's address (a deployment value).
    static void setServiceUrl(const QString& url);

    /// Starts the request; the token names it for cancel and remove.
    QString sniffVideoSourceURL(const QString& pageUrl);
    void cancel(const QString& token);
    void remove(const QString& token);
    /// Posts the outcome of one reply (status 0: the request failed).
    static void handleReply(int status, const QByteArray& body, const QString& error);

private:
    std::mutex mutex_;
    std::map<QString, std::shared_ptr<std::atomic_bool>> requests_; // token -> cancelled
    std::unique_ptr<platform::SerialQueue> queue_;
};

} // namespace player
