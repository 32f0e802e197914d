#include "core/network/http_data_source.h"

#include "core/network/mutil_request.h"
#include "core/util/localized_string.h"
#include "core/util/string_helper.h"
#include "platform/net/http_client.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/log.h"
#include "platform/runtime/registry.h"
#include "platform/storage/atomic_file.h"

#include <QFile>

#include <cassert>
#include <map>
#include <mutex>

namespace {

constexpr int FirstFailingStatus = 400;
constexpr int RangeNotSatisfiable = 416;

QString tip(const char* key)
{
    return localizedString(QString::fromLatin1(key));
}

QString paramText(const QVariant& value)
{
    if (value.typeId() == QMetaType::Bool) {
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    }
    return value.toString();
}

QString partialPath(const BaseRequest& request)
{
    return request.downPath() + QString::fromLatin1(HttpDataSource::TmpSuffix);
}

bool isDownload(const BaseRequest& request)
{
    return request.requestType() == RequestType::Download && !request.downPath().isEmpty();
}

/// A download's files after a reply with a failing status. The partial file still holds a good prefix (the
/// client never writes an error page into it) unless the server said the range was past its end.
void settleFailedDownload(const BaseRequest& request, const platform::HttpReply& reply, bool keepBody)
{
    if (!isDownload(request)) {
        return;
    }
    if (reply.status == RangeNotSatisfiable) {
        QFile::remove(partialPath(request)); // complete already, or longer than the file: start afresh
    }
    if (keepBody) {
        // The parse hook reads the error page at the destination, alone: a page that cannot be written leaves no
        // file there, which the hook takes for a failed download.
        if (auto written = platform::writeFileAtomically(request.downPath(), reply.body); !written) {
            platform::logWarning(
                "net", QStringLiteral("a failed download's reply could not be kept: %1").arg(written.error().message));
            QFile::remove(request.downPath());
        }
    } else {
        QFile::remove(request.downPath());
    }
}

/// After a length mismatch the partial file is kept only where it can be resumed: a short 200 or 206 body.
void settleLengthMismatch(const BaseRequest& request, const platform::Error& error, const platform::HttpReply& reply)
{
    if (!isDownload(request) || error.code != static_cast<int>(platform::HttpErrorKind::LengthMismatch)) {
        return;
    }
    const bool resumable = (reply.status == 200 || reply.status == 206) && reply.announcedLength >= 0 &&
                           reply.bytesRead < reply.announcedLength;
    if (!resumable) {
        QFile::remove(partialPath(request));
    }
}

platform::HttpFilePart filePart(const QString& field, const QVariant& value)
{
    platform::HttpFilePart part;
    part.name = field;
    if (value.typeId() == QMetaType::QVariantMap) {
        const QVariantMap file = value.toMap();
        part.data = file.value(QStringLiteral("data")).toByteArray();
        part.fileName = file.value(QStringLiteral("filename")).toString();
        part.contentType = file.value(QStringLiteral("contenttype")).toString();
    } else {
        part.data = value.toByteArray();
    }
    return part;
}

} // namespace

struct HttpDataSource::Settings {
    std::mutex mutex;
    std::weak_ptr<HttpDataSourceDelegate> delegate;
    QString userAgent;
};

/// The engine's process-wide state: the tag counter and the registries, one set per registry of managers.
struct HttpDataSource::Core : MutilRequestDelegate, std::enable_shared_from_this<Core> {
    struct Single {
        std::shared_ptr<BaseRequest> request;
        platform::HttpTask task;
        bool ended = false;
        bool cancelRequested = false;
    };
    using Settings = HttpDataSource::Settings;

    std::atomic<RequestTag> counter{0};

    mutable std::mutex singlesLock;
    std::map<RequestTag, Single> singles;
    mutable std::mutex syncLock;
    std::map<QString, std::shared_ptr<std::atomic_bool>> syncs; // key to "cancelled"
    mutable std::mutex groupsLock;
    std::map<RequestTag, std::shared_ptr<MutilRequest>> groups;
    std::map<RequestTag, MemberResults> groupResults; // main thread only

    RequestTag drawTag() { return counter.fetch_add(1); }

    std::shared_ptr<BaseRequest> memberOf(MutilRequest& group, int index) const
    {
        const auto request = group.groupRequest();
        const auto members = request ? request->mutilRequests() : std::vector<std::shared_ptr<BaseRequest>>{};
        if (index < 0 || static_cast<size_t>(index) >= members.size()) {
            return nullptr;
        }
        return members[static_cast<size_t>(index)];
    }

