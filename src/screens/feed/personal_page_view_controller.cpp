#include "screens/feed/personal_page_view_controller.h"

#include "core/account/account_notifications.h"
#include "core/account/jx_user.h"
#include "core/creation/creation_notifications.h"
#include "core/creation/video_create_manage.h"
#include "core/data/video_creation_file_model.h"
#include "core/feed/feed_url.h"
#include "core/feed/personal_page_data_store.h"
#include "core/feed/video_operation_manager.h"
#include "core/feed/video_player_unit.h"
#include "core/feed/vkp_video_player.h"
#include "core/network/base_request_model.h"
#include "core/service/http_facade.h"
#include "core/service/zq_settings.h"
#include "core/transfer/trans_notifications.h"
#include "core/usage/log_manage.h"
#include "core/util/base_manage.h"
#include "core/util/localized_string.h"
#include "core/util/object_helper.h"
#include "screens/common/guide_bubble_view.h"
#include "screens/common/jx_alert_tips_view.h"
#include "screens/common/jx_empty_view.h"
#include "screens/common/loading_view.h"
#include "screens/common/status_hud.h"
#include "screens/common/zq_styles.h"
#include "screens/creation/video_publish_view_controller.h"
#include "screens/feed/dynamic_view_cell.h"
#include "screens/feed/personal_header_view.h"
#include "screens/feed/video_detail_view.h"
#include "screens/feed/video_details_view_controller.h"
#include "screens/feed/video_operation_menu.h"
#include "screens/feed/video_play_helper_of_table_view.h"
#include "screens/feed/video_row_actions.h"
#include "screens/settings/jx_avatar_edit_util.h"
#include "screens/settings/nickname_modification_helper.h"
#include "screens/shell/main_view_controller.h"
#include "screens/shell/ui_manage.h"

#include "platform/runtime/dispatch.h"
#include "platform/runtime/notification_center.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/web_image_loader.h"

#include <algorithm>
#include <utility>

namespace {

constexpr RequestTag NoRequest = 2147483647;
constexpr double ToastSeconds = 1.5;
constexpr double RowTopMargin = 6 + 7; // the guide's point sits this far above the row's bottom edge

/// The own portrait as the header's avatar shows it: its shorter side drawn as wide as the avatar, so that a photo of
/// any size fills the round frame instead of showing its middle at full size.
ui::Image headerAvatar(const ui::Image& portrait)
{
    const double side = std::min(portrait.size().width, portrait.size().height);
    if (portrait.isNull() || side <= 0) {
        return portrait;
    }
    return ui::Image(portrait.pixels(), portrait.scale() * side / PersonalHeaderView::AvatarSide,
                     portrait.orientation());
}

std::shared_ptr<VideoModel> videoIn(const QVariant& object)
{
    return object.value<VideoPointer>();
}

} // namespace

PersonalPageViewController::PersonalPageViewController() = default;

PersonalPageViewController::~PersonalPageViewController()
{
    if (requestTag_ != NoRequest) {
        HTTPFacade::cancelRequestWithTag(requestTag_);
    }
}

bool PersonalPageViewController::checkIsSelfUk() const
{
    if (uk_.isEmpty()) {
        return true;
    }
    const std::optional<QString> own = JXUser::userUK();
    return own && !own->isEmpty() && *own == uk_; // an empty key never matches a logged-out user
}

PersonalPageDataStore& PersonalPageViewController::store() const
{
    return *store_;
}

void PersonalPageViewController::viewDidLoad()
{
    BaseTableViewController::viewDidLoad();
    requestTag_ = NoRequest;
    actions_ = std::make_unique<VideoRowActions>(*view());
    setLeftItemCancelStyleWith(QStringLiteral("返回"));
    setNeedsNoMoreFootView(true);
    if (checkIsSelfUk()) {
        setCustomeTitle(navigationItem(), localizedString(QStringLiteral("MyVideo")));
        isSelf_ = true;
        if (parentViewController()) {
            setNoMoreFootViewHeight(HeldNoMoreFooterHeight);
        }
        updateUIWith(JXUser::isLogin());
        observeOwnPage();
        return;
    }
    initTableView();
    videoPlayHelper_ = std::make_unique<VideoPlayHelperOfTableView>(table_);
    loadDataFromDB();
    store_->refreshDataIsFirstPage(true);
    setCustomeTitle(navigationItem(), localizedString(QStringLiteral("PersonalPage")));
}

