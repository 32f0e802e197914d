#pragma once
/// The contract of a paged video list's store: the cached first page at once, pages from the service on request,
/// each answer handed to the screen through one of two blocks on the main queue.

#include "core/network/base_request.h"
#include "platform/runtime/connection.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class VideoModel;

class BaseDataStore {
public:
    using Videos = std::vector<std::shared_ptr<VideoModel>>;
    /// Items, request tag, whether it was the first page.
    using SuccessBlock = std::function<void(const Videos&, RequestTag, bool)>;
    /// The error (a ZQError, or a reply that was no list), request tag, whether it was the first page.
    using FailureBlock = std::function<void(const RequestResult&, RequestTag, bool)>;

    static constexpr RequestTag NoRequest = 2147483647;
    static constexpr int PageSize = 30;

    BaseDataStore() = default;
    /// Cancels the outstanding request: no block fires for a screen that is gone.
    virtual ~BaseDataStore();
    BaseDataStore(const BaseDataStore&) = delete;
    BaseDataStore& operator=(const BaseDataStore&) = delete;

    /// The list kept from the last first page, without network; none when nothing is kept.
    virtual std::optional<Videos> loadDataFromDB() { return std::nullopt; }
    /// Asks for the first page (true) or the next one (false).
    virtual void refreshDataIsFirstPage(bool /*firstPage*/) {}

    RequestTag requestTag() const { return requestTag_; }
    bool hasMore() const { return hasMore_; }
    void setSuccessBlock(SuccessBlock block) { successBlock_ = std::move(block); }
    void setFailureBlock(FailureBlock block) { failureBlock_ = std::move(block); }

protected:
    /// A callback whose done block reaches `handle` only while this store lives and only for the request it
    /// currently waits for: a first page asked while another request runs cancels that one and drops its answer.
    std::shared_ptr<HttpCallBack> pageCallBack(bool firstPage,
                                               std::function<void(const RequestResult&, RequestTag)> handle);
    /// Keeps the tag of the page request just started.
    void setRequestTag(RequestTag tag) { requestTag_ = tag; }
    void setHasMore(bool hasMore) { hasMore_ = hasMore; }
    void callSuccess(const Videos& items, RequestTag tag, bool firstPage) const;
    void callFailure(const RequestResult& error, RequestTag tag, bool firstPage) const;

private:
    platform::Connection pageCallback_; // the one page answer still awaited
    RequestTag requestTag_ = NoRequest;
    bool hasMore_ = false;
    SuccessBlock successBlock_;
    FailureBlock failureBlock_;
};
