#include "platform/net/http_client.h"

#include "platform/net/cookie_store.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/log.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/operation_queue.h"
#include "platform/runtime/registry.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <latch>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

namespace platform {

namespace {

constexpr const char* Category = "net";
constexpr long MaxRedirects = 16;
constexpr int PollMs = 50; // how often idle time-outs and commands are looked at while nothing else happens
constexpr const char* LengthMismatchMessage = "Failed downfile contentlenght ='%1' and downlenght ='%2'";
// Progress reports come no closer together than a display refreshes: a fast transfer would otherwise wake the
// main thread for every piece that it moves.
constexpr auto ProgressInterval = std::chrono::milliseconds(16);

Error httpError(HttpErrorKind kind, QString message)
{
    return Error{QString::fromLatin1(HttpErrorDomain), static_cast<int>(kind), std::move(message), {}};
}

HttpErrorKind kindOf(CURLcode code)
{
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
        return HttpErrorKind::ConnectionFailure;
    case CURLE_OPERATION_TIMEDOUT:
        return HttpErrorKind::TimedOut;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
        return HttpErrorKind::BadUrl;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CONNECT_ERROR:
        return HttpErrorKind::CertificateRejected;
    case CURLE_TOO_MANY_REDIRECTS:
        return HttpErrorKind::TooManyRedirects;
    case CURLE_WRITE_ERROR:
        return HttpErrorKind::FileError;
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
        return HttpErrorKind::ConnectionLost;
    default:
        return HttpErrorKind::Other;
    }
}

bool holdsLineBreak(const QString& text)
{
    return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'));
}

bool isToken(const QString& name)
{
    static const QString separators = QStringLiteral("()<>@,;:\\\"/[]?={} \t");
    return !name.isEmpty() && std::all_of(name.begin(), name.end(), [](QChar c) {
        return c.unicode() > 32 && c.unicode() < 127 && !separators.contains(c);
    });
}

QByteArray formEncode(const QString& text)
{
    return QUrl::toPercentEncoding(text);
}

/// Loopback never goes through a proxy; whatever the environment excludes stays excluded.
std::string noProxyList()
{
    std::string list = "localhost,127.0.0.1,::1";
    for (const char* name : {"no_proxy", "NO_PROXY"}) {
        if (const char* value = std::getenv(name); value && *value) {
            list += ",";
            list += value;
            break;
        }
    }
    return list;
}

} // namespace

class HttpOperation;

// ---------------------------------------------------------------------------------------------------------------
// The progress of one direction of a request, coalesced: one report waits on the main queue at a time and reads
// the newest value when it runs, reports are at least a progress interval apart, and a value held back by the
// interval is reported before the request's final report.

template <typename Value> class PacedProgress {
public:
    /// Notes the newest value; true when the caller is to post a report, which takes the value when it runs.
    bool note(Value value, Clock::TimePoint now)
    {
        std::lock_guard lock(mutex_);
        value_ = value;
        held_ = true;
        return postIfDue(now);
    }

    /// True when a held value's interval has passed: the caller posts a report. Asked on every turn of the
    /// network thread, so that the last bytes before a pause are not held back until the end.
    bool due(Clock::TimePoint now)
    {
        std::lock_guard lock(mutex_);
        return postIfDue(now);
    }

    /// The newest value, for a report that runs now.
    Value take()
    {
        std::lock_guard lock(mutex_);
        posted_ = false;
        held_ = false;
        return value_;
    }

    /// True when a value is held and no report waits: the caller posts one before the final report.
    bool flush()
    {
        std::lock_guard lock(mutex_);
        if (!held_ || posted_) {
            return false;
        }
        posted_ = true;
        return true;
    }

private:
    bool postIfDue(Clock::TimePoint now)
    {
        if (!held_ || posted_ || (reported_ && now - lastPost_ < ProgressInterval)) {
            return false;
        }
        reported_ = true;
        lastPost_ = now;
        posted_ = true;
        return true;
    }

    std::mutex mutex_;
    Value value_{};
    bool posted_ = false;   // a report waits on the main queue; it takes the newest value
    bool held_ = false;     // a value that no report has taken yet
    bool reported_ = false; // a report has been posted before, at lastPost_
    Clock::TimePoint lastPost_{};
};

// ---------------------------------------------------------------------------------------------------------------
// One request from its start to its one final report.

struct HttpTask::State : std::enable_shared_from_this<HttpTask::State> {
    HttpRequest request;
    HttpReports reports;
    std::shared_ptr<detail::Link> link = std::make_shared<detail::Link>();
    HttpClient::Impl* client = nullptr;
    bool synchronous = false;
    std::weak_ptr<HttpOperation> operation; // the queue holds it, and it holds this state, until the end

    // Network thread only, while running.
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    curl_mime* mime = nullptr;
    std::string urlText;
    std::string bodyBytes;
    std::string sslCaFile;
    std::string noProxy;
    std::string userAgentText;
    std::string rangeText;
    char errorText[CURL_ERROR_SIZE] = {}; // the transfer library's reason for a failure
    std::FILE* file = nullptr;
    bool fileDecided = false;
    bool headersFinal = false;
    bool rangeElsewhere = false; // a 206 that does not continue the partial file at its end
    bool bodyTooLarge = false;   // the body kept in memory passed the request's bound
    int fileErrno = 0;           // why the partial file could not be opened or written
    int retriesLeft = 0;
    bool counted = false; // in the client's running count
    Clock::TimePoint lastActivity;
    std::optional<Clock::TimePoint> deadline; // from the first attempt's start, with a total time-out
    qint64 lastDown = -1;
    qint64 lastUp = -1;
    HttpReply reply;