void PersonalPageViewController::viewWillAppear(bool animated)
{
    BaseTableViewController::viewWillAppear(animated);
    if (table_) {
        table_->setFrame(view()->bounds());
    }
}

void PersonalPageViewController::viewDidAppear(bool animated)
{
    BaseTableViewController::viewDidAppear(animated);
    if (std::exchange(checkWhenVisible_, false)) {
        checkAndPlay();
    }
}

void PersonalPageViewController::viewWillDisappear(bool animated)
{
    BaseTableViewController::viewWillDisappear(animated);
    producedVideoModel_.reset();
    VKPVideoPlayer::sharePlayerInstance().stop();
}

void PersonalPageViewController::observeOwnPage()
{
    auto& center = platform::NotificationCenter::defaultCenter();
    ui::Weak<PersonalPageViewController> self(this);
    auto on = [&](const char* name,
                  std::function<void(PersonalPageViewController&, const platform::Notification&)> handle) {
        observers_.push_back(
            center.addObserver(QString::fromLatin1(name), [self, handle](const platform::Notification& n) {
                if (auto* page = self.get()) {
                    handle(*page, n);
                }
            }));
    };
    on(ZQUserLoginInNotification, [](auto& page, const auto&) { page.updateUIWith(JXUser::isLogin()); });
    on(ZQUserLoginOutNotification, [](auto& page, const auto&) { page.updateUIWith(JXUser::isLogin()); });
    on(ZQUserKickOutNotification, [](auto& page, const auto&) { page.updateUIWith(JXUser::isLogin()); });
    on(ZQUserAvatarRefreshNotification, [](auto& page, const auto&) {
        if (page.header_) {
            page.header_->headerBtn()->setImage(headerAvatar(JXUser::userAvatarImage()));
        }
    });
    on(ZQUserNameRefreshNotification, [](auto& page, const auto&) {
        if (page.header_) {
            page.header_->setUserName(JXUser::nickName().value_or(QString()));
        }
    });
    on(ZQVideoStatusChangedNotification, [](auto& page, const platform::Notification& n) {
        if (n.object.typeId() == QMetaType::QVariantMap) {
            page.videoCreateStatusChanged(n.object.toMap());
        }
    });
    on(ZQVideoCreateStartNotification, [](auto& page, const platform::Notification& n) {
        if (auto task = videoIn(n.object)) {
            page.videoCreateStart(task);
        }
    });
    on(ZQVideoDidPublishNotification, [](auto& page, const platform::Notification& n) {
        if (auto video = videoIn(n.object)) {
            page.videoDidPublish(video);
        }
    });
    on(GuideBubbleViewDismissNotification, [](auto& page, const auto&) { page.producedVideoModel_.reset(); });
}

void PersonalPageViewController::updateUIWith(bool loggedIn)
{
    if (isSelf_) {
        uk_ = loggedIn ? JXUser::userUK().value_or(QString()) : QString();
    }
    // Whatever was shown goes: a second login notice must not stack a second table over the first.
    if (videoPlayHelper_) {
        videoPlayHelper_->stopCurrentPlaying();
    }
    VKPVideoPlayer::sharePlayerInstance().stop();
    removeEmptyView();
    if (table_) {
        (void)table_->removeFromSuperview();
        table_ = nullptr;
        header_ = nullptr;
    }
    if (loggedIn) {
        initTableView();
        videoPlayHelper_ = std::make_unique<VideoPlayHelperOfTableView>(table_);
        loadDataFromDB();
        store_->refreshDataIsFirstPage(true);
        return;
    }
    videoPlayHelper_.reset();
    auto login = std::make_unique<ui::Button>();
    login->setTitle(QStringLiteral("登录"));
    login->setFont(ui::Font::system(16));
    login->addAction(
        ui::ControlEvent::TouchUpInside, [this](ui::Control&) { userIconBtnAction(); }, this);
    const ui::Rect bounds = view()->bounds();
    auto empty = std::make_unique<JXEmptyView>(
        ui::Rect(0, BarInset, bounds.width(), bounds.height() - BarInset), QStringLiteral("notloggedin.png"),
        localizedString(QStringLiteral("PersonalPage_Unlogin")), std::move(login));
    empty_ = view()->addSubview(std::move(empty));
}

