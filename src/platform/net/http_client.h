#pragma once
/// Runs HTTP requests on a network thread of its own, ten at a time by priority, and reports on the main queue.

#include "platform/net/http_reply.h"
#include "platform/net/http_request.h"
#include "platform/runtime/connection.h"
#include "platform/runtime/result.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>

namespace platform {

/// Error domain of every failure the client reports; the code is an HttpErrorKind.
inline constexpr const char* HttpErrorDomain = "HttpClient";

enum class HttpErrorKind : int {
    ConnectionFailure = 1, // no connection could be made
    TimedOut = 2,          // no data moved for the idle time-out (retries included), or the total one passed
    BadUrl = 3,            // malformed, or a scheme other than http and https (also after a redirect)
    Cancelled = 4,
    ConnectionLost = 5, // the peer closed or broke the connection while the reply came
    BadRequest = 6,     // a header name or value that cannot be sent (CR, LF)
    FileError = 8,      // the partial or destination file could not be written
    CertificateRejected = 9,
    TooManyRedirects = 10,
    LengthMismatch = 12, // a download that did not receive what Content-Length announced
    BodyTooLarge = 13,   // a reply body kept in memory grew past the request's bound
    Other = 99,
};

/// Posted on the main queue when the count of requests that show the activity indicator goes to or from zero;
/// userInfo {"active": bool}.
inline constexpr const char* HttpActivityChangedNotification = "HttpActivityChanged";

/// Reports of one request, each run on the main queue while its HttpTask lives. Every request ends with exactly
/// one of `finished` (whatever the HTTP status) and `failed`; `started` comes first unless it was cancelled waiting.
/// A report left empty costs no turn of the main queue.
struct HttpReports {
    std::function<void()> started;
    std::function<void(const HttpReply&)> headersReceived; // status, headers and announced length so far
    std::function<void(const HttpProgress&)> bytesReceived;
    std::function<void(qint64 sent, qint64 total)> bytesSent;
    std::function<void(const HttpReply&)> finished;
    std::function<void(const Error&, const HttpReply&)> failed;
};

class HttpClient;

/// A started request. Dropping it cancels the request and silences its reports; detach() lets it run alone.
class HttpTask {
public:
    HttpTask() = default;
    HttpTask(HttpTask&&) noexcept = default;
    HttpTask& operator=(HttpTask&&) noexcept;
    ~HttpTask();

    /// Queued or running, the request then reports one failure of kind Cancelled, later, never inside this call.
    void cancel();
    /// True once the request has ended, however.
    bool isDone() const;
    std::int32_t tag() const;
    void detach();

    struct State;

private:
    friend class HttpClient;
    Connection connection_;
    std::shared_ptr<State> state_;
};

class HttpClient {
public:
    static constexpr int Width = 10;

    /// The client of the current registry, shared by the app and the kits.
    static HttpClient& shared();

    /// Until `loadLibraryNow`, the network thread of every client waits before it loads the transfer library, and
    /// the requests started meanwhile wait with it; a request run on the calling thread lets the load go at once.
    /// Loading the library holds the dynamic loader for some milliseconds, and each thread started meanwhile waits
    /// for it: a launch holds the load back until its first frame is on screen.
    static void holdLibraryLoad();
    static void loadLibraryNow();

    HttpClient();
    ~HttpClient(); // ends every request, waiting or running, and none reports after it
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    /// Queues the request on the shared queue; the reports arrive on the main queue.
    HttpTask start(HttpRequest request, HttpReports reports);
    /// Runs the request on the calling thread until it ends. Only the progress reports are called, on this thread.
    /// Setting `cancel`, from any thread, ends the run soon after with a failure of kind Cancelled.
    Result<HttpReply> run(HttpRequest request, HttpReports progress = {},
                          std::shared_ptr<const std::atomic_bool> cancel = {});

    /// A PEM file of certificates trusted besides the system's; empty for none.
    void setExtraCaFile(const QString& path);
    QString extraCaFile() const;
    /// Sent when a request names no User-Agent of its own.
    void setDefaultUserAgent(const QString& userAgent);

    int runningCount() const;
    int waitingCount() const;
    /// Requests running now that do not hide the activity indicator.
    int visibleActivityCount() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace platform