    PacedProgress<HttpProgress> downloadProgress;
    PacedProgress<std::pair<qint64, qint64>> uploadProgress; // bytes sent, body length

    // Fixed at the start: whether anyone listens to the start and to the headers. A report nobody listens to is
    // not posted, so that a request wakes the main thread only for what it is told.
    bool reportsStart = false;
    bool reportsHeaders = false;

    std::atomic_bool ended{false};
    std::atomic_bool cancelRequested{false};
    // Held by a cancel from another thread while it sets cancelRequested, and by a download around its last look
    // at the flag and the move into place: a cancelled download never puts its file in place.
    std::mutex cancelLock;
    std::optional<Error> outcomeError; // set with the end, for run()

    ~State() { release(); }

    void release();
    std::optional<Error> begin();
    void deliver(std::function<void(State&)> report);
    void touch() { lastActivity = clock().now(); }
    void end(std::optional<Error> error);
    std::optional<Error> completeDownload();
    std::optional<Error> finishTransfer(CURLcode code);
    void headerLine(std::string_view line);
    bool partialDoesNotFit(CURLcode code) const;
    bool decideFile();
    size_t write(const char* data, size_t size);
    void progressed(curl_off_t dlnow, curl_off_t ulnow, curl_off_t ultotal);
    /// Reports a value that the interval held back once the interval has passed, moving or not.
    void reportProgressDue();
    void reportDownloadProgress();
    void reportUploadProgress();
    bool idleExpired() const { return clock().now() - lastActivity >= request.idleTimeout; }
    bool pastDeadline() const { return deadline && clock().now() >= *deadline; }
};

using State = HttpTask::State;

// ---------------------------------------------------------------------------------------------------------------
// The queue slot: an asynchronous operation holds one of the ten until its request ends. It owns the request's
// state, so a detached request lives on until it has reported.

class HttpOperation final : public Operation {
public:
    explicit HttpOperation(std::shared_ptr<State> state) : state_(std::move(state)) {}

protected:
    bool isAsynchronous() const override { return true; }
    void start() override;
    void onCancel() override;

public:
    void done() { finish(); }
    /// Silences the request's reports from now on.
    void silence();

private:
    const std::shared_ptr<State> state_;
};

// ---------------------------------------------------------------------------------------------------------------

namespace {

/// Whether the network threads may load the transfer library yet.
struct LibraryGate {
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false;

    static LibraryGate& shared()
    {
        static auto* gate = new LibraryGate; // never destroyed: a thread may still wait on it as the process ends
        return *gate;
    }

    void setHeld(bool hold)
    {
        {
            std::lock_guard lock(mutex);
            held = hold;
        }
        changed.notify_all();
    }

    /// Waits until the gate opens or `stopping` turns true; true when it opened.
    bool waitOpen(const std::atomic_bool& stopping)
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return !held || stopping; });
        return !held;
    }
};

} // namespace

struct HttpClient::Impl {
    OperationQueue queue{QStringLiteral("HttpClient"), HttpClient::Width};
    mutable std::mutex mutex;
    QString extraCaFile;
    QString defaultUserAgent = QStringLiteral("Reelix");
    int visibleActivity = 0;
    std::set<QString> tlsRefusedHosts; // told once each

    // The network thread and what it is asked to do. The thread loads the transfer library, once the gate lets it,
    // and makes the handle; until then no wake-up is needed, since its first turn sees every request.
    std::atomic<CURLM*> multi{nullptr};
    std::latch libraryReady{1};
    std::thread thread;
    std::vector<std::shared_ptr<State>> toAdd;
    std::vector<std::shared_ptr<State>> toCancel;
    bool stopping = false;
    std::atomic_bool ending{false}; // the client is going: a thread still held at the gate leaves without loading
    std::map<CURL*, std::shared_ptr<State>> running; // network thread only
    std::atomic_int runningCount{0};

    Impl()
    {
        thread = std::thread([this] {
            if (!LibraryGate::shared().waitOpen(ending)) {
                {
                    std::lock_guard lock(mutex);
                    stopping = true; // what comes later ends at once
                }
                endUnstarted();
                libraryReady.count_down();
                return;
            }
            curl_global_init(CURL_GLOBAL_DEFAULT);
            multi = curl_multi_init();
            libraryReady.count_down();
            loop();
        });
    }

    /// Ends the requests that the network thread never took, as the client goes.
    void endUnstarted()
    {
        std::vector<std::shared_ptr<State>> unstarted;
        {
            std::lock_guard lock(mutex);
            unstarted.swap(toAdd);
        }
        for (auto& state : unstarted) {
            state->end(httpError(HttpErrorKind::Cancelled, QStringLiteral("the client ended")));
        }
    }

    void wakeUp()
    {
        if (CURLM* handle = multi.load()) {
            curl_multi_wakeup(handle);
        }
    }

