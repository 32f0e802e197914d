#include "core/network/mutil_request.h"

#include "platform/runtime/dispatch.h"

namespace {

// The client's multipart framing: a boundary of 24 dashes and 16 random characters, CR LF line ends.
constexpr qint64 BoundaryLength = 24 + 16;
constexpr qint64 DelimiterLength = 2 + BoundaryLength + 2; // "--" boundary CR LF
constexpr qint64 CloseLength = 2 + BoundaryLength + 2 + 2; // "--" boundary "--" CR LF

qint64 partLength(const QString& name, const QString* fileName, const QString* contentType, qint64 dataLength)
{
    qint64 length = DelimiterLength;
    length += QByteArray("Content-Disposition: form-data; name=\"").size() + name.toUtf8().size() + 1;
    if (fileName) {
        length += QByteArray("; filename=\"").size() + fileName->toUtf8().size() + 1;
    }
    length += 2;
    if (contentType && !contentType->isEmpty()) {
        length += QByteArray("Content-Type: ").size() + contentType->toUtf8().size() + 2;
    }
    return length + 2 + dataLength + 2;
}

platform::Error cancelledError()
{
    return platform::makeError(QString::fromLatin1(platform::HttpErrorDomain),
                               static_cast<int>(platform::HttpErrorKind::Cancelled), QStringLiteral("cancelled"));
}

} // namespace

qint64 multipartBodyLength(const platform::HttpRequest& request)
{
    if (!request.body.isEmpty()) {
        return request.body.size();
    }
    if (request.files.empty()) {
        QByteArray form;
        for (const auto& [name, value] : request.fields) {
            form += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value) + '&';
        }
        return std::max<qint64>(0, form.size() - 1);
    }
    qint64 length = CloseLength;
    for (const auto& [name, value] : request.fields) {
        length += partLength(name, nullptr, nullptr, value.toUtf8().size());
    }
    for (const auto& file : request.files) {
        length += partLength(file.name, &file.fileName, &file.contentType, file.data.size());
    }
    return length;
}

/// One queued client request of a group.
class MutilRequest::Member : public platform::Operation {
public:
    Member(std::weak_ptr<MutilRequest> group, platform::HttpRequest request, bool counted = true)
        : group_(std::move(group)), request_(std::move(request)),
          estimate_(counted ? multipartBodyLength(request_) : 0), counted_(counted)
    {}

    int index() const { return request_.tag; }
    bool counted() const { return counted_; }
    qint64 estimate() const { return estimate_; }

    /// Ends the member without reports, for a group that is going away.
    void abandon()
    {
        platform::HttpTask dropped;
        {
            std::lock_guard lock(mutex_);
            abandoned_ = true;
            dropped = std::move(task_);
        }
        if (isExecuting()) {
            finish();
        }
    }

    void end() { finish(); }

    // Byte accounting, on the main thread only.
    qint64 countedDown = 0;
    qint64 lastSent = 0;
    bool sizeKnown = false;

protected:
    bool isAsynchronous() const override { return true; }

    void start() override
    {
        std::lock_guard lock(mutex_);
        if (abandoned_) {
            finish();
            return;
        }
        if (isCancelled()) {
            // Cancelled while it waited: it reports its one failure like a running member would.
            auto self = std::static_pointer_cast<Member>(shared_from_this());
            platform::mainQueue().async([self] {
                if (auto group = self->group_.lock(); group && !self->isAbandoned()) {
                    group->memberFailed(*self, cancelledError(), platform::HttpReply{});
                }
            });
            finish();
            return;
        }
        task_ = platform::HttpClient::shared().start(request_, reports());
    }

    void onCancel() override
    {
        std::lock_guard lock(mutex_);
        task_.cancel();
    }

private:
    bool isAbandoned()
    {
        std::lock_guard lock(mutex_);
        return abandoned_;
    }

    platform::HttpReports reports()
    {
        // The reports live in the task, which lives in this member: `this` outlives them.
        platform::HttpReports reports;
        reports.headersReceived = [this](const platform::HttpReply& reply) {
            auto group = group_.lock();
            auto delegate = group ? group->delegate_.lock() : nullptr;
            if (delegate) {
                delegate->didReceiveResponseHeaders(*group, index(), reply);
            }
        };
        reports.bytesReceived = [this](const platform::HttpProgress& progress) {
            if (auto group = group_.lock(); group) {
                group->memberReceived(*this, progress);
            }
        };
        reports.bytesSent = [this](qint64 sent, qint64 total) {
            if (auto group = group_.lock(); group) {
                group->memberSent(*this, sent, total);
            }
        };
        reports.finished = [this](const platform::HttpReply& reply) {
            auto self = shared_from_this(); // the group may let go of this member while it reports
            if (auto group = group_.lock(); group) {
                group->memberFinished(*this, reply);
            }
            finish();
        };
        reports.failed = [this](const platform::Error& error, const platform::HttpReply& reply) {
            auto self = shared_from_this();
            if (auto group = group_.lock(); group) {
                group->memberFailed(*this, error, reply);
            }
            finish();
        };
        return reports;
    }