void PersonalPageViewController::initTableView()
{
    auto table = std::make_unique<ui::TableView>(view()->bounds(), ui::TableStyle::Plain);
    table->setAutoresizingMask(ui::FlexibleSize);
    table->setSeparatorStyle(ui::SeparatorStyle::None);
    table->setBackgroundColor(ui::Color::clear());
    table->setDelegate(this);
    table_ = view()->addSubview(std::move(table));
    addRefreshHeaderViewWith(table_);
    table_->onDidScrollToTop = [this] {
        if (videoPlayHelper_) {
            videoPlayHelper_->stopCurrentPlaying();
        }
    };
    refreshHeaderView()->setScrollViewInsetTop(BarInset);
    ui::Weak<PersonalPageViewController> self(this);
    dataSource_ = std::make_unique<PersonalPageDataSource>();
    dataSource_->setDelegate(this);
    dataSource_->setCellActionDelegate(this);
    dataSource_->setTaskCovers([](const std::shared_ptr<VideoModel>& task, std::function<void(const ui::Image&)> done) {
        return VideoCreateManage::sharedVideoCreateManage().getVideoThumbImage(task, std::move(done));
    });
    table_->setDataSource(dataSource_.get());
    initDataStore();
    header_ = nullptr;
    (void)personalHeaderView();
    if (isSelf_) {
        table_->setContentInset({BarInset, 0, 0, 0});
    }
}

void PersonalPageViewController::initDataStore()
{
    auto store = std::make_shared<PersonalPageDataStore>();
    store->setUk(isSelf_ ? JXUser::userUK().value_or(QString()) : uk_);
    ui::Weak<PersonalPageViewController> self(this);
    store->setSuccessBlock([self](const BaseDataStore::Videos& items, RequestTag, bool firstPage) {
        platform::mainQueue().async([self, items, firstPage] {
            if (auto* page = self.get()) {
                page->handlePage(items, firstPage);
            }
        });
    });
    store->setFailureBlock([self](const RequestResult& error, RequestTag, bool firstPage) {
        if (auto* page = self.get()) {
            page->handleFailure(error, firstPage);
        }
    });
    store_ = store.get();
    setDataStore(std::move(store));
}

int PersonalPageViewController::localTaskCount() const
{
    if (!isSelf_) {
        return 0;
    }
    return static_cast<int>(VideoCreateManage::sharedVideoCreateManage().getNormalLocalVideoArray().size());
}

void PersonalPageViewController::updateStartOfDataStore()
{
    // The next service page starts after the service's entries shown; local tasks are the own page's only.
    const int rows = static_cast<int>(dataSource_->dataArray.size());
    store().setStart(std::max(0, rows - localTaskCount()));
}

void PersonalPageViewController::loadDataFromDB()
{
    const auto cached = store().loadDataFromDB().value_or(BaseDataStore::Videos{});
    dataSource_->dataArray.insert(dataSource_->dataArray.end(), cached.begin(), cached.end());
    // Until the service answers (or when it does not), the header counts the rows the page shows.
    store().setVideoCount(static_cast<int>(dataSource_->dataArray.size()));
    if (header_) {
        header_->setVideoCount(store().videoCount()); // only the count: building the header again reloads the portrait
    }
    updateStartOfDataStore();
    table_->reloadData();
    if (dataSource_->dataArray.empty()) {
        table_->setHidden(true);
        loadingView()->setHidden(false);
        const ui::Rect bounds = view()->bounds();
        loadingView()->setCenter({bounds.width() * 0.5, bounds.height() * 0.5 + LoadingBelowMiddle});
    }
}

void PersonalPageViewController::handlePage(const std::vector<std::shared_ptr<VideoModel>>& items, bool firstPage)
{
    if (videoPlayHelper_) {
        videoPlayHelper_->stopCurrentPlaying();
    }
    if (isSelf_ && !JXUser::isLogin()) {
        updateUIWith(false);
        return;
    }
    if (!table_) {
        return;
    }
    table_->setHidden(false);
    loadingView()->setHidden(true);
    removeEmptyView();
    auto& rows = dataSource_->dataArray;
    if (firstPage) {
        rows = items;
        personalHeaderView()->setVideoCount(store().videoCount());
        updateStartOfDataStore();
        finishRefreshData();
        if (publishVideoModel_) {
            setContentOffsetWith(publishVideoModel_, false, true);
            publishVideoModel_.reset();
        }
    } else {
        for (const auto& item : items) {
            if (item && indexOfWithVideoId(item->videoID) < 0) {
                rows.push_back(item);
            }
        }
        updateStartOfDataStore();
        finishLoadMoreData();
    }
    if (rows.empty()) {
        updateEmptyUI();
        return;
    }
    setNeedsNoMoreFootView(true);
    if (!isSelf_) {
        checkAndPlay();
    }
}