    /// Every request ends, unheard, while the network thread still runs; only then does the rest go.
    ~Impl()
    {
        for (const auto& operation : queue.operations()) {
            std::static_pointer_cast<HttpOperation>(operation)->silence();
        }
        queue.cancelAll();
        {
            // A network thread still held at the gate will never load: it ends what it was given.
            std::lock_guard gate(LibraryGate::shared().mutex);
            ending = true;
        }
        LibraryGate::shared().changed.notify_all();
        queue.waitUntilAllFinished();
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        wakeUp();
        thread.join();
        if (multi) {
            curl_multi_cleanup(multi);
        }
    }

    void add(std::shared_ptr<State> state)
    {
        {
            std::lock_guard lock(mutex);
            if (!stopping) {
                toAdd.push_back(std::move(state));
            }
        }
        if (state) {
            state->end(httpError(HttpErrorKind::Cancelled, QStringLiteral("the client ended")));
            return;
        }
        wakeUp();
    }

    void cancel(std::shared_ptr<State> state)
    {
        {
            std::lock_guard lock(mutex);
            // Before its first turn the network thread holds nothing: a request still waiting for it ends at once.
            const auto waiting = std::find(toAdd.begin(), toAdd.end(), state);
            if (multi.load() || waiting == toAdd.end()) {
                toCancel.push_back(std::move(state)); // leaves `state` empty
            } else {
                toAdd.erase(waiting);
            }
        }
        if (state) {
            state->end(httpError(HttpErrorKind::Cancelled, QStringLiteral("cancelled")));
            return;
        }
        wakeUp();
    }

    void activity(int delta)
    {
        bool changed = false;
        bool active = false;
        {
            std::lock_guard lock(mutex);
            const bool before = visibleActivity > 0;
            visibleActivity += delta;
            active = visibleActivity > 0;
            changed = before != active;
        }
        if (changed) {
            mainQueue().async([active] {
                NotificationCenter::defaultCenter().post(QString::fromLatin1(HttpActivityChangedNotification), {},
                                                         {{QStringLiteral("active"), active}});
            });
        }
    }

    bool attach(CURLM* target, const std::shared_ptr<State>& state, std::map<CURL*, std::shared_ptr<State>>& into)
    {
        if (auto failed = state->begin()) {
            state->end(std::move(failed));
            return false;
        }
        if (state->request.totalTimeout && !state->deadline) {
            state->deadline = clock().now() + *state->request.totalTimeout;
        }
        curl_multi_add_handle(target, state->easy);
        into[state->easy] = state;
        return true;
    }

    /// A transfer left the multi handle: retry after a time-out, or end it.
    void settle(CURLM* target, std::shared_ptr<State> state, CURLcode code,
                std::map<CURL*, std::shared_ptr<State>>& from)
    {
        from.erase(state->easy);
        curl_multi_remove_handle(target, state->easy);
        const bool timedOut = code == CURLE_OPERATION_TIMEDOUT;
        if (timedOut && state->retriesLeft > 0 && !state->cancelRequested && !state->pastDeadline()) {
            --state->retriesLeft;
            logInfo(Category, QStringLiteral("retrying after a time-out: tag %1").arg(state->request.tag));
            state->release();
            attach(target, state, from);
            return;
        }
        if (state->cancelRequested) {
            // A cancel that came while the transfer finished in this turn: a cancelled download puts nothing in
            // place, and a whole body left in the partial file would only be asked for past its end next time.
            if (code == CURLE_OK && state->request.download && state->reply.status >= 200 &&
                state->reply.status < 300) {
                state->release();
                QFile::remove(state->request.download->partial);
            }
            state->end(httpError(HttpErrorKind::Cancelled, QStringLiteral("cancelled")));
            return;
        }
        if (state->partialDoesNotFit(code)) {
            // Start the file again rather than fail forever or stitch bytes from elsewhere onto it.
            state->release();
            QFile::remove(state->request.download->partial);
            attach(target, state, from);
            return;
        }
        state->end(state->finishTransfer(code));
    }

