#include "core/feed/base_data_store.h"

#include "core/service/http_facade.h"

BaseDataStore::~BaseDataStore()
{
    pageCallback_.disconnect();
    if (requestTag_ != NoRequest) {
        HTTPFacade::cancelRequestWithTag(requestTag_);
    }
}

std::shared_ptr<HttpCallBack> BaseDataStore::pageCallBack(bool firstPage,
                                                          std::function<void(const RequestResult&, RequestTag)> handle)
{
    if (firstPage && requestTag_ != NoRequest) {
        const RequestTag older = requestTag_;
        requestTag_ = NoRequest;
        HTTPFacade::cancelRequestWithTag(older);
    }
    auto callback = std::make_shared<HttpCallBack>();
    callback->setDoneBlock([this, handle = std::move(handle)](const RequestResult& result, RequestTag tag) {
        if (tag != requestTag_) {
            return; // an answer to a request that a newer first page replaced
        }
        requestTag_ = NoRequest;
        handle(result, tag);
    });
    pageCallback_ = callback->tieToOwner();
    return callback;
}

void BaseDataStore::callSuccess(const Videos& items, RequestTag tag, bool firstPage) const
{
    if (successBlock_) {
        successBlock_(items, tag, firstPage);
    }
}

void BaseDataStore::callFailure(const RequestResult& error, RequestTag tag, bool firstPage) const
{
    if (failureBlock_) {
        failureBlock_(error, tag, firstPage);
    }
}