void PersonalPageViewController::handleFailure(const RequestResult& error, bool firstPage)
{
    if (isSelf_ && !JXUser::isLogin()) {
        return;
    }
    if (!table_) {
        return;
    }
    table_->setHidden(false);
    loadingView()->setHidden(true);
    removeEmptyView();
    if (BaseViewController::validResponse(error)) {
        StatusHUD::showErrorWithStatus(localizedString(QStringLiteral("Toast_Error_Retry")), ToastSeconds);
    }
    firstPage ? finishRefreshData() : finishLoadMoreData();
    if (dataSource_->dataArray.empty()) {
        updateEmptyUI();
    } else {
        setNeedsNoMoreFootView(true);
    }
}

void PersonalPageViewController::removeEmptyView()
{
    if (empty_) {
        (void)empty_->removeFromSuperview();
        empty_ = nullptr;
    }
}

void PersonalPageViewController::updateEmptyUI()
{
    setNeedsNoMoreFootView(false);
    removeEmptyView();
    if (!table_) {
        return;
    }
    const double headerHeight = header_ ? header_->frame().height() : 0;
    const ui::Rect bounds = view()->bounds();
    const ui::Rect frame(0, headerHeight, bounds.width(), bounds.height() - BarInset - headerHeight);
    auto empty = isSelf_ ? std::make_unique<JXEmptyView>(frame, QStringLiteral("empty_sofa_normal"),
                                                         localizedString(QStringLiteral("PersonalPage_Data_Empty")))
                         : std::make_unique<JXEmptyView>(frame, QStringLiteral("empty_normal.png"),
                                                         localizedString(QStringLiteral("Data_Empty")));
    empty_ = table_->addSubview(std::move(empty));
}

int PersonalPageViewController::indexOfWithVideoId(const QString& videoId) const
{
    if (videoId.isEmpty() || !dataSource_) {
        return -1;
    }
    const auto& rows = dataSource_->dataArray;
    for (std::size_t row = 0; row < rows.size(); ++row) {
        if (rows[row] && rows[row]->videoID == videoId) {
            return static_cast<int>(row);
        }
    }
    return -1;
}

void PersonalPageViewController::reloadRowsAtIndexPaths(const std::vector<ui::IndexPath>& indexPaths)
{
    if (!table_ || dataSource_->dataArray.empty()) {
        return;
    }
    table_->beginUpdates();
    table_->reloadRows(indexPaths);
    table_->endUpdates();
}

void PersonalPageViewController::updateUIWithVideo(const std::shared_ptr<VideoModel>& video,
                                                   const std::optional<QString>& newVideoId)
{
    if (!video) {
        return;
    }
    const int row = indexOfWithVideoId(video->videoID);
    if (row < 0) {
        return;
    }
    if (newVideoId && !newVideoId->isEmpty()) {
        video->videoID = *newVideoId;
    }
    dataSource_->dataArray[static_cast<std::size_t>(row)] = video;
    reloadRowsAtIndexPaths({{0, row}});
}

void PersonalPageViewController::updateUIWithDeleteVideo(const std::shared_ptr<VideoModel>& video)
{
    // By id: the poll posts new objects for the same task.
    const int row = video && table_ ? indexOfWithVideoId(video->videoID) : -1;
    if (row < 0) {
        return;
    }
    auto& rows = dataSource_->dataArray;
    if (videoPlayHelper_ && videoPlayHelper_->currentPlayingRow() == row) {
        videoPlayHelper_->stopCurrentPlaying();
    }
    rows.erase(rows.begin() + row);
    updateStartOfDataStore();
    table_->beginUpdates();
    table_->deleteRows({{0, row}});
    table_->endUpdates();
    table_->reloadData();
    if (rows.empty()) {
        updateEmptyUI();
    }
}