    /// One turn of a multi handle: move bytes, settle what is done, time out what is idle.
    void turn(CURLM* target, std::map<CURL*, std::shared_ptr<State>>& transfers)
    {
        int stillRunning = 0;
        curl_multi_perform(target, &stillRunning);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(target, &left)) {
            if (message->msg != CURLMSG_DONE) {
                continue;
            }
            auto found = transfers.find(message->easy_handle);
            if (found != transfers.end()) {
                settle(target, found->second, message->data.result, transfers);
            }
        }
        std::vector<std::shared_ptr<State>> idle;
        for (const auto& [easy, state] : transfers) {
            if (state->idleExpired() || state->pastDeadline()) {
                idle.push_back(state);
            } else {
                state->reportProgressDue();
            }
        }
        for (auto& state : idle) {
            settle(target, state, CURLE_OPERATION_TIMEDOUT, transfers);
        }
        curl_multi_poll(target, nullptr, 0, PollMs, nullptr);
    }

    void loop()
    {
        for (;;) {
            std::vector<std::shared_ptr<State>> adding;
            std::vector<std::shared_ptr<State>> cancelling;
            {
                std::lock_guard lock(mutex);
                if (stopping) {
                    break;
                }
                adding.swap(toAdd);
                cancelling.swap(toCancel);
            }
            for (auto& state : adding) {
                if (state->cancelRequested) {
                    state->end(httpError(HttpErrorKind::Cancelled, QStringLiteral("cancelled")));
                } else if (attach(multi, state, running)) {
                    ++runningCount;
                    state->counted = true;
                    if (!state->request.hideActivityIndicator) {
                        activity(+1);
                    }
                }
            }
            for (auto& state : cancelling) {
                auto found = running.find(state->easy);
                if (state->easy && found != running.end()) {
                    running.erase(found);
                    curl_multi_remove_handle(multi, state->easy);
                    state->end(httpError(HttpErrorKind::Cancelled, QStringLiteral("cancelled")));
                }
            }
            turn(multi, running);
        }
        endUnstarted();
        for (auto& [easy, state] : running) {
            curl_multi_remove_handle(multi, easy);
            state->link->cut();
            state->end(httpError(HttpErrorKind::Cancelled, QStringLiteral("the client ended")));
        }
        running.clear();
    }

    QString userAgent() const
    {
        std::lock_guard lock(mutex);
        return defaultUserAgent;
    }

    std::string caFile() const
    {
        std::lock_guard lock(mutex);
        return extraCaFile.toStdString();
    }

    /// A host whose TLS handshake failed is named once at warning level: a channel that polls again and again would
    /// otherwise say it each time, and a request's failure alone reaches no terminal.
    void noteTlsRefusal(const QString& host, const QString& reason)
    {
        {
            std::lock_guard lock(mutex);
            if (!tlsRefusedHosts.insert(host).second) {
                return;
            }
        }
        logWarning(Category, QStringLiteral("the TLS handshake with %1 failed: %2").arg(host, reason));
    }

    void ended(State& state)
    {
        if (!std::exchange(state.counted, false)) {
            return;
        }
        --runningCount;
        if (!state.request.hideActivityIndicator) {
            activity(-1);
        }
    }
};

// ---------------------------------------------------------------------------------------------------------------

void HttpOperation::start()
{
    const auto state = state_; // ending finishes this operation, which the queue may then let go
    if (isCancelled()) {
        state->end(httpError(HttpErrorKind::Cancelled, QStringLiteral("cancelled")));
        return;
    }
    if (state->reportsStart) {
        state->deliver([](State& s) {
            if (s.reports.started) {
                s.reports.started();
            }
        });
    }
    state->client->add(state);
}

void HttpOperation::onCancel()
{
    {
        const std::lock_guard lock(state_->cancelLock);
        state_->cancelRequested = true;
    }
    if (isExecuting()) {
        state_->client->cancel(state_);
    }
}

void HttpOperation::silence()
{
    state_->link->cut();
}

// ---------------------------------------------------------------------------------------------------------------

void State::release()
{
    if (easy) {
        curl_easy_cleanup(easy);
        easy = nullptr;
    }
    curl_slist_free_all(headerList);
    headerList = nullptr;
    curl_mime_free(mime);
    mime = nullptr;
    if (file) {
        std::fclose(file);
        file = nullptr;
    }
}

namespace {

size_t onHeader(char* data, size_t size, size_t count, void* user)
{
    auto* state = static_cast<State*>(user);
    state->headerLine(std::string_view(data, size * count));
    return state->rangeElsewhere ? 0 : size * count; // 0 stops the transfer before any byte is written
}

/// The first byte a "Content-Range: bytes FIRST-LAST/LENGTH" header gives; none when it is missing or malformed.
std::optional<qint64> rangeStartOf(const HttpHeaders& headers)
{
    const auto value = headers.value(QStringLiteral("Content-Range"));
    const QString prefix = QStringLiteral("bytes ");
    if (!value || !value->startsWith(prefix)) {
        return std::nullopt;
    }
    const qsizetype dash = value->indexOf(QLatin1Char('-'), prefix.size());
    bool ok = false;
    const qint64 first = value->mid(prefix.size(), dash - prefix.size()).toLongLong(&ok);
    return ok && dash > 0 && first >= 0 ? std::optional<qint64>(first) : std::nullopt;
}

size_t onWrite(char* data, size_t size, size_t count, void* user)
{
    return static_cast<State*>(user)->write(data, size * count);
}

/// A file part's bytes as curl reads them, straight from the request's own buffer, which outlives the transfer.
struct PartReader {
    QByteArrayView bytes;
    qsizetype offset = 0;
};

size_t readPart(char* into, size_t size, size_t count, void* user)
{
    auto* reader = static_cast<PartReader*>(user);
    const qsizetype length =
        std::min<qsizetype>(static_cast<qsizetype>(size * count), reader->bytes.size() - reader->offset);
    std::memcpy(into, reader->bytes.data() + reader->offset, static_cast<size_t>(length));
    reader->offset += length;
    return static_cast<size_t>(length);
}

int seekPart(void* user, curl_off_t offset, int origin)
{
    auto* reader = static_cast<PartReader*>(user);
    if (origin != SEEK_SET || offset < 0 || offset > reader->bytes.size()) {
        return CURL_SEEKFUNC_CANTSEEK;
    }
    reader->offset = static_cast<qsizetype>(offset);
    return CURL_SEEKFUNC_OK;
}

void freePart(void* user)
{
    delete static_cast<PartReader*>(user);
}

int onProgress(void* user, curl_off_t, curl_off_t dlnow, curl_off_t ultotal, curl_off_t ulnow)
{
    static_cast<State*>(user)->progressed(dlnow, ulnow, ultotal);
    return 0;
}

CURLcode onSslContext(CURL*, void* context, void* user)
{
    const auto* path = static_cast<const std::string*>(user);
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(context));
    if (!path->empty() && X509_STORE_load_file(store, path->c_str()) != 1) {
        return CURLE_SSL_CACERT_BADFILE;
    }
    return CURLE_OK;
}

} // namespace

