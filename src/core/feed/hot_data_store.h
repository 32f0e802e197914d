#pragma once
/// The store of the hot feed: the hot list in pages of 30 and, with every first page, the banner's resources.

#include "core/feed/base_data_store.h"

#include <memory>
#include <vector>

class HotResourceModel;

class HotDataStore : public BaseDataStore {
public:
    using Resources = std::vector<std::shared_ptr<HotResourceModel>>;
    /// The resources (none when the service had none), request tag, first page.
    using HotResourceSuccessBlock = std::function<void(const std::optional<Resources>&, RequestTag, bool)>;
    using HotResourceFailureBlock = std::function<void(const RequestResult&, RequestTag, bool)>;

    static constexpr int ResourceStart = 0;
    static constexpr int ResourceLimit = 30;
    static constexpr int ResourceType = 0;

    ~HotDataStore() override;

    /// The kept hot first page.
    std::optional<Videos> loadDataFromDB() override;
    /// The kept banner resources.
    std::optional<Resources> loadHotResourceDataFromDB();
    void refreshDataIsFirstPage(bool firstPage) override;

    void setHotResourceSuccessBlock(HotResourceSuccessBlock block) { resourceSuccess_ = std::move(block); }
    void setHotResourceFailureBlock(HotResourceFailureBlock block) { resourceFailure_ = std::move(block); }
    int start() const { return start_; }

private:
    void requestHotResources();

    int start_ = 0;
    RequestTag resourceTag_ = NoRequest;
    HotResourceSuccessBlock resourceSuccess_;
    HotResourceFailureBlock resourceFailure_;
    platform::Connection resourceCallback_;
};
