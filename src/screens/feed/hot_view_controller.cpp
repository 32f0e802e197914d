#include "screens/feed/hot_view_controller.h"

#include "core/data/hot_resource_model.h"
#include "core/data/video_creation_file_model.h"
#include "core/feed/hot_data_store.h"
#include "core/usage/log_manage.h"
#include "core/util/localized_string.h"
#include "screens/common/jx_empty_view.h"
#include "screens/common/loading_view.h"
#include "screens/common/status_hud.h"
#include "screens/feed/hot_view_data_source.h"
#include "screens/feed/tag_detail_view_controller.h"
#include "screens/feed/video_details_view_controller.h"

#include "platform/ui/navigation_controller.h"

#include <cmath>

HotViewController::HotViewController() = default;

HotViewController::~HotViewController() = default;

ui::Size HotViewController::sizeOfBannerView() const
{
    const double width = const_cast<HotViewController*>(this)->view()->bounds().width();
    return {width, width / 2};
}

void HotViewController::viewDidLoad()
{
    BaseTableViewController::viewDidLoad();
    initCollectionView();
    addRefreshHeaderViewWith(grid_);
    refreshHeaderView()->setScrollViewInsetTop(BarInset);
    setNeedsNoMoreFootView(true);
    setNoMoreFootViewHeight(NoMoreFooterHeight);
    initDataStore();
    loadDataFromDB();
    store_->refreshDataIsFirstPage(true);
    grid_->setContentInset({BarInset, 0, 0, 0});
    grid_->setScrollIndicatorInsets({BarInset, 0, 0, 0});
}

void HotViewController::viewWillAppear(bool animated)
{
    BaseTableViewController::viewWillAppear(animated);
    grid_->setFrame(view()->bounds());
}

void HotViewController::initCollectionView()
{
    const double width = view()->bounds().width();
    auto layout = std::make_unique<HotViewWaterfallLayout>();
    layout->setSectionInset({0, GridMargin, 0, GridMargin});
    layout->setDelegate(this);
    layout->setColumnCount(2);
    layout->setItemWidth((width - 3 * GridMargin) * 0.5);
    layout_ = layout.get();
    auto grid = std::make_unique<ui::CollectionView>(view()->bounds(), std::move(layout));
    grid->setAlwaysBounceVertical(true);
    grid->setBackgroundColor(view()->backgroundColor());
    grid->setAutoresizingMask(ui::FlexibleSize);
    grid->setDelegate(this);
    source_ = std::make_unique<HotViewDataSource>();
    grid->setDataSource(source_.get());
    grid_ = view()->addSubview(std::move(grid));
}

void HotViewController::showList()
{
    scrollView()->setHidden(false);
    loadingView()->setHidden(true);
}

void HotViewController::removeEmptyView()
{
    if (empty_) {
        (void)empty_->removeFromSuperview();
        empty_ = nullptr;
    }
}

void HotViewController::applyCountRule()
{
    if (source_->count() > 0) {
        setNeedsNoMoreFootView(true);
    } else {
        updateEmptyUI();
    }
}

void HotViewController::initDataStore()
{
    auto store = std::make_shared<HotDataStore>();
    ui::Weak<HotViewController> self(this);
    store->setSuccessBlock([self](const BaseDataStore::Videos& items, RequestTag, bool firstPage) {
        auto* screen = self.get();
        if (!screen) {
            return;
        }
        screen->showList();
        screen->removeEmptyView();
        if (firstPage) {
            screen->source_->clearData();
        }
        screen->source_->addData(items);
        firstPage ? screen->finishRefreshData() : screen->finishLoadMoreData();
        screen->applyCountRule();
    });
    store->setFailureBlock([self](const RequestResult& error, RequestTag, bool firstPage) {
        auto* screen = self.get();
        if (!screen) {
            return;
        }
        screen->showList();
        screen->removeEmptyView();
        if (BaseViewController::validResponse(error)) {
            StatusHUD::showErrorWithStatus(localizedString(QStringLiteral("Toast_Error_Retry")), 1.5);
        }
        firstPage ? screen->finishRefreshData() : screen->finishLoadMoreData();
        screen->applyCountRule();
    });
    store->setHotResourceSuccessBlock(
        [self](const std::optional<HotDataStore::Resources>& resources, RequestTag, bool) {
            auto* screen = self.get();
            if (!screen) {
                return;
            }
            screen->removeEmptyView();
            screen->dataForBanner_ = resources.value_or(HotDataStore::Resources{});
            if (!screen->dataForBanner_.empty() || screen->source_->count() > 0) {
                screen->showList();
            }
            screen->updateBannerView();
            screen->applyCountRule();
        });
    store->setHotResourceFailureBlock([self](const RequestResult&, RequestTag, bool) {
        if (auto* screen = self.get()) {
            screen->removeEmptyView();
            screen->applyCountRule();
        }
    });
    store_ = store.get();
    setDataStore(std::move(store));
}