std::optional<Error> State::begin()
{
    const QString scheme = request.url.section(QLatin1Char(':'), 0, 0).toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        return httpError(HttpErrorKind::BadUrl, QStringLiteral("only http and https URLs are fetched"));
    }
    for (const auto& [name, value] : request.headers.fields()) {
        if (!isToken(name) || holdsLineBreak(value)) {
            return httpError(HttpErrorKind::BadRequest, QStringLiteral("header %1 cannot be sent").arg(name));
        }
    }
    if (holdsLineBreak(request.userAgent)) {
        return httpError(HttpErrorKind::BadRequest, QStringLiteral("the User-Agent holds a line break"));
    }

    reply = HttpReply{};
    fileDecided = false;
    headersFinal = false;
    rangeElsewhere = false;
    bodyTooLarge = false;
    fileErrno = 0;
    lastDown = lastUp = -1;
    easy = curl_easy_init();
    urlText = request.url.toUtf8().toStdString();
    curl_easy_setopt(easy, CURLOPT_URL, urlText.c_str());
    curl_easy_setopt(easy, CURLOPT_PATH_AS_IS, 1L); // dot segments go out as written
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, MaxRedirects);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    errorText[0] = '\0';
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    sslCaFile = client->caFile();
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, onSslContext);
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, &sslCaFile);
    noProxy = noProxyList();
    curl_easy_setopt(easy, CURLOPT_NOPROXY, noProxy.c_str());
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, onWrite);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);

    headerList = curl_slist_append(headerList, "Expect:");
    const QString agent = !request.userAgent.isEmpty() ? request.userAgent : client->userAgent();
    if (!request.headers.contains(QStringLiteral("User-Agent")) && !agent.isEmpty()) {
        userAgentText = agent.toUtf8().toStdString();
        curl_easy_setopt(easy, CURLOPT_USERAGENT, userAgentText.c_str());
    }
    for (const auto& [name, value] : request.headers.fields()) {
        const QByteArray line =
            value.isEmpty() ? QByteArray(name.toLatin1() + ';') : QByteArray(name.toLatin1() + ": " + value.toUtf8());
        headerList = curl_slist_append(headerList, line.constData());
    }
    if (request.useCookieStore && !request.headers.contains(QStringLiteral("Cookie"))) {
        const QString cookies = CookieStore::shared().cookieHeader(QUrl(request.url));
        if (!cookies.isEmpty()) {
            headerList = curl_slist_append(headerList, QByteArray("Cookie: " + cookies.toUtf8()).constData());
        }
    }

    if (request.download) {
        // Whatever was asked for, curl decodes what Content-Encoding names (or fails the transfer on a coding it
        // does not know), so that the file is always the resource itself.
        curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, request.download->refuseCompressed ? "identity" : "");
        const QFileInfo partial(request.download->partial);
        reply.resumedFrom = request.download->resume && partial.exists() ? partial.size() : 0;
        if (reply.resumedFrom > 0) {
            // A plain range, not a resume: curl would refuse a 200 reply, which starts the file again instead.
            rangeText = std::to_string(reply.resumedFrom) + "-";
            curl_easy_setopt(easy, CURLOPT_RANGE, rangeText.c_str());
        }
    } else {
        curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    }

    if (!request.body.isEmpty()) {
        bodyBytes = request.body.toStdString();
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(bodyBytes.size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, bodyBytes.data());
        if (!request.bodyContentType.isEmpty() && !request.headers.contains(QStringLiteral("Content-Type"))) {
            headerList = curl_slist_append(headerList,
                                           QByteArray("Content-Type: " + request.bodyContentType.toUtf8()).constData());
        }
        reply.bodyLength = static_cast<qint64>(bodyBytes.size());
    } else if (!request.files.empty()) {
        mime = curl_mime_init(easy);
        for (const auto& [name, value] : request.fields) {
            curl_mimepart* part = curl_mime_addpart(mime);
            curl_mime_name(part, name.toUtf8().constData());
            const QByteArray bytes = value.toUtf8();
            curl_mime_data(part, bytes.constData(), static_cast<size_t>(bytes.size()));
        }
        for (const auto& file : request.files) {
            curl_mimepart* part = curl_mime_addpart(mime);
            curl_mime_name(part, file.name.toUtf8().constData());
            // Read in place rather than copied: a block is megabytes.
            curl_mime_data_cb(part, static_cast<curl_off_t>(file.data.size()), readPart, seekPart, freePart,
                              new PartReader{QByteArrayView(file.data), 0});
            curl_mime_filename(part, file.fileName.toUtf8().constData());
            curl_mime_type(part, file.contentType.toUtf8().constData());
        }
        curl_easy_setopt(easy, CURLOPT_MIMEPOST, mime);
    } else if (!request.fields.empty()) {
        QByteArray form;
        for (const auto& [name, value] : request.fields) {
            if (!form.isEmpty()) {
                form += '&';
            }
            form += formEncode(name) + '=' + formEncode(value);
        }
        bodyBytes = form.toStdString();
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(bodyBytes.size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, bodyBytes.data());
        headerList = curl_slist_append(headerList, "Content-Type: application/x-www-form-urlencoded; charset=utf-8");
        reply.bodyLength = static_cast<qint64>(bodyBytes.size());
    }
    if (request.headOnly) {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    }
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headerList);
    touch();
    return std::nullopt;
}