void PersonalPageViewController::videoCreateStart(const std::shared_ptr<VideoModel>& task)
{
    if (!table_) {
        return;
    }
    if (indexOfWithVideoId(task->videoID) >= 0) {
        setContentOffsetWith(task, false, false);
        return;
    }
    if (empty_) {
        empty_->setHidden(true);
    }
    setNeedsNoMoreFootView(true);
    dataSource_->dataArray.insert(dataSource_->dataArray.begin(), task);
    updateStartOfDataStore();
    table_->reloadData();
    store().setVideoCount(clampedToInt32(std::int64_t{store().videoCount()} + 1));
    personalHeaderView()->setVideoCount(store().videoCount());
    setContentOffsetWith(task, false, false);
}

void PersonalPageViewController::videoCreateStatusChanged(const QVariantMap& change)
{
    const auto task = videoIn(change.value(QString::fromLatin1(ZQVideoCreateModel)));
    if (!task || !table_ || task->videoStatus == VideoStatus::Published) {
        return;
    }
    if (task->videoStatus == VideoStatus::ServiceFailed) {
        updateUIWithDeleteVideo(task);
    } else {
        const QVariant newId = change.value(QString::fromLatin1(ZQVideoCreateModelNewVideoID));
        updateUIWithVideo(task, newId.isValid() ? std::optional<QString>(newId.toString()) : std::nullopt);
    }
    if (producedVideoModel_) {
        setContentOffsetWith(producedVideoModel_, false, false);
    }
}

void PersonalPageViewController::videoDidPublish(const std::shared_ptr<VideoModel>& video)
{
    publishVideoModel_ = video;
    updateUIWithVideo(video, std::nullopt);
    if (store_) {
        // The new first page drops the answer of a running load-more: its spinner ends here, or the list would
        // wait for it and offer neither load-more nor refresh again.
        if (moreReloading()) {
            finishLoadMoreData();
        }
        store_->refreshDataIsFirstPage(true);
    }
}

void PersonalPageViewController::checkAndPlay()
{
    if (isSelf_ || !videoPlayHelper_) {
        return;
    }
    // Only the page on show plays: a late answer on a covered page waits until the page is back.
    if (!isVisible()) {
        checkWhenVisible_ = true;
        return;
    }
    if (!VideoPlayerUnit::canAtuoPlay()) {
        return;
    }
    auto* cell = dynamic_cast<DynamicViewCell*>(videoPlayHelper_->findTargetCell());
    if (!cell) {
        return;
    }
    const auto indexPath = table_->indexPathForCell(cell);
    if (!indexPath) {
        return;
    }
    if (cell == videoPlayHelper_->currentPlayingCell() && indexPath->row() == videoPlayHelper_->currentPlayingRow()) {
        return;
    }
    videoPlayHelper_->playWithVideoModel(dataSource_->entryAt(indexPath->row()), indexPath->row());
}

double PersonalPageViewController::heightForRow(ui::TableView&, const ui::IndexPath& indexPath)
{
    return dataSource_->heightForRowAtIndexPath(indexPath);
}

PersonalHeaderView* PersonalPageViewController::personalHeaderView()
{
    if (!table_) {
        return nullptr;
    }
    if (!header_) {
        auto header = std::make_unique<PersonalHeaderView>(ui::Rect(0, 0, view()->bounds().width(), HeaderHeight));
        header_ = header.get();
        header_->headerBtn()->addAction(
            ui::ControlEvent::TouchUpInside, [this](ui::Control&) { editHeader(); }, this);
        header_->userNameBtn()->addAction(
            ui::ControlEvent::TouchUpInside, [this](ui::Control&) { editUserName(); }, this);
        table_->setTableHeaderView(std::move(header));
    }
    if (isSelf_) {
        const QString nick = JXUser::nickName().value_or(QString());
        header_->setUserName(nick.isEmpty() ? QStringLiteral("输入昵称") : nick);
        const ui::Image avatar = headerAvatar(JXUser::userAvatarImage());
        header_->headerBtn()->setImage(
            avatar.isNull() ? ui::Image::named(QStringLiteral("default_personal_Headportrait")) : avatar);
    } else {
        header_->editIcon()->setHidden(true);
        header_->userNameBtn()->setUserInteractionEnabled(false);
        header_->headerBtn()->setUserInteractionEnabled(false);
        header_->setUserName(name_);
        header_->headerBtn()->setImage(ui::Image::named(QStringLiteral("default_personal_Headportrait")));
        if (const QUrl url = FeedUrl::webUrl(avatarUrl_); !url.isEmpty()) {
            loadAvatar(url);
        }
    }
    header_->setVideoCount(store_ ? store_->videoCount() : 0);
    return header_;
}

