#pragma once
/// The request engine: turns a BaseRequest into a client request, starts it under a tag, parses the reply off
/// the main thread with the request's own hook and answers the request's callbacks on the main thread.

#include "core/network/base_request.h"

#include <QString>
#include <QVariantMap>

#include <memory>

namespace platform {
struct Error;
struct HttpReply;
struct HttpRequest;
} // namespace platform

/// Receives the reply headers of cloud-API requests that succeeded, before their done callback.
class HttpDataSourceDelegate {
public:
    virtual ~HttpDataSourceDelegate() = default;
    virtual void handleResponseHeaderInfo(const QVariantMap& headers) = 0;
};

class HttpDataSource {
public:
    static constexpr int TimeoutSeconds = 30;
    static constexpr const char* TmpSuffix = ".tmp";

    HttpDataSource();
    ~HttpDataSource();
    HttpDataSource(const HttpDataSource&) = delete;
    HttpDataSource& operator=(const HttpDataSource&) = delete;

    /// Starts the request and returns its tag; the first tag of a registry is 0.
    RequestTag startRequest(std::shared_ptr<BaseRequest> request);
    /// The same, queued behind requests of normal priority.
    RequestTag startLowPriorityRequest(std::shared_ptr<BaseRequest> request);
    /// Starts a group; its tag comes from the same counter.
    RequestTag startMutilRequests(std::shared_ptr<MutilRequestProtocol> request);
    /// Runs the request on the calling thread and returns its result; no callback is called.
    RequestResult startSyncRequest(std::shared_ptr<BaseRequest> request);

    /// The done callback then runs once with -1002; a tag that has ended is ignored.
    void cancelRequest(RequestTag tag);
    void cancelMutilRequest(RequestTag tag);
    /// Every single request; groups and synchronous requests are not touched.
    void cancelAllRequest();
    /// The synchronous request registered under the request's key answers -1002 when it returns.
    void cancelSyncRequest(const BaseRequest& request);

    void setDelegate(std::weak_ptr<HttpDataSourceDelegate> delegate);
    std::weak_ptr<HttpDataSourceDelegate> delegate() const;
    void setRequestUA(const QString& userAgent);
    QString requestUA() const;

    /// Whether a single request or a group is registered under the tag.
    bool isRegistered(RequestTag tag) const;
    bool isMutilRegistered(RequestTag tag) const;

    static platform::HttpRequest buildRequest(const BaseRequest& request, const QString& userAgent);
    /// The request's parse hook for the reply: the status hook or the header hook when headers are asked for.
    static RequestResult responseObjWithRequest(BaseRequest& request, const platform::HttpReply& reply);
    static ZQError errorFromClient(const platform::Error& error);

    struct Core;
    struct Settings;

private:
    RequestTag start(std::shared_ptr<BaseRequest> request, bool lowPriority);

    std::shared_ptr<Core> core_;
    std::shared_ptr<Settings> settings_; // shared with replies in flight
};
