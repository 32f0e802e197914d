#include "screens/feed/tag_detail_view_controller.h"

#include "core/account/jx_user.h"
#include "core/data/video_creation_file_model.h"
#include "core/feed/tag_data_store.h"
#include "core/feed/video_player_unit.h"
#include "core/feed/vkp_video_player.h"
#include "core/util/localized_string.h"
#include "screens/common/jx_empty_view.h"
#include "screens/common/loading_view.h"
#include "screens/common/status_hud.h"
#include "screens/feed/dynamic_view_cell.h"
#include "screens/feed/personal_page_view_controller.h"
#include "screens/feed/video_operation_menu.h"
#include "screens/feed/video_play_helper_of_table_view.h"
#include "screens/feed/video_row_actions.h"

#include "platform/ui/navigation_controller.h"

#include <utility>

TagDetailViewController::TagDetailViewController() = default;

TagDetailViewController::~TagDetailViewController() = default;

void TagDetailViewController::viewDidLoad()
{
    BaseTableViewController::viewDidLoad();
    auto table = std::make_unique<ui::TableView>(view()->bounds());
    table->setAutoresizingMask(ui::FlexibleSize);
    table->setSeparatorStyle(ui::SeparatorStyle::None);
    table->setBackgroundColor(ui::Color::clear());
    table->setDelegate(this);
    source_ = std::make_unique<DynamicDataSource>();
    source_->setDelegate(this);
    table->setDataSource(source_.get());
    table_ = view()->addSubview(std::move(table));
    playHelper_ = std::make_unique<VideoPlayHelperOfTableView>(table_);
    actions_ = std::make_unique<VideoRowActions>(*view());
    addRefreshHeaderViewWith(table_);
    table_->onDidScrollToTop = [this] { playHelper_->stopCurrentPlaying(); };
    refreshHeaderView()->setScrollViewInsetTop(BarInset);
    table_->setContentInset({BarInset, 0, 0, 0});
    setNeedsNoMoreFootView(true);

    auto store = std::make_shared<TagDataStore>();
    store->setTagId(tagId_);
    ui::Weak<TagDetailViewController> self(this);
    store->setSuccessBlock([self](const BaseDataStore::Videos& items, RequestTag, bool firstPage) {
        if (auto* page = self.get()) {
            page->handlePage(items, firstPage);
        }
    });
    store->setFailureBlock([self](const RequestResult& error, RequestTag, bool firstPage) {
        auto* page = self.get();
        if (!page) {
            return;
        }
        page->table_->setHidden(false);
        page->loadingView()->setHidden(true);
        if (BaseViewController::validResponse(error)) {
            StatusHUD::showErrorWithStatus(localizedString(QStringLiteral("Toast_Error_Retry")), 1.5);
        }
        firstPage ? page->finishRefreshData() : page->finishLoadMoreData();
        if (page->source_->dataArray.empty()) {
            page->updateEmptyUI();
        }
    });
    auto* kept = store.get();
    setDataStore(std::move(store));
    source_->dataArray = kept->loadDataFromDB().value_or(BaseDataStore::Videos{});
    table_->reloadData();
    if (source_->dataArray.empty()) {
        table_->setHidden(true);
        loadingView()->setHidden(false);
    }
    kept->refreshDataIsFirstPage(true);
}

void TagDetailViewController::viewWillAppear(bool animated)
{
    BaseTableViewController::viewWillAppear(animated);
    table_->setFrame(view()->bounds());
}

void TagDetailViewController::viewDidAppear(bool animated)
{
    BaseTableViewController::viewDidAppear(animated);
    if (std::exchange(checkWhenVisible_, false)) {
        checkAndPlay();
    }
}

void TagDetailViewController::viewWillDisappear(bool animated)
{
    BaseTableViewController::viewWillDisappear(animated);
    VKPVideoPlayer::sharePlayerInstance().stop();
}

void TagDetailViewController::removeEmptyView()
{
    if (empty_) {
        (void)empty_->removeFromSuperview();
        empty_ = nullptr;
    }
}

void TagDetailViewController::handlePage(const std::vector<std::shared_ptr<VideoModel>>& items, bool firstPage)
{
    table_->setHidden(false);
    loadingView()->setHidden(true);
    removeEmptyView();
    if (firstPage) {
        playHelper_->stopCurrentPlaying();
        source_->dataArray = items;
        finishRefreshData();
    } else {
        source_->dataArray.insert(source_->dataArray.end(), items.begin(), items.end());
        finishLoadMoreData();
    }
    if (source_->dataArray.empty()) {
        updateEmptyUI();
        return;
    }
    setNeedsNoMoreFootView(true);
    table_->layoutIfNeeded();
    checkAndPlay();
}