    static void callDone(const BaseRequest& request, const RequestResult& result, RequestTag tag)
    {
        if (const auto& callBack = request.callBack()) {
            callBack->call(callBack->doneBlock(), result, tag);
        }
    }

    // Single requests.

    platform::HttpReports reports(std::shared_ptr<BaseRequest> request, RequestTag tag,
                                  std::shared_ptr<Settings> settings)
    {
        std::weak_ptr<Core> weakCore = weak_from_this();
        platform::HttpReports reports;
        // The callbacks do not change after the start: a block that is not set needs no report.
        const auto& blocks = request->callBack();
        if (blocks && blocks->startBlock()) {
            reports.started = [request, tag] {
                if (const auto& callBack = request->callBack()) {
                    callBack->call(callBack->startBlock(), tag);
                }
            };
        }
        if (blocks && blocks->responseHeadBlock()) {
            reports.headersReceived = [request, tag](const platform::HttpReply& reply) {
                if (const auto& callBack = request->callBack()) {
                    callBack->call(callBack->responseHeadBlock(), reply.headers.toMap(), tag);
                }
            };
        }
        if (request->requestType() == RequestType::Download) {
            reports.bytesReceived = [request, tag](const platform::HttpProgress& progress) {
                if (const auto& callBack = request->callBack()) {
                    const qint64 announced = std::max<qint64>(0, progress.announcedLength);
                    callBack->call(callBack->downProgressBlock(), progress.totalReceived(),
                                   announced + progress.resumedFrom, tag);
                }
            };
        }
        if (request->requestType() == RequestType::Upload) {
            reports.bytesSent = [request, tag](qint64 sent, qint64 total) {
                if (const auto& callBack = request->callBack()) {
                    callBack->call(callBack->uploadProgressBlock(), sent, total, tag);
                }
            };
        }
        reports.finished = [weakCore, request, tag, settings](const platform::HttpReply& reply) {
            if (auto core = weakCore.lock()) {
                core->singleFinished(request, tag, reply, settings);
            }
        };
        reports.failed = [weakCore, request, tag](const platform::Error& error, const platform::HttpReply& reply) {
            if (auto core = weakCore.lock()) {
                core->singleFailed(request, tag, error, reply);
            }
        };
        return reports;
    }

    /// Marks the request ended, so that a cancel from now on does nothing; false when it had ended already.
    bool markEnded(RequestTag tag)
    {
        std::lock_guard lock(singlesLock);
        const auto found = singles.find(tag);
        if (found == singles.end() || found->second.ended) {
            return false;
        }
        found->second.ended = true;
        found->second.task.detach(); // it has ended; nothing more comes from it
        return true;
    }

    void removeSingle(RequestTag tag)
    {
        std::lock_guard lock(singlesLock);
        singles.erase(tag);
    }

    void singleFinished(std::shared_ptr<BaseRequest> request, RequestTag tag, const platform::HttpReply& reply,
                        std::shared_ptr<Settings> settings)
    {
        if (!markEnded(tag)) {
            return;
        }
        std::weak_ptr<Core> weakCore = weak_from_this();
        platform::globalQueue().async([weakCore, request, tag, reply, settings] {
            RequestResult result;
            if (reply.status < FirstFailingStatus) {
                result = responseObjWithRequest(*request, reply);
            } else if (request->needResponseBody()) {
                settleFailedDownload(*request, reply, true);
                result = responseObjWithRequest(*request, reply);
            } else {
                settleFailedDownload(*request, reply, false);
                result = ZQError(ZQError::RequestFailed, tip("Http_Error_Tip4"));
            }
            std::weak_ptr<HttpDataSourceDelegate> delegate;
            {
                std::lock_guard lock(settings->mutex);
                delegate = settings->delegate;
            }
            platform::mainQueue().async([request, tag, reply, result, delegate] {
                if (request->domainType() == DomainType::CloudApi && reply.status < FirstFailingStatus) {
                    if (auto receiver = delegate.lock()) {
                        receiver->handleResponseHeaderInfo(reply.headers.toMap());
                    }
                }
                callDone(*request, result, tag);
            });
            if (auto core = weakCore.lock()) {
                core->removeSingle(tag);
            }
        });
    }

    void singleFailed(std::shared_ptr<BaseRequest> request, RequestTag tag, const platform::Error& error,
                      const platform::HttpReply& reply)
    {
        if (!markEnded(tag)) {
            return;
        }
        settleLengthMismatch(*request, error, reply);
        callDone(*request, errorFromClient(error), tag);
        removeSingle(tag);
    }