    std::weak_ptr<MutilRequest> group_;
    platform::HttpRequest request_;
    qint64 estimate_;
    bool counted_;
    std::mutex mutex_;
    platform::HttpTask task_;
    bool abandoned_ = false;
};

MutilRequest::MutilRequest() : queue_(QStringLiteral("MutilRequest"), Width)
{
    queue_.setSuspended(true);
}

std::shared_ptr<MutilRequest> MutilRequest::queue()
{
    return std::shared_ptr<MutilRequest>(new MutilRequest());
}

MutilRequest::~MutilRequest()
{
    for (const auto& member : members_) {
        member->abandon();
    }
}

void MutilRequest::addRequest(platform::HttpRequest request)
{
    auto member = std::make_shared<Member>(weak_from_this(), std::move(request));
    ++requestsCount_;
    totalBytesToUpload_ += static_cast<std::uint64_t>(member->estimate());
    members_.push_back(member);
    queue_.addOperation(member);
}

void MutilRequest::addHEADOperation(platform::HttpRequest request)
{
    request.headOnly = true;
    auto member = std::make_shared<Member>(weak_from_this(), std::move(request), false);
    member->setPriority(static_cast<platform::Operation::Priority>(HeadPriority));
    members_.push_back(member);
    queue_.addOperation(member);
}

void MutilRequest::start()
{
    queue_.setSuspended(false);
}

void MutilRequest::cancelAllRequests()
{
    bytesUploadedSoFar_ = 0;
    totalBytesToUpload_ = 0;
    bytesDownloadedSoFar_ = 0;
    totalBytesToDownload_ = 0;
    queue_.cancelAll();
}

void MutilRequest::memberReceived(Member& member, const platform::HttpProgress& progress)
{
    if (progress.bytesRead < member.countedDown) {
        // A retry after a time-out reads again from its start: its first attempt no longer counts.
        bytesDownloadedSoFar_ -= std::min<std::uint64_t>(bytesDownloadedSoFar_, member.countedDown);
        member.countedDown = 0;
    }
    bytesDownloadedSoFar_ += static_cast<std::uint64_t>(progress.bytesRead - member.countedDown);
    member.countedDown = progress.bytesRead;
    if (auto delegate = delegate_.lock()) {
        delegate->didReceiveBytes(*this, bytesDownloadedSoFar_, totalBytesToDownload_);
    }
}

void MutilRequest::memberSent(Member& member, qint64 sent, qint64 total)
{
    if (!member.sizeKnown && total > 0) {
        member.sizeKnown = true;
        totalBytesToUpload_ += static_cast<std::uint64_t>(total - member.estimate()); // growth, if any
    }
    if (sent < member.lastSent) {
        bytesUploadedSoFar_ -= std::min<std::uint64_t>(bytesUploadedSoFar_, member.lastSent);
        member.lastSent = 0;
    }
    bytesUploadedSoFar_ += static_cast<std::uint64_t>(sent - member.lastSent);
    member.lastSent = sent;
    if (auto delegate = delegate_.lock()) {
        delegate->didSendBytes(*this, bytesUploadedSoFar_, totalBytesToUpload_);
    }
}

void MutilRequest::memberFinished(Member& member, const platform::HttpReply& reply)
{
    if (member.counted()) {
        --requestsCount_;
    }
    auto self = shared_from_this();
    if (auto delegate = delegate_.lock()) {
        delegate->oneRequestFinished(*this, member.index(), reply);
    }
    if (member.counted()) {
        memberEnded();
    }
}

void MutilRequest::memberFailed(Member& member, const platform::Error& error, const platform::HttpReply& reply)
{
    if (!member.counted()) {
        if (auto delegate = delegate_.lock()) {
            delegate->oneRequestFail(*this, member.index(), error, reply);
        }
        return;
    }
    isFail_ = true;
    --requestsCount_;
    auto self = shared_from_this();
    if (auto delegate = delegate_.lock()) {
        delegate->oneRequestFail(*this, member.index(), error, reply);
    }
    memberEnded();
    if (shouldCancelAllRequestsOnFailure_ && requestsCount_ > 0) {
        cancelAllRequests();
    }
}

void MutilRequest::memberEnded()
{
    if (requestsCount_ == 0 && !ended_.exchange(true)) {
        if (auto delegate = delegate_.lock()) {
            delegate->mutilRequestFinished(*this);
        }
    }
}