void PersonalPageViewController::loadAvatar(const QUrl& url)
{
    auto& loader = ui::WebImageLoader::shared();
    // The first time a kept portrait is shown it is fetched once more, so that a portrait changed since shows.
    const bool refresh = !updatedAvatar_ && loader.isCached(loader.cacheKeyFor(url, QString()));
    updatedAvatar_ = true;
    ui::Weak<ui::Button> button(header_->headerBtn());
    // A plain load asked before the refresh arrived may bring the older kept copy: it never replaces the fresh one.
    // One asked after it reads the refreshed copy.
    avatarLoad_ =
        loader.load(url, QString(), PersonalHeaderView::AvatarSide,
                    [button, avatar = avatar_, freshBefore = avatar_->fresh](const ui::Image& image) {
                        if (auto* shown = button.get(); shown && !image.isNull() && avatar->fresh == freshBefore) {
                            shown->setImage(image);
                        }
                    });
    if (!refresh) {
        return;
    }
    const ui::Image::DecodeBox box{ui::Size{PersonalHeaderView::AvatarSide, PersonalHeaderView::AvatarSide}, false};
    avatarRefresh_ = loader.load(url, QString(), box, ui::WebImageLoader::RefreshCached,
                                 [button, avatar = avatar_](const ui::Image& image) {
                                     if (auto* shown = button.get(); shown && !image.isNull()) {
                                         avatar->fresh = true;
                                         shown->setImage(image);
                                     }
                                 });
}

void PersonalPageViewController::editHeader()
{
    if (!isSelf_) {
        return;
    }
    VKPVideoPlayer::sharePlayerInstance().pause();
    if (!avtarEditUtil_) {
        avtarEditUtil_ = std::make_unique<JXAvatarEditUtil>();
        avtarEditUtil_->setAvatarOwnerViewController(this);
    }
    avtarEditUtil_->showAvatarActionSheet();
}

void PersonalPageViewController::editUserName()
{
    if (!isSelf_) {
        return;
    }
    VKPVideoPlayer::sharePlayerInstance().pause();
    nicknameModification_ = std::make_unique<NicknameModificationHelper>();
    ui::Weak<PersonalPageViewController> self(this);
    nicknameModification_->modifyWithViewController(this, JXUser::nickName().value_or(QString()),
                                                    [self](bool updated, const QString& name) {
                                                        auto* page = self.get();
                                                        if (updated && !name.isEmpty() && page && page->header_) {
                                                            page->header_->setUserName(name);
                                                        }
                                                    });
}

void PersonalPageViewController::didSelectRow(ui::TableView&, const ui::IndexPath& indexPath)
{
    const auto entry = dataSource_->entryAt(indexPath.row());
    if (!entry || entry->videoStatus != VideoStatus::Published || entry->misStatus == 1) {
        return;
    }
    auto details = std::make_unique<VideoDetailsViewController>();
    details->setVideoModel(entry);
    ui::Weak<PersonalPageViewController> self(this);
    details->setLikeChangedBlock([self](const std::shared_ptr<VideoModel>& video) {
        if (auto* page = self.get()) {
            page->updateUIWithVideo(video, std::nullopt);
        }
    });
    details->setDeleteVideoBlock([self, entry] {
        auto* page = self.get();
        if (!page || !page->table_) {
            return; // logged out meanwhile: the page shows no list
        }
        page->store().setVideoCount(std::max(0, page->store().videoCount() - 1));
        page->personalHeaderView()->setVideoCount(page->store().videoCount());
        page->updateUIWithDeleteVideo(entry);
    });
    if (auto* navigation = navigationController()) {
        navigation->pushViewController(std::move(details), true);
    }
}

void PersonalPageViewController::cellHearderActionAtIndexPath(const ui::IndexPath&) {}

void PersonalPageViewController::cellPlayActionAtIndexPath(const ui::IndexPath& indexPath)
{
    const auto entry = dataSource_->entryAt(indexPath.row());
    if (!entry || !videoPlayHelper_) {
        return;
    }
    if (entry->videoStatus == VideoStatus::Produced) {
        LogManage::sharedLogManage().addMutiLogKey(QStringLiteral("ZQLog_Video_Edit"), 1,
                                                   QStringLiteral("Sketch_Play"));
    }
    videoPlayHelper_->playWithVideoModel(entry, indexPath.row());
}