void State::headerLine(std::string_view line)
{
    touch();
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.remove_suffix(1);
    }
    if (line.substr(0, 5) == "HTTP/") {
        // A new response begins (after a redirect or an interim reply): only the last one counts.
        reply.headers = HttpHeaders{};
        const auto space = line.find(' ');
        reply.status = space == std::string_view::npos ? 0 : std::atoi(std::string(line.substr(space + 1, 3)).c_str());
        reply.announcedLength = -1;
        return;
    }
    if (!line.empty()) {
        const auto colon = line.find(':');
        if (colon != std::string_view::npos) {
            const QString name = QString::fromLatin1(line.data(), static_cast<qsizetype>(colon)).trimmed();
            const QString value =
                QString::fromLatin1(line.data() + colon + 1, static_cast<qsizetype>(line.size() - colon - 1)).trimmed();
            reply.headers.add(name, value);
        }
        return;
    }
    // The blank line ends one response's headers.
    char* effective = nullptr;
    curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective);
    reply.url = QString::fromUtf8(effective ? effective : "");
    if (request.useCookieStore) {
        for (const auto& value : reply.headers.values(QStringLiteral("Set-Cookie"))) {
            CookieStore::shared().storeSetCookie(value, QUrl(reply.url));
        }
    }
    const bool interim = reply.status >= 100 && reply.status < 200;
    const bool followed =
        reply.status >= 300 && reply.status < 400 && reply.headers.contains(QStringLiteral("Location"));
    if (interim || followed) {
        return;
    }
    if (auto length = reply.headers.value(QStringLiteral("Content-Length"))) {
        bool ok = false;
        const qint64 value = length->toLongLong(&ok);
        reply.announcedLength = ok ? value : -1;
    }
    const auto coding = reply.headers.value(QStringLiteral("Content-Encoding"));
    const bool encoded = coding && !coding->trimmed().isEmpty() &&
                         coding->trimmed().compare(QLatin1String("identity"), Qt::CaseInsensitive) != 0;
    if (request.download && encoded) {
        reply.announcedLength = -1; // the length of the coded form: curl checks that one, the file is longer
    }
    if (request.download && reply.status == 206 && reply.resumedFrom > 0 &&
        (encoded || rangeStartOf(reply.headers) != reply.resumedFrom)) {
        // Its bytes belong elsewhere in the file (a range of a coded form counts the coded bytes): the transfer
        // stops and starts over.
        rangeElsewhere = true;
        return;
    }
    headersFinal = true;
    if (!reportsHeaders) {
        return;
    }
    HttpReply snapshot = reply;
    deliver([snapshot](State& s) {
        if (s.reports.headersReceived) {
            s.reports.headersReceived(snapshot);
        }
    });
}

/// Whether the partial file does not fit what the server has: it answered 416 to the range, or a 206 from
/// another byte than the file's end.
bool State::partialDoesNotFit(CURLcode code) const
{
    if (!request.download || reply.resumedFrom <= 0) {
        return false;
    }
    return rangeElsewhere || (code == CURLE_OK && reply.status == 416);
}

/// Whether the body goes to the partial file: only a successful reply is the file; 206 continues it, 200 starts over.
bool State::decideFile()
{
    if (fileDecided) {
        return file != nullptr;
    }
    fileDecided = true;
    if (!request.download || reply.status < 200 || reply.status >= 300) {
        return false;
    }
    const bool continues = reply.status == 206 && reply.resumedFrom > 0;
    if (!continues) {
        reply.resumedFrom = 0;
    }
    file = std::fopen(QFile::encodeName(request.download->partial).constData(), continues ? "ab" : "wb");
    if (!file) {
        fileErrno = errno;
    }
    return file != nullptr;
}

size_t State::write(const char* data, size_t size)
{
    touch();
    if (decideFile()) {
        if (std::fwrite(data, 1, size, file) != size) {
            fileErrno = errno;
            return 0; // curl fails the transfer with a write error
        }
    } else if (request.download && reply.status >= 200 && reply.status < 300) {
        return 0; // the partial file could not be opened
    } else if (reply.body.size() + static_cast<qint64>(size) > request.maxBodyBytes) {
        bodyTooLarge = true;
        return 0; // curl ends the transfer
    } else {
        reply.body.append(data, static_cast<qsizetype>(size));
    }
    reply.bytesRead += static_cast<qint64>(size);
    if (request.download &&
        downloadProgress.note(HttpProgress{reply.bytesRead, reply.announcedLength, reply.resumedFrom}, clock().now())) {
        reportDownloadProgress();
    }
    return size;
}

