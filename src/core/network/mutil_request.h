#pragma once
/// A running group of member requests: an operation queue of width 2 that starts suspended, counts the
/// members' bytes and passes their reports on to its delegate.

#include "core/network/base_request.h"
#include "platform/net/http_client.h"
#include "platform/runtime/operation_queue.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class MutilRequest;

/// What a group reports, all on the main thread. `member` is the member's index.
class MutilRequestDelegate {
public:
    virtual ~MutilRequestDelegate() = default;
    virtual void didReceiveResponseHeaders(MutilRequest& group, int member, const platform::HttpReply& reply) = 0;
    virtual void oneRequestFinished(MutilRequest& group, int member, const platform::HttpReply& reply) = 0;
    virtual void oneRequestFail(MutilRequest& group, int member, const platform::Error& error,
                                const platform::HttpReply& reply) = 0;
    virtual void mutilRequestFinished(MutilRequest& group) = 0;
    virtual void didReceiveBytes(MutilRequest& group, std::uint64_t soFar, std::uint64_t total) = 0;
    virtual void didSendBytes(MutilRequest& group, std::uint64_t soFar, std::uint64_t total) = 0;
};

class MutilRequest : public std::enable_shared_from_this<MutilRequest> {
public:
    static constexpr int Width = 2;
    static constexpr int HeadPriority = 10; // above every other member

    /// A new group: suspended, cancelling the rest after a failure.
    static std::shared_ptr<MutilRequest> queue();
    ~MutilRequest(); // detaches members still attached: they end without reports

    /// Counts the member, adds its body length to the upload total and queues it. The client request's tag
    /// is the member's index.
    void addRequest(platform::HttpRequest request);
    /// Queues the request as a HEAD ahead of the others, outside the count: the group neither waits for it
    /// nor adds its bytes to the totals, but its reports reach the delegate like a member's.
    void addHEADOperation(platform::HttpRequest request);
    /// Lets the queue run.
    void start();
    /// Resets the byte counters and cancels every member that is queued or running.
    void cancelAllRequests();

    RequestTag tag() const { return tag_; }
    void setTag(RequestTag tag) { tag_ = tag; }
    void setDelegate(std::weak_ptr<MutilRequestDelegate> delegate) { delegate_ = std::move(delegate); }
    /// The group request whose members run here.
    std::shared_ptr<MutilRequestProtocol> groupRequest() const { return groupRequest_; }
    void setGroupRequest(std::shared_ptr<MutilRequestProtocol> request) { groupRequest_ = std::move(request); }

    std::uint64_t bytesUploadedSoFar() const { return bytesUploadedSoFar_; }
    std::uint64_t totalBytesToUpload() const { return totalBytesToUpload_; }
    std::uint64_t bytesDownloadedSoFar() const { return bytesDownloadedSoFar_; }
    std::uint64_t totalBytesToDownload() const { return totalBytesToDownload_; }
    bool isFail() const { return isFail_; }
    void setFail() { isFail_ = true; }
    bool shouldCancelAllRequestsOnFailure() const { return shouldCancelAllRequestsOnFailure_; }
    void setShouldCancelAllRequestsOnFailure(bool cancel) { shouldCancelAllRequestsOnFailure_ = cancel; }
    int requestsCount() const { return requestsCount_; }
    bool hasEnded() const { return ended_; }
    bool isConcurrent() const { return true; }

    class Member;

private:
    MutilRequest();

    void memberReceived(Member& member, const platform::HttpProgress& progress);
    void memberSent(Member& member, qint64 sent, qint64 total);
    void memberFinished(Member& member, const platform::HttpReply& reply);
    void memberFailed(Member& member, const platform::Error& error, const platform::HttpReply& reply);
    void memberEnded();

    platform::OperationQueue queue_;
    std::vector<std::shared_ptr<Member>> members_;
    std::weak_ptr<MutilRequestDelegate> delegate_;
    std::shared_ptr<MutilRequestProtocol> groupRequest_;
    std::atomic<RequestTag> tag_{0};
    std::atomic<std::uint64_t> bytesUploadedSoFar_{0};
    std::atomic<std::uint64_t> totalBytesToUpload_{0};
    std::atomic<std::uint64_t> bytesDownloadedSoFar_{0};
    std::atomic<std::uint64_t> totalBytesToDownload_{0};
    std::atomic_bool isFail_{false};
    std::atomic_bool shouldCancelAllRequestsOnFailure_{true};
    std::atomic_int requestsCount_{0};
    std::atomic_bool ended_{false};
};

/// The length of the multipart body that the HTTP client sends for these fields and files.
qint64 multipartBodyLength(const platform::HttpRequest& request);