void PersonalPageViewController::cellForRowAtIndexPath(const ui::IndexPath& indexPath, VideoOperationMenu&,
                                                       VideoOperationType selectedType)
{
    const auto entry = dataSource_->entryAt(indexPath.row());
    if (!entry) {
        return;
    }
    auto* navigation = navigationController();
    switch (selectedType) {
    case VideoOperationType::Publish:
        LogManage::sharedLogManage().addMutiLogKey(QStringLiteral("ZQLog_Video_Publish"), 1,
                                                   QStringLiteral("List_Publish"));
        if (navigation) {
            navigation->presentViewController(std::make_unique<VideoPublishViewController>(entry), true);
        }
        break;
    case VideoOperationType::Edit:
        LogManage::sharedLogManage().addMutiLogKey(QStringLiteral("ZQLog_Video_Edit"), 1, QStringLiteral("List_Edit"));
        // The creation flow that continues a draft also edits a produced video. It edits a copy marked as an
        // edit: the listed video stays as it is when the edit is cancelled.
        if (navigation && MainViewController::parts().makeCreation) {
            auto edit = entry->copyVideo();
            edit->createType = VideoCreateType::NewVersion;
            navigation->presentViewController(MainViewController::parts().makeCreation(QVariant::fromValue(edit)),
                                              true);
        }
        break;
    case VideoOperationType::More: {
        VKPVideoPlayer::sharePlayerInstance().pause();
        if (!isSelf_) {
            actions_->report(entry->videoID);
            break;
        }
        ui::Weak<PersonalPageViewController> self(this);
        actions_->offerDelete(entry, [self](const std::shared_ptr<VideoModel>& video) {
            auto* page = self.get();
            if (!page || !page->table_) {
                return;
            }
            page->store().setVideoCount(std::max(0, page->store().videoCount() - 1));
            page->personalHeaderView()->setVideoCount(page->store().videoCount());
            page->updateUIWithDeleteVideo(video);
        });
        break;
    }
    case VideoOperationType::Share:
        VKPVideoPlayer::sharePlayerInstance().pause();
        actions_->share(entry, QStringLiteral("List_Share"));
        break;
    case VideoOperationType::Like: {
        ui::Weak<PersonalPageViewController> self(this);
        actions_->like(entry, [self](const std::shared_ptr<VideoModel>& video, bool animated) {
            auto* page = self.get();
            // The row may have moved while the request ran: find it by id now.
            const int row = page ? page->indexOfWithVideoId(video->videoID) : -1;
            if (auto* cell = row < 0 ? nullptr : dynamic_cast<DynamicViewCell*>(page->table_->cellForRow({0, row}))) {
                cell->operationView()->setLiked(video->liked, video->likeCount, animated);
            }
        });
        break;
    }
    }
}

void PersonalPageViewController::retryBtnActionAtIndexPath(const ui::IndexPath& indexPath)
{
    const auto entry = dataSource_->entryAt(indexPath.row());
    if (!entry) {
        return;
    }
    switch (entry->videoStatus) {
    case VideoStatus::ServiceFailedOther:
    case VideoStatus::ServiceFailedNoSpace:
    case VideoStatus::ServiceUnknown: {
        StatusHUD::showInView(view(), localizedString(QStringLiteral("Toast_Waiting")), HUDMaskType::Clear);
        auto callBack = std::make_shared<HttpCallBack>();
        ui::Weak<PersonalPageViewController> self(this);
        callBack->setDoneBlock([self, entry](const RequestResult& result, RequestTag) {
            auto* page = self.get();
            if (!page) {
                return;
            }
            StatusHUD::dismissForView(page->view());
            page->requestTag_ = NoRequest;
            // Only a reply with errno 0 is a retry the service took (an error, or an answer that is no JSON, is
            // not); then the task is announced as producing, which polls it.
            const auto reply = result.model<BaseRequestModel>();
            if (!reply || reply->errorno() != 0) {
                return;
            }
            platform::mainQueue().async([entry] {
                entry->videoStatus = VideoStatus::Producing;
                VideoCreateManage::sharedVideoCreateManage().updateVideo(entry);
            });
        });
        requestTag_ = VideoCreateManage::sharedVideoCreateManage().retryCreateVideo(entry, callBack);
        break;
    }
    case VideoStatus::LocalFailed:
        // The engine stores the task as uploading (4) again; it looks the same as producing.
        VideoCreateManage::sharedVideoCreateManage().createVideo(entry);
        reloadRowsAtIndexPaths({indexPath});
        break;
    default:
        break;
    }
}