void State::reportProgressDue()
{
    const auto now = clock().now();
    if (downloadProgress.due(now)) {
        reportDownloadProgress();
    }
    if (uploadProgress.due(now)) {
        reportUploadProgress();
    }
}

void State::reportDownloadProgress()
{
    deliver([](State& s) {
        const HttpProgress now = s.downloadProgress.take();
        if (s.reports.bytesReceived) {
            s.reports.bytesReceived(now);
        }
    });
}

void State::reportUploadProgress()
{
    deliver([](State& s) {
        const auto [sent, total] = s.uploadProgress.take();
        if (s.reports.bytesSent) {
            s.reports.bytesSent(sent, total);
        }
    });
}

void State::progressed(curl_off_t dlnow, curl_off_t ulnow, curl_off_t ultotal)
{
    if (dlnow != lastDown || ulnow != lastUp) {
        touch();
    }
    lastDown = dlnow;
    if (ulnow == lastUp) {
        return;
    }
    lastUp = ulnow;
    reply.bytesSent = ulnow;
    if (ultotal > 0) {
        reply.bodyLength = ultotal;
    }
    if (request.files.empty()) {
        return; // upload progress is reported for multipart bodies
    }
    if (uploadProgress.note({ulnow, reply.bodyLength}, clock().now())) {
        reportUploadProgress();
    }
}

std::optional<Error> State::finishTransfer(CURLcode code)
{
    curl_off_t sent = 0;
    curl_easy_getinfo(easy, CURLINFO_SIZE_UPLOAD_T, &sent);
    reply.bytesSent = std::max<qint64>(reply.bytesSent, sent);
    if (file) {
        const bool flushed = std::fflush(file) == 0;
        if (!flushed && fileErrno == 0) {
            fileErrno = errno;
        }
        std::fclose(file);
        file = nullptr;
        if (!flushed && code == CURLE_OK) {
            code = CURLE_WRITE_ERROR;
        }
    }
    if (code == CURLE_OK && request.download && reply.status >= 200 && reply.status < 300) {
        return completeDownload();
    }
    if (code == CURLE_PARTIAL_FILE && request.download && reply.announcedLength >= 0) {
        return completeDownload(); // the length check names what was missing
    }
    if (code == CURLE_OK) {
        return std::nullopt;
    }
    const char* detail = curl_easy_strerror(code);
    if (kindOf(code) == HttpErrorKind::CertificateRejected) {
        const QUrl url(request.url);
        client->noteTlsRefusal(QStringLiteral("%1:%2").arg(url.host()).arg(url.port(443)),
                               QString::fromUtf8(errorText[0] != '\0' ? errorText : detail));
    }
    if (code == CURLE_WRITE_ERROR && bodyTooLarge) {
        return httpError(HttpErrorKind::BodyTooLarge,
                         QStringLiteral("the reply's body passed %1 bytes").arg(request.maxBodyBytes));
    }
    if (code == CURLE_WRITE_ERROR && request.download) {
        // The partial file keeps what was written, so that a later attempt resumes once there is room.
        const QString message =
            fileErrno != 0 ? QStringLiteral("cannot write %1: %2")
                                 .arg(request.download->partial, QString::fromLocal8Bit(std::strerror(fileErrno)))
                           : QStringLiteral("cannot write %1").arg(request.download->partial);
        logWarning(Category, message);
        return httpError(HttpErrorKind::FileError, message);
    }
    return httpError(kindOf(code), QString::fromUtf8(detail));
}

/// The whole reply is in the partial file when its length is what the reply announced; then it takes its place.
std::optional<Error> State::completeDownload()
{
    const auto& download = *request.download;
    if (!fileDecided) {
        decideFile(); // an empty body still makes (or empties) the file
        if (file) {
            std::fclose(file);
            file = nullptr;
        }
    }
    if (reply.announcedLength >= 0 && reply.announcedLength != reply.bytesRead) {
        Error error =
            httpError(HttpErrorKind::LengthMismatch,
                      QString::fromLatin1(LengthMismatchMessage).arg(reply.announcedLength).arg(reply.bytesRead));
        error.info.insert(QStringLiteral("underlying"),
                          QVariantMap{{QStringLiteral("domain"), QString::fromLatin1(HttpErrorDomain)},
                                      {QStringLiteral("code"), static_cast<int>(HttpErrorKind::LengthMismatch)}});
        return error;
    }
    const std::lock_guard lock(cancelLock);
    if (cancelRequested) {
        QFile::remove(download.partial); // a whole body would only be asked for past its end next time
        return httpError(HttpErrorKind::Cancelled, QStringLiteral("cancelled"));
    }
    const QByteArray partial = QFile::encodeName(download.partial);
    const QByteArray destination = QFile::encodeName(download.destination);
    if (std::rename(partial.constData(), destination.constData()) != 0) {
        const int reason = errno;
        // The whole body stays in the partial file, never taken for the finished one.
        const QString message = QStringLiteral("cannot move the download to %1: %2")
                                    .arg(download.destination, QString::fromLocal8Bit(std::strerror(reason)));
        logWarning(Category, message);
        return httpError(HttpErrorKind::FileError, message);
    }
    return std::nullopt;
}