    // Groups.

    void didReceiveResponseHeaders(MutilRequest& group, int, const platform::HttpReply& reply) override
    {
        if (const auto request = group.groupRequest(); request && request->callBack()) {
            request->callBack()->call(request->callBack()->responseHeadBlock(), reply.headers.toMap(), group.tag());
        }
    }

    void didReceiveBytes(MutilRequest& group, std::uint64_t soFar, std::uint64_t total) override
    {
        if (const auto request = group.groupRequest(); request && request->callBack()) {
            request->callBack()->call(request->callBack()->downProgressBlock(), static_cast<std::int64_t>(soFar),
                                      static_cast<std::int64_t>(total), group.tag());
        }
    }

    void didSendBytes(MutilRequest& group, std::uint64_t soFar, std::uint64_t total) override
    {
        if (const auto request = group.groupRequest(); request && request->callBack()) {
            request->callBack()->call(request->callBack()->uploadProgressBlock(), static_cast<std::int64_t>(soFar),
                                      static_cast<std::int64_t>(total), group.tag());
        }
    }

    void oneRequestFinished(MutilRequest& group, int index, const platform::HttpReply& reply) override
    {
        const auto member = memberOf(group, index);
        if (!member) {
            return;
        }
        RequestResult result;
        bool store = true;
        if (reply.status < FirstFailingStatus) {
            result = responseObjWithRequest(*member, reply);
            if (result.isError()) {
                group.setFail();
            }
            store = !result.isNothing(); // nothing to report is no failure, and no result
        } else {
            const bool parse = member->needResponseBody() && (member->requestType() == RequestType::Download ||
                                                              member->requestType() == RequestType::Upload);
            settleFailedDownload(*member, reply, parse);
            if (parse) {
                result = responseObjWithRequest(*member, reply);
            }
            if (result.isNothing()) {
                result = ZQError(reply.status, tip("Http_Error_Tip4"));
            }
            group.setFail();
        }
        callDone(*member, result, static_cast<RequestTag>(index));
        if (store) {
            groupResults[group.tag()].insert_or_assign(index, result);
        }
    }

    void oneRequestFail(MutilRequest& group, int index, const platform::Error& error,
                        const platform::HttpReply& reply) override
    {
        group.setFail();
        const auto member = memberOf(group, index);
        if (!member) {
            return;
        }
        settleLengthMismatch(*member, error, reply);
        const RequestResult result = errorFromClient(error);
        callDone(*member, result, static_cast<RequestTag>(index));
        groupResults[group.tag()].insert_or_assign(index, result);
    }

    void mutilRequestFinished(MutilRequest& group) override { endGroup(group.shared_from_this()); }

    void endGroup(std::shared_ptr<MutilRequest> group)
    {
        const RequestTag tag = group->tag();
        const auto request = group->groupRequest();
        const auto found = groupResults.find(tag);
        const MemberResults* results = found == groupResults.end() ? nullptr : &found->second;
        const RequestResult result = request ? request->parseRequestsResult(results, group->isFail()) : RequestResult();
        if (found != groupResults.end()) {
            groupResults.erase(found);
        }
        {
            std::lock_guard lock(groupsLock);
            groups.erase(tag);
        }
        if (request) {
            callDone(*request, result, tag);
        }
        // The group may be inside a member's report: let it go once that report has returned.
        platform::mainQueue().async([group] {});
    }
};

namespace {

struct CoreHolder {
    std::shared_ptr<HttpDataSource::Core> core = std::make_shared<HttpDataSource::Core>();
};

} // namespace

HttpDataSource::HttpDataSource() : core_(platform::shared<CoreHolder>().core), settings_(std::make_shared<Settings>())
{}

HttpDataSource::~HttpDataSource() = default;

void HttpDataSource::setDelegate(std::weak_ptr<HttpDataSourceDelegate> delegate)
{
    std::lock_guard lock(settings_->mutex);
    settings_->delegate = std::move(delegate);
}

std::weak_ptr<HttpDataSourceDelegate> HttpDataSource::delegate() const
{
    std::lock_guard lock(settings_->mutex);
    return settings_->delegate;
}

void HttpDataSource::setRequestUA(const QString& userAgent)
{
    std::lock_guard lock(settings_->mutex);
    settings_->userAgent = userAgent;
}

QString HttpDataSource::requestUA() const
{
    std::lock_guard lock(settings_->mutex);
    return settings_->userAgent;
}

RequestTag HttpDataSource::startRequest(std::shared_ptr<BaseRequest> request)
{
    return start(std::move(request), false);
}