void PersonalPageViewController::positionWith(const std::shared_ptr<VideoModel>& video)
{
    if (!isSelf_ || !video) {
        return;
    }
    if (video->videoStatus == VideoStatus::Produced) {
        updateUIWithVideo(video, std::nullopt);
        producedVideoModel_ = video;
        setContentOffsetWith(video, true, false);
    } else {
        setContentOffsetWith(video, false, false);
    }
}

void PersonalPageViewController::setContentOffsetWith(const std::shared_ptr<VideoModel>& video, bool releaseGuide,
                                                      bool shareGuide)
{
    const int row = video ? indexOfWithVideoId(video->videoID) : -1;
    if (row < 0 || !table_) {
        return;
    }
    table_->layoutIfNeeded();
    const auto rect = table_->rectForRow({0, row});
    if (!rect) {
        return;
    }
    const double limit = ZQStyles::screenHeight() - CreateButtonClearance;
    double g = rect->height() + BarInset - RowTopMargin;
    double o = rect->y() - BarInset;
    if (g > limit) {
        o += g - limit;
        g = limit;
    }
    if (videoPlayHelper_) {
        videoPlayHelper_->stopCurrentPlaying();
    }
    table_->setContentOffset({0, o}, false);
    const ui::Point arrow{view()->bounds().width() * 0.5, g - GuideArrowAbove};
    if (releaseGuide) {
        showReleaseGuideWithPoint(arrow);
    } else if (shareGuide) {
        showShareGuideWithPoint(arrow);
    }
}

void PersonalPageViewController::showReleaseGuideWithPoint(ui::Point)
{
    if (ZQSettings::isPersonalPageReleaseGuideShowed()) {
        return;
    }
    JXAlertTipsView::show(std::make_unique<JXAlertTipsView>(ui::Image::named(QStringLiteral("videopublish_guide.png")),
                                                            QString(), 0, nullptr));
    ZQSettings::setPersonalPageReleaseGuideShowed(true);
}

void PersonalPageViewController::showShareGuideWithPoint(ui::Point point)
{
    if (ZQSettings::isShareGuideShowed()) {
        return;
    }
    guideBubbleView_ = std::make_unique<GuideBubbleView>(localizedString(QStringLiteral("PersonalPage_Share_Guide")),
                                                         view()->convertPoint(point, nullptr));
    guideBubbleView_->show();
    ZQSettings::setShareGuideShowed(true);
}

void PersonalPageViewController::scrollViewDidScroll(ui::ScrollView& scrollView)
{
    BaseTableViewController::scrollViewDidScroll(scrollView);
    if (videoPlayHelper_ && videoPlayHelper_->currentPlayingCell() && !videoPlayHelper_->isPlayingCellVisible()) {
        videoPlayHelper_->stopCurrentPlaying();
    }
}

void PersonalPageViewController::scrollViewDidEndDragging(ui::ScrollView& scrollView, bool decelerate)
{
    BaseTableViewController::scrollViewDidEndDragging(scrollView, decelerate);
    if (!decelerate) {
        checkAndPlay();
    }
}

void PersonalPageViewController::scrollViewDidEndDecelerating(ui::ScrollView& scrollView)
{
    BaseTableViewController::scrollViewDidEndDecelerating(scrollView);
    checkAndPlay();
}

void PersonalPageViewController::userIconBtnAction()
{
    LogManage::tallyoLogEvent(QStringLiteral("tallyo_personal_clickcount"), QStringLiteral("personalpagelogin"));
    if (!ZQSettings::isTallyoCloudClickLoginLoged()) {
        LogManage::tallyoLogEvent(QStringLiteral("tallyo_personalpage_click_login"),
                                  QStringLiteral("personalpagelogin"));
        ZQSettings::setTallyoCloudClickLoginLoged(true);
    }
    UIManage::sharedUIManage().login();
}