void TagDetailViewController::updateEmptyUI()
{
    setNeedsNoMoreFootView(false);
    removeEmptyView();
    const ui::Rect bounds = view()->bounds();
    empty_ = table_->addSubview(std::make_unique<JXEmptyView>(
        ui::Rect(0, 0, bounds.width(), bounds.height() - BarInset), QStringLiteral("empty_normal.png"),
        localizedString(QStringLiteral("Data_Empty"))));
}

void TagDetailViewController::checkAndPlay()
{
    // Only the page on show plays: a late answer on a covered page waits until the page is back.
    if (!isVisible()) {
        checkWhenVisible_ = true;
        return;
    }
    if (!VideoPlayerUnit::canAtuoPlay()) {
        return;
    }
    auto* cell = dynamic_cast<DynamicViewCell*>(playHelper_->findTargetCell());
    const auto indexPath = cell ? table_->indexPathForCell(cell) : std::nullopt;
    if (!indexPath) {
        return;
    }
    if (cell == playHelper_->currentPlayingCell() && indexPath->row() == playHelper_->currentPlayingRow()) {
        return;
    }
    playHelper_->playWithVideoModel(source_->entryAt(indexPath->row()), indexPath->row());
}

void TagDetailViewController::scrollViewDidScroll(ui::ScrollView& scrollView)
{
    BaseTableViewController::scrollViewDidScroll(scrollView);
    if (playHelper_ && playHelper_->currentPlayingCell() && !playHelper_->isPlayingCellVisible()) {
        playHelper_->stopCurrentPlaying();
    }
}

void TagDetailViewController::scrollViewDidEndDragging(ui::ScrollView& scrollView, bool decelerate)
{
    BaseTableViewController::scrollViewDidEndDragging(scrollView, decelerate);
    if (!decelerate) {
        checkAndPlay();
    }
}

void TagDetailViewController::scrollViewDidEndDecelerating(ui::ScrollView& scrollView)
{
    BaseTableViewController::scrollViewDidEndDecelerating(scrollView);
    checkAndPlay();
}

double TagDetailViewController::heightForRow(ui::TableView&, const ui::IndexPath& indexPath)
{
    return source_->heightForRowAtIndexPath(indexPath);
}

void TagDetailViewController::cellHearderActionAtIndexPath(const ui::IndexPath& indexPath)
{
    const auto entry = source_->entryAt(indexPath.row());
    auto* navigation = navigationController();
    if (!entry || !navigation) {
        return;
    }
    auto page = std::make_unique<PersonalPageViewController>();
    page->setUk(entry->uk);
    page->setName(entry->nickName);
    page->setAvatarUrl(entry->avatarUrl);
    navigation->pushViewController(std::move(page), true);
}

void TagDetailViewController::cellPlayActionAtIndexPath(const ui::IndexPath& indexPath)
{
    if (const auto entry = source_->entryAt(indexPath.row())) {
        playHelper_->playWithVideoModel(entry, indexPath.row());
    }
}

void TagDetailViewController::cellForRowAtIndexPath(const ui::IndexPath& indexPath, VideoOperationMenu&,
                                                    VideoOperationType selectedType)
{
    const auto entry = source_->entryAt(indexPath.row());
    if (!entry) {
        return;
    }
    ui::Weak<TagDetailViewController> self(this);
    switch (selectedType) {
    case VideoOperationType::Like:
        actions_->like(entry, [self](const std::shared_ptr<VideoModel>& video, bool animated) {
            auto* page = self.get();
            if (!page) {
                return;
            }
            // The row may have moved while the request ran: find it by id now.
            for (std::size_t row = 0; row < page->source_->dataArray.size(); ++row) {
                if (page->source_->dataArray[row]->videoID == video->videoID) {
                    if (auto* cell = dynamic_cast<DynamicViewCell*>(page->table_->cellForRow({0, int(row)}))) {
                        cell->operationView()->setLiked(video->liked, video->likeCount, animated);
                    }
                }
            }
        });
        break;
    case VideoOperationType::Share:
        VKPVideoPlayer::sharePlayerInstance().pause();
        actions_->share(entry, QStringLiteral("List_Share"));
        break;
    case VideoOperationType::More:
        VKPVideoPlayer::sharePlayerInstance().pause();
        actions_->report(entry->videoID);
        break;
    default:
        break;
    }
}
