#include "screens/feed/video_details_view_controller.h"

#include "core/account/jx_user.h"
#include "core/data/video_creation_file_model.h"
#include "core/feed/video_operation_manager.h"
#include "core/feed/vkp_video_player.h"
#include "core/network/zq_error.h"
#include "core/service/http_facade.h"
#include "core/transfer/cache_manager.h"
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

namespace {
constexpr RequestTag NoRequest = 2147483647;
} // namespace

VideoDetailsViewController::VideoDetailsViewController() = default;

VideoDetailsViewController::~VideoDetailsViewController()
{
    if (infoTag_ != NoRequest) {
        HTTPFacade::cancelRequestWithTag(infoTag_);
    }
}

void VideoDetailsViewController::viewDidLoad()
{
    BaseTableViewController::viewDidLoad();
    setCustomeTitle(navigationItem(), localizedString(QStringLiteral("Video_Details")));
    auto table = std::make_unique<ui::TableView>(view()->bounds());
    table->setAutoresizingMask(ui::FlexibleSize);
    table->setSeparatorStyle(ui::SeparatorStyle::None);
    table->setBackgroundColor(ui::Color::clear());
    table->setDelegate(this);
    table->setContentInset({BarInset, 0, 0, 0});
    source_ = std::make_unique<DynamicDataSource>();
    source_->setDelegate(this);
    table->setDataSource(source_.get());
    table_ = view()->addSubview(std::move(table));
    playHelper_ = std::make_unique<VideoPlayHelperOfTableView>(table_);
    actions_ = std::make_unique<VideoRowActions>(*view());
    if (!video_) {
        return;
    }
    // A banner names only the id: show what the cache knows, then ask the service.
    if (video_->coverDlink.isEmpty()) {
        if (auto kept = CacheManager::getVideoInfoWithVideoId(video_->videoID)) {
            video_ = kept;
        }
    }
    if (!video_->coverDlink.isEmpty()) {
        show(video_);
        return;
    }
    // Nothing to show yet: a row of an id alone would offer a play that cannot start.
    table_->setHidden(true);
    loadingView()->setHidden(false);
    const ui::Rect bounds = view()->bounds();
    loadingView()->setCenter({bounds.width() * 0.5, bounds.height() * 0.5 + LoadingBelowMiddle});
    fetchVideo();
}

void VideoDetailsViewController::viewWillDisappear(bool animated)
{
    BaseTableViewController::viewWillDisappear(animated);
    VKPVideoPlayer::sharePlayerInstance().stop();
}

void VideoDetailsViewController::show(std::shared_ptr<VideoModel> video)
{
    table_->setHidden(false);
    loadingView()->setHidden(true);
    source_->dataArray = {std::move(video)};
    table_->reloadData();
}

void VideoDetailsViewController::showNothing()
{
    loadingView()->setHidden(true);
    const ui::Rect bounds = view()->bounds();
    view()->addSubview(std::make_unique<JXEmptyView>(ui::Rect(0, BarInset, bounds.width(), bounds.height() - BarInset),
                                                     QStringLiteral("empty_normal.png"),
                                                     localizedString(QStringLiteral("Data_Empty"))));
}

void VideoDetailsViewController::fetchVideo()
{
    auto callBack = std::make_shared<HttpCallBack>();
    infoReply_ = callBack->tieToOwner();
    ui::Weak<VideoDetailsViewController> self(this);
    callBack->setDoneBlock([self](const RequestResult& result, RequestTag) {
        auto* screen = self.get();
        if (!screen) {
            return;
        }
        screen->infoTag_ = NoRequest;
        if (auto info = result.model<VideoInfoModel>(); info && info->video()) {
            screen->video_ = info->video();
            screen->show(screen->video_);
            return;
        }
        screen->showNothing();
        const ZQError* error = result.error();
        if (error && error->code() == VideoOperationManager::VideoNotExist) {
            StatusHUD::showErrorWithStatus(localizedString(QStringLiteral("Toast_Video_NotExist")), 1.5);
        } else if (BaseViewController::validResponse(result)) {
            StatusHUD::showErrorWithStatus(localizedString(QStringLiteral("Toast_Error_Retry")), 1.5);
        }
    });
    infoTag_ = VideoOperationManager::sharedVideoOperationManager().videoInfoWithVideoId(video_->videoID, callBack);
}

bool VideoDetailsViewController::isOwnVideo() const
{
    const std::optional<QString> own = JXUser::userUK();
    return video_ && own && !own->isEmpty() && *own == video_->uk;
}

double VideoDetailsViewController::heightForRow(ui::TableView&, const ui::IndexPath& indexPath)
{
    return source_->heightForRowAtIndexPath(indexPath);
}

void VideoDetailsViewController::cellHearderActionAtIndexPath(const ui::IndexPath& indexPath)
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

void VideoDetailsViewController::cellPlayActionAtIndexPath(const ui::IndexPath& indexPath)
{
    if (const auto entry = source_->entryAt(indexPath.row())) {
        playHelper_->playWithVideoModel(entry, indexPath.row());
    }
}

void VideoDetailsViewController::cellForRowAtIndexPath(const ui::IndexPath& indexPath, VideoOperationMenu& menu,
                                                       VideoOperationType selectedType)
{
    const auto entry = source_->entryAt(indexPath.row());
    if (!entry) {
        return;
    }
    ui::Weak<VideoDetailsViewController> self(this);
    switch (selectedType) {
    case VideoOperationType::Like: {
        ui::Weak<VideoOperationMenu> bar(&menu);
        actions_->like(entry, [self, bar](const std::shared_ptr<VideoModel>& video, bool animated) {
            auto* screen = self.get();
            if (!screen) {
                return;
            }
            if (auto* shown = bar.get()) {
                shown->setLiked(video->liked, video->likeCount, animated);
            }
            if (screen->likeChanged_) {
                screen->likeChanged_(video);
            }
        });
        break;
    }
    case VideoOperationType::Share:
        VKPVideoPlayer::sharePlayerInstance().pause();
        actions_->share(entry, QStringLiteral("Details_Share"));
        break;
    case VideoOperationType::More:
        VKPVideoPlayer::sharePlayerInstance().pause();
        if (isOwnVideo()) {
            actions_->offerDelete(entry, [self](const std::shared_ptr<VideoModel>&) {
                auto* screen = self.get();
                if (!screen) {
                    return;
                }
                if (screen->deleted_) {
                    screen->deleted_();
                }
                if (auto* navigation = screen->navigationController()) {
                    navigation->popViewController(true);
                }
            });
        } else {
            actions_->report(entry->videoID);
        }
        break;
    default:
        break;
    }
}
