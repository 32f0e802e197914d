#pragma once
/// The hot feed: a banner of hot resources over a two-column grid of covers whose heights follow their shapes.

#include "screens/common/base_table_view_controller.h"
#include "screens/feed/banner_view.h"
#include "screens/feed/hot_view_waterfall_layout.h"

#include "platform/ui/collection_view.h"

#include <memory>
#include <vector>

class HotDataStore;
class HotResourceModel;
class HotViewDataSource;
class JXEmptyView;
class VideoModel;

class HotViewController final : public BaseTableViewController,
                                public HotViewDelegateWaterfallLayout,
                                public BannerViewDelegate,
                                public ui::CollectionViewDelegate {
public:
    static constexpr double BarInset = 64;
    static constexpr double GridMargin = 6;
    static constexpr double NoMoreFooterHeight = 104;
    static constexpr double LoadingBelowMiddle = 30;

    HotViewController();
    ~HotViewController() override;

    ui::Size sizeOfBannerView() const;
    BannerView* bannerView() const { return banner_; }
    ui::CollectionView* collectionView() const { return grid_; }
    HotViewDataSource& hotViewDataSource() const { return *source_; }
    JXEmptyView* emptyView() const { return empty_; }
    const std::vector<std::shared_ptr<HotResourceModel>>& dataForBanner() const { return dataForBanner_; }

    double heightForItem(ui::ListView& collectionView, HotViewWaterfallLayout& layout,
                         const ui::IndexPath& indexPath) override;
    void bannerView(BannerView& banner, int clickedIndex) override;
    void didSelectItem(ui::CollectionView& view, const ui::IndexPath& indexPath) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    void initCollectionView();
    void initDataStore();
    void loadDataFromDB();
    void updateBannerView();
    void updateEmptyUI();
    void removeEmptyView();
    void applyCountRule();
    void showList();
    void gotoVideoDetailsVCWith(const std::shared_ptr<VideoModel>& video);
    void gotoTagDetailVCWith(const QString& tag);

    HotViewWaterfallLayout* layout_ = nullptr;
    ui::CollectionView* grid_ = nullptr;
    std::unique_ptr<HotViewDataSource> source_;
    BannerView* banner_ = nullptr;
    JXEmptyView* empty_ = nullptr;
    std::vector<std::shared_ptr<HotResourceModel>> dataForBanner_;
    HotDataStore* store_ = nullptr; // kept by the list base
};