RequestTag HttpDataSource::startLowPriorityRequest(std::shared_ptr<BaseRequest> request)
{
    return start(std::move(request), true);
}

RequestTag HttpDataSource::start(std::shared_ptr<BaseRequest> request, bool lowPriority)
{
    assert(request && "request != nil");
    platform::HttpRequest client = buildRequest(*request, requestUA());
    if (lowPriority) {
        client.priority = platform::HttpPriority::Low;
    }
    RequestTag tag = 0;
    {
        // Drawing the tag and registering are one step, so that a cancel finds every tag it may be given.
        std::lock_guard lock(core_->singlesLock);
        tag = core_->drawTag();
        client.tag = static_cast<std::int32_t>(tag);
        core_->singles[tag] = Core::Single{request, {}, false, false};
    }
    platform::HttpTask task =
        platform::HttpClient::shared().start(std::move(client), core_->reports(request, tag, settings_));
    std::lock_guard lock(core_->singlesLock);
    const auto found = core_->singles.find(tag);
    if (found == core_->singles.end() || found->second.ended) {
        task.detach();
        return tag;
    }
    found->second.task = std::move(task);
    if (found->second.cancelRequested) {
        found->second.task.cancel();
    }
    return tag;
}

RequestTag HttpDataSource::startMutilRequests(std::shared_ptr<MutilRequestProtocol> request)
{
    assert(request && "request != nil");
    auto group = MutilRequest::queue();
    RequestTag tag = 0;
    {
        std::lock_guard lock(core_->groupsLock);
        tag = core_->drawTag();
        group->setTag(tag);
        group->setDelegate(core_);
        group->setGroupRequest(request);
        core_->groups[tag] = group;
    }
    const auto members = request->mutilRequests();
    const QString userAgent = requestUA();
    for (size_t index = 0; index < members.size(); ++index) {
        platform::HttpRequest client = buildRequest(*members[index], userAgent);
        client.retriesAfterTimeout = request->needAllowRetry() ? 1 : 0;
        client.tag = static_cast<std::int32_t>(index);
        group->addRequest(std::move(client));
    }
    if (members.empty()) {
        // A group without members ends at once, after its tag has been handed out.
        std::weak_ptr<Core> weakCore = core_;
        platform::mainQueue().async([weakCore, group] {
            if (auto core = weakCore.lock()) {
                core->endGroup(group);
            }
        });
        return tag;
    }
    group->start();
    return tag;
}

RequestResult HttpDataSource::startSyncRequest(std::shared_ptr<BaseRequest> request)
{
    assert(request && "request != nil");
    const QString key = request->key();
    auto cancelled = std::make_shared<std::atomic_bool>(false);
    {
        std::lock_guard lock(core_->syncLock);
        core_->syncs[key] = cancelled;
    }
    platform::HttpReports progress;
    if (request->requestType() == RequestType::Download) {
        progress.bytesReceived = [request](const platform::HttpProgress& now) {
            if (const auto& callBack = request->callBack()) {
                callBack->call(callBack->downProgressBlock(), now.totalReceived(),
                               std::max<qint64>(0, now.announcedLength) + now.resumedFrom, RequestTag(0));
            }
        };
    }
    auto reply = platform::HttpClient::shared().run(buildRequest(*request, requestUA()), progress, cancelled);
    RequestResult result;
    if (cancelled->load()) {
        result = ZQError(ZQError::Cancelled, QString(""));
    } else if (!reply) {
        result = errorFromClient(reply.error());
    } else {
        result = responseObjWithRequest(*request, reply.value());
    }
    std::lock_guard lock(core_->syncLock);
    if (const auto found = core_->syncs.find(key); found != core_->syncs.end() && found->second == cancelled) {
        core_->syncs.erase(found);
    }
    return result;
}

void HttpDataSource::cancelRequest(RequestTag tag)
{
    std::lock_guard lock(core_->singlesLock);
    const auto found = core_->singles.find(tag);
    if (found == core_->singles.end() || found->second.ended) {
        return;
    }
    found->second.cancelRequested = true;
    found->second.task.cancel();
}

void HttpDataSource::cancelMutilRequest(RequestTag tag)
{
    std::shared_ptr<MutilRequest> group;
    {
        std::lock_guard lock(core_->groupsLock);
        const auto found = core_->groups.find(tag);
        if (found == core_->groups.end()) {
            return;
        }
        group = found->second;
    }
    if (!group->hasEnded()) {
        group->setFail();
        group->cancelAllRequests();
    }
}