void State::deliver(std::function<void(State&)> report)
{
    if (synchronous) {
        report(*this); // only progress reaches a synchronous caller, on its own thread
        return;
    }
    mainQueue().async(
        [self = shared_from_this(), report = std::move(report)] { self->link->invoke([&] { report(*self); }); });
}

void State::end(std::optional<Error> error)
{
    if (ended.exchange(true)) {
        return;
    }
    release();
    client->ended(*this);
    outcomeError = error;
    if (downloadProgress.flush()) {
        reportDownloadProgress();
    }
    if (uploadProgress.flush()) {
        reportUploadProgress();
    }
    if (synchronous) {
        return;
    }
    HttpReply final = reply;
    mainQueue().async([self = shared_from_this(), error = std::move(error), final = std::move(final)] {
        self->link->invoke([&] {
            if (error) {
                if (self->reports.failed) {
                    self->reports.failed(*error, final);
                }
            } else if (self->reports.finished) {
                self->reports.finished(final);
            }
        });
        self->reports = HttpReports{}; // what the reports captured goes with the request
    });
    if (auto slot = operation.lock()) {
        slot->done();
    }
}

// ---------------------------------------------------------------------------------------------------------------

HttpTask& HttpTask::operator=(HttpTask&& other) noexcept
{
    if (this != &other) {
        cancel();
        connection_ = std::move(other.connection_);
        state_ = std::move(other.state_);
    }
    return *this;
}

HttpTask::~HttpTask()
{
    connection_.disconnect();
    cancel();
}

void HttpTask::cancel()
{
    if (!state_ || state_->ended) {
        return;
    }
    if (auto operation = state_->operation.lock()) {
        operation->cancel();
    }
}

bool HttpTask::isDone() const
{
    return !state_ || state_->ended;
}

std::int32_t HttpTask::tag() const
{
    return state_ ? state_->request.tag : 0;
}

void HttpTask::detach()
{
    connection_.detach();
    state_.reset();
}

void HttpClient::holdLibraryLoad()
{
    LibraryGate::shared().setHeld(true);
}

void HttpClient::loadLibraryNow()
{
    LibraryGate::shared().setHeld(false);
}

HttpClient& HttpClient::shared()
{
    return platform::shared<HttpClient>();
}

HttpClient::HttpClient()
{
    // The client's thread reads and fills the cookie store: made first, the store ends after the client's thread.
    CookieStore::shared();
    impl_ = std::make_unique<Impl>();
}

HttpClient::~HttpClient() = default;

HttpTask HttpClient::start(HttpRequest request, HttpReports reports)
{
    auto state = std::make_shared<State>();
    state->client = impl_.get();
    state->retriesLeft = std::max(0, request.retriesAfterTimeout);
    const auto priority = static_cast<Operation::Priority>(static_cast<int>(request.priority));
    state->request = std::move(request);
    state->reportsStart = static_cast<bool>(reports.started);
    state->reportsHeaders = static_cast<bool>(reports.headersReceived);
    state->reports = std::move(reports);
    auto operation = std::make_shared<HttpOperation>(state);
    operation->setPriority(priority);
    state->operation = operation;
    HttpTask task;
    task.connection_ = Connection(state->link);
    task.state_ = state;
    impl_->queue.addOperation(operation);
    return task;
}

Result<HttpReply> HttpClient::run(HttpRequest request, HttpReports progress,
                                  std::shared_ptr<const std::atomic_bool> cancel)
{
    auto state = std::make_shared<State>();
    state->client = impl_.get();
    state->synchronous = true;
    state->retriesLeft = std::max(0, request.retriesAfterTimeout);
    state->request = std::move(request);
    state->reports.bytesReceived = std::move(progress.bytesReceived);
    state->reports.bytesSent = std::move(progress.bytesSent);

    loadLibraryNow();
    impl_->libraryReady.wait();
    CURLM* multi = curl_multi_init();
    std::map<CURL*, std::shared_ptr<State>> transfers;
    if (impl_->attach(multi, state, transfers)) {
        while (!state->ended) {
            if (cancel && cancel->load()) {
                state->cancelRequested = true;
                if (const auto found = transfers.find(state->easy); state->easy && found != transfers.end()) {
                    transfers.erase(found);
                    curl_multi_remove_handle(multi, state->easy);
                }
                state->end(httpError(HttpErrorKind::Cancelled, QStringLiteral("cancelled")));
                break;
            }
            impl_->turn(multi, transfers);
        }
    }
    curl_multi_cleanup(multi);
    if (state->outcomeError) {
        return *state->outcomeError;
    }
    return state->reply;
}

void HttpClient::setExtraCaFile(const QString& path)
{
    std::lock_guard lock(impl_->mutex);
    impl_->extraCaFile = path;
}

QString HttpClient::extraCaFile() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->extraCaFile;
}

void HttpClient::setDefaultUserAgent(const QString& userAgent)
{
    std::lock_guard lock(impl_->mutex);
    impl_->defaultUserAgent = userAgent;
}

int HttpClient::runningCount() const
{
    return impl_->runningCount.load();
}

int HttpClient::waitingCount() const
{
    return std::max(0, impl_->queue.operationCount() - impl_->runningCount.load());
}

int HttpClient::visibleActivityCount() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->visibleActivity;
}

} // namespace platform