void HotViewController::loadDataFromDB()
{
    HotDataStore& store = *store_;
    dataForBanner_ = store.loadHotResourceDataFromDB().value_or(HotDataStore::Resources{});
    updateBannerView();
    source_->addData(store.loadDataFromDB().value_or(BaseDataStore::Videos{}));
    grid_->reloadData();
    if (source_->count() == 0 && dataForBanner_.empty()) {
        scrollView()->setHidden(true);
        loadingView()->setHidden(false);
        const ui::Rect bounds = view()->bounds();
        loadingView()->setCenter({bounds.width() * 0.5, bounds.height() * 0.5 + LoadingBelowMiddle});
    }
}

void HotViewController::updateBannerView()
{
    ui::EdgeInsets inset = layout_->sectionInset();
    if (!dataForBanner_.empty()) {
        if (!banner_) {
            const ui::Size size = sizeOfBannerView();
            auto banner = std::make_unique<BannerView>(ui::Rect(0, 0, size.width, size.height));
            banner->setBackgroundColor(ui::Color::clear());
            banner->setDelegate(this);
            banner_ = grid_->addSubview(std::move(banner));
        }
        QStringList logos;
        for (const auto& resource : dataForBanner_) {
            logos << (resource ? resource->logoUrl : QString()); // an empty link keeps its slot with the placeholder
        }
        banner_->setBannerImageUrls(logos);
        const double top = banner_->frame().height() + GridMargin;
        if (inset.top != top) {
            inset.top = top;
            layout_->setSectionInset(inset);
        }
        return;
    }
    if (banner_) {
        (void)banner_->removeFromSuperview();
        banner_ = nullptr;
    }
    if (inset.top != 0) {
        inset.top = 0;
        layout_->setSectionInset(inset);
    }
}

void HotViewController::updateEmptyUI()
{
    setNeedsNoMoreFootView(false);
    removeEmptyView();
    const double offset = dataForBanner_.empty() ? 0 : sizeOfBannerView().height;
    const ui::Rect bounds = view()->bounds();
    auto empty = std::make_unique<JXEmptyView>(ui::Rect(0, offset, bounds.width(), bounds.height() - BarInset - offset),
                                               QStringLiteral("empty_sofa_normal"),
                                               localizedString(QStringLiteral("Data_Empty")));
    empty_ = scrollView()->addSubview(std::move(empty));
}

double HotViewController::heightForItem(ui::ListView&, HotViewWaterfallLayout&, const ui::IndexPath& indexPath)
{
    const double w = (view()->bounds().width() - 3 * GridMargin) * 0.5;
    if (indexPath.item < 0 || static_cast<std::size_t>(indexPath.item) >= source_->count()) {
        return 0;
    }
    const VideoModel& video = *(*source_)[static_cast<std::size_t>(indexPath.item)];
    const double height = video.coverWidth > video.coverHeight ? w * 3 * 0.25 : w * 4 / 3;
    return std::trunc(height);
}

void HotViewController::didSelectItem(ui::CollectionView&, const ui::IndexPath& indexPath)
{
    if (indexPath.item < 0 || static_cast<std::size_t>(indexPath.item) >= source_->count()) {
        return;
    }
    LogManage::sharedLogManage().addMutiLogKey(QStringLiteral("ZQLog_Video_Hot"), 1, QStringLiteral("Details"));
    gotoVideoDetailsVCWith((*source_)[static_cast<std::size_t>(indexPath.item)]);
}

void HotViewController::bannerView(BannerView&, int clickedIndex)
{
    if (clickedIndex < 0 || static_cast<std::size_t>(clickedIndex) >= dataForBanner_.size()) {
        return;
    }
    const auto& resource = dataForBanner_[static_cast<std::size_t>(clickedIndex)];
    if (!resource) {
        return;
    }
    if (resource->type == 5) {
        gotoTagDetailVCWith(resource->title);
    } else if (resource->type == 1) {
        auto video = std::make_shared<VideoModel>();
        video->videoID = resource->title;
        gotoVideoDetailsVCWith(video);
    }
}

void HotViewController::gotoVideoDetailsVCWith(const std::shared_ptr<VideoModel>& video)
{
    auto details = std::make_unique<VideoDetailsViewController>();
    details->setVideoModel(video);
    if (auto* navigation = navigationController()) {
        navigation->pushViewController(std::move(details), true);
    }
}

void HotViewController::gotoTagDetailVCWith(const QString& tag)
{
    auto page = std::make_unique<TagDetailViewController>();
    page->setTagId(tag);
    page->setTitle(tag);
    if (auto* navigation = navigationController()) {
        navigation->pushViewController(std::move(page), true);
    }
}