void HttpDataSource::cancelAllRequest()
{
    std::lock_guard lock(core_->singlesLock);
    for (auto& [tag, single] : core_->singles) {
        if (!single.ended && !(single.request && single.request->survivesCancelAll())) {
            single.cancelRequested = true;
            single.task.cancel();
        }
    }
}

void HttpDataSource::cancelSyncRequest(const BaseRequest& request)
{
    std::lock_guard lock(core_->syncLock);
    if (const auto found = core_->syncs.find(request.key()); found != core_->syncs.end()) {
        found->second->store(true);
    }
}

bool HttpDataSource::isRegistered(RequestTag tag) const
{
    std::lock_guard lock(core_->singlesLock);
    return core_->singles.count(tag) > 0;
}

bool HttpDataSource::isMutilRegistered(RequestTag tag) const
{
    std::lock_guard lock(core_->groupsLock);
    return core_->groups.count(tag) > 0;
}

platform::HttpRequest HttpDataSource::buildRequest(const BaseRequest& request, const QString& userAgent)
{
    platform::HttpRequest client;
    if (request.requestMethod() != RequestMethod::FormPost) {
        QString url = request.url();
        if (!request.params().isEmpty()) {
            url += url.contains(u'?') ? QStringLiteral("&") : QStringLiteral("?");
            for (auto it = request.params().cbegin(); it != request.params().cend(); ++it) {
                url += it.key() + u'=' + StringHelper::stringByEncodingURLFormat(paramText(it.value())) + u'&';
            }
        }
        while (url.startsWith(u'&')) {
            url.remove(0, 1);
        }
        while (url.endsWith(u'&')) {
            url.chop(1);
        }
        client.url = url;
        if (request.requestType() == RequestType::Download) {
            client.download = platform::HttpDownload{request.downPath(), partialPath(request), true, true};
        }
    } else {
        client.url = request.url();
        if (!request.postData().isEmpty()) {
            client.body = request.postData();
        } else {
            for (auto it = request.params().cbegin(); it != request.params().cend(); ++it) {
                client.fields.emplace_back(it.key(), paramText(it.value()));
            }
            if (request.requestType() == RequestType::Upload) {
                for (auto it = request.paramFiles().cbegin(); it != request.paramFiles().cend(); ++it) {
                    client.files.push_back(filePart(it.key(), it.value()));
                }
            }
        }
    }
    for (auto it = request.paramHeader().cbegin(); it != request.paramHeader().cend(); ++it) {
        client.headers.set(it.key(), it.value());
    }
    if (!userAgent.isEmpty()) {
        client.userAgent = userAgent;
    }
    client.useCookieStore = false;
    client.idleTimeout = std::chrono::seconds(TimeoutSeconds);
    client.hideActivityIndicator = request.needHiddenIndicator();
    return client;
}

RequestResult HttpDataSource::responseObjWithRequest(BaseRequest& request, const platform::HttpReply& reply)
{
    // A body that is its own text in UTF-8 goes as bytes: reading it as text gives the same text, and the JSON
    // parsers take the bytes without decoding the body and encoding it again.
    const bool asBytes = request.requestType() == RequestType::Download || reply.bodyIsUtf8Text();
    const QVariant body = asBytes ? QVariant(reply.body) : QVariant(reply.text());
    if (!request.needResponseHeader()) {
        return request.parseResponse(body);
    }
    const QVariantMap headers = reply.headers.toMap();
    if (request.providesStatusParse()) {
        return request.parseResponse(body, headers, reply.status);
    }
    return request.parseResponse(body, headers);
}

ZQError HttpDataSource::errorFromClient(const platform::Error& error)
{
    if (error.domain != QString::fromLatin1(platform::HttpErrorDomain)) {
        return ZQError(ZQError::RequestFailed, tip("Http_Error_Tip4"));
    }
    switch (static_cast<platform::HttpErrorKind>(error.code)) {
    case platform::HttpErrorKind::ConnectionFailure:
        return ZQError(ZQError::ConnectionFailed, tip("Http_Error_Tip2"));
    case platform::HttpErrorKind::TimedOut:
        return ZQError(ZQError::TimedOut, tip("Http_Error_Tip3"));
    case platform::HttpErrorKind::Cancelled:
        return ZQError(ZQError::Cancelled, QString(""));
    case platform::HttpErrorKind::LengthMismatch:
        return ZQError(ZQError::LengthMismatch, tip("Http_Error_Tip4"));
    default:
        return ZQError(ZQError::RequestFailed, tip("Http_Error_Tip4"));
    }
}
