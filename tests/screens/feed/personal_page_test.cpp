#include "hostile_lists.h"
#include "shifting_lists.h"

#include "core/account/jx_account_manage.h"
#include "core/account/jx_user.h"
#include "core/creation/creation_notifications.h"
#include "core/creation/video_create_manage.h"
#include "core/data/video_creation_file_dao.h"
#include "core/data/video_creation_file_model.h"
#include "core/feed/feed_world.h"
#include "core/feed/vkp_video_player.h"
#include "core/service/zq_settings.h"
#include "core/transfer/assets_library_manage.h"
#include "core/transfer/cache_manager.h"
#include "core/transfer/file_upload_down_engine.h"
#include "core/util/localized_string.h"
#include "kits/statistics/korvo_usage_stat.h"
#include "screens/common/guide_bubble_view.h"
#include "screens/common/jx_alert_tips_view.h"
#include "screens/feed/dynamic_view_cell.h"
#include "screens/feed/feed_screens.h"
#include "screens/feed/personal_header_view.h"
#include "screens/feed/personal_page_data_source.h"
#include "screens/feed/personal_page_sketch_cell.h"
#include "screens/feed/personal_page_view_controller.h"
#include "screens/feed/video_details_view_controller.h"
#include "screens/feed/video_operation_menu.h"
#include "screens/settings/nickname_modification_helper.h"
#include "screens/shell/main_view_controller.h"
#include "screens/shell/ui_manage.h"

#include "platform/device/photo_library.h"
#include "platform/runtime/dispatch.h"
#include "platform/storage/deployment.h"

#include "platform/ui/alert_controller.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/screen.h"
#include "platform/ui/web_image_loader.h"
#include "platform/ui/window.h"
#include "support/sandbox.h"
#include "support/ui_driver.h"

#include <QBuffer>
#include <QDir>
#include <QImage>

#include <functional>
#include <limits>
#include <mutex>
#include <vector>

using namespace std::chrono_literals;

namespace {

/// Answers every image fetch with a small square of the colour set at the time, and counts the fetches.
/// Answers every image with a square of one colour; counts, and may hold, the fetches of one URL only (the
/// list's covers come and go beside it).
class ColourFetcher final : public ui::ImageFetcher {
public:
    explicit ColourFetcher(QUrl watched) : watched_(std::move(watched)) {}

    platform::Connection fetch(const QUrl& url, std::function<void(platform::Result<QByteArray>)> done) override
    {
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(colour.load());
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        if (url == watched_) {
            ++fetches;
            const std::lock_guard lock(mutex_);
            if (holding_) {
                held_.emplace_back([done, bytes] { done(bytes); });
                return {};
            }
        }
        platform::mainQueue().async([done, bytes] { done(bytes); });
        return {};
    }
    /// Keeps the answers of later fetches until release().
    void hold()
    {
        const std::lock_guard lock(mutex_);
        holding_ = true;
    }
    void release()
    {
        const std::lock_guard lock(mutex_);
        holding_ = false;
        for (auto& answer : held_) {
            platform::mainQueue().async(std::move(answer));
        }
        held_.clear();
    }
    std::atomic<QRgb> colour{0};
    std::atomic_int fetches{0};

private:
    const QUrl watched_;
    std::mutex mutex_;
    bool holding_ = false;
    std::vector<std::function<void()>> held_;
};

bool isColour(const ui::Image& image, QRgb colour)
{
    const QImage pixels = image.pixels();
    return !pixels.isNull() && pixels.pixel(pixels.width() / 2, pixels.height() / 2) == colour;
}

class PersonalPage : public FeedTest {
protected:
    PersonalPage()
    {
        statistics::KorvoUsageStat::defaultStat().startWithAppId(
            platform::Deployment::shared().value(QStringLiteral("statistics.appKey")));
        installFeedScreens();
    }
    ~PersonalPage() override
    {
        for (auto* alert : ui::AlertController::visibleAlerts()) {
            alert->choose(0);
        }
        driver.window().setRootViewController(nullptr);
        navigation.reset();
    }

    PersonalPageViewController& show(const QString& uk = {})
    {
        auto page = std::make_unique<PersonalPageViewController>();
        page->setUk(uk);
        navigation = std::make_unique<ui::NavigationController>(std::move(page));
        driver.window().setRootViewController(navigation.get());
        UIManage::sharedUIManage().setRootViewController(navigation.get());
        driver.settle();
        return static_cast<PersonalPageViewController&>(*navigation->rootViewController());
    }

    /// Another user's page, as a tap on their name opens it.
    PersonalPageViewController& showOthersPage(const QString& uk, const QString& name, const QString& avatarUrl = {})
    {
        auto page = std::make_unique<PersonalPageViewController>();
        page->setUk(uk);
        page->setName(name);
        page->setAvatarUrl(avatarUrl);
        navigation = std::make_unique<ui::NavigationController>(std::move(page));
        driver.window().setRootViewController(navigation.get());
        driver.settle();
        return static_cast<PersonalPageViewController&>(*navigation->rootViewController());
    }

    static std::size_t rows(PersonalPageViewController& page)
    {
        return page.dataSource() ? page.dataSource()->dataArray.size() : 0;
    }

    /// The own page of a new user with one published video, once it lists the video.
    PersonalPageViewController& ownPageWithOneVideo()
    {
        const QString uk = logIn();
        addVideo(uk);
        PersonalPageViewController& page = show(uk);
        EXPECT_TRUE(testsupport::waitUntil([&] { return rows(page) == 1; }));
        return page;
    }

    /// The like button of the first row, tapped.
    void likeFirstRow(PersonalPageViewController& page)
    {
        WAIT_UNTIL((driver.settle(), page.tableView()->cellForRow({0, 0}) != nullptr));
        auto* cell = dynamic_cast<DynamicViewCell*>(page.tableView()->cellForRow({0, 0}));
        ASSERT_NE(cell, nullptr);
        page.cellForRowAtIndexPath({0, 0}, *cell->operationView(), VideoOperationType::Like);
    }

    /// More on the first row, then "删除" in the sheet and "删除" in the alert.
    void deleteFirstRow(PersonalPageViewController& page)
    {
        WAIT_UNTIL((driver.settle(), page.tableView()->cellForRow({0, 0}) != nullptr));
        auto* cell = dynamic_cast<DynamicViewCell*>(page.tableView()->cellForRow({0, 0}));
        ASSERT_NE(cell, nullptr);
        page.cellForRowAtIndexPath({0, 0}, *cell->operationView(), VideoOperationType::More);
        ASSERT_TRUE(testsupport::waitUntil([] { return ui::AlertController::visibleAlerts().size() == 1; }));
        ui::AlertController::visibleAlerts().front()->choose(0);
        ASSERT_TRUE(testsupport::waitUntil([] { return ui::AlertController::visibleAlerts().size() == 1; }));
        ui::AlertController* alert = ui::AlertController::visibleAlerts().front();
        EXPECT_EQ(alert->message(), QStringLiteral("确认删除该视频吗？"));
        alert->choose(1);
    }

    std::shared_ptr<VideoModel> entry(PersonalPageViewController& page, const QString& videoId)
    {
        const int row = page.indexOfWithVideoId(videoId);
        return row < 0 ? nullptr : page.dataSource()->dataArray[static_cast<std::size_t>(row)];
    }

    static ui::Rect rowRect(PersonalPageViewController& page, const QString& videoId)
    {
        return page.tableView()->rectForRow({0, page.indexOfWithVideoId(videoId)}).value_or(ui::Rect());
    }

    static double offset(PersonalPageViewController& page) { return page.tableView()->contentOffset().y; }

    /// The release guide's popups on screen.
    std::size_t releaseGuides()
    {
        std::size_t shown = 0;
        for (auto* window : driver.screen().windows()) {
            shown += window->tag() == JXAlertTipsView::WindowTag ? 1 : 0;
        }
        return shown;
    }

    /// A creation task of five photos of the album, as the theme step hands it over.
    std::shared_ptr<VideoModel> newTask()
    {
        if (!library) {
            library = std::make_shared<platform::PhotoLibrary>(photos.path());
            ALAssetsLibraryManage::useLibrary(library);
        }
        QStringList names;
        for (int i = 0; i < 5; ++i) {
            QImage image(64, 48, QImage::Format_RGB32);
            image.fill(QColor::fromHsv((photoCount * 40) % 360, 200, 200));
            const QString name = QStringLiteral("p%1.jpg").arg(photoCount++);
            EXPECT_TRUE(image.save(QDir(photos.path()).filePath(name), "JPEG"));
            names << name;
        }
        QStringList assets;
        std::vector<platform::Connection> lookups;
        bool done = false;
        lookups.push_back(library->groups(platform::AssetGroupType::SavedPhotos, [&](auto groups) {
            if (!groups.ok() || groups.value().empty()) {
                done = true;
                return;
            }
            lookups.push_back(library->assets(groups.value().front(), [&](auto found) {
                for (const auto& asset : found.ok() ? found.value() : std::vector<platform::Asset>{}) {
                    if (names.contains(asset.fileName)) {
                        assets << asset.url;
                    }
                }
                done = true;
            }));
        }));
        EXPECT_TRUE(testsupport::waitUntil([&] { return done; }));
        EXPECT_EQ(assets.size(), 5);
        testsupport::waitUntil([] { return false; }, 2ms); // local ids are made from the time
        auto task = std::make_shared<VideoModel>();
        task->themeID = QStringLiteral("1");
        task->musicID = QStringLiteral("2");
        task->setLocalImagesArray(assets);
        return task;
    }

    /// Videos of `owner`; the name of the newest.
    QString addNamed(const QString& owner, int count)
    {
        QString newest;
        for (int i = 0; i < count; ++i) {
            newest = nameAfterItsId(*cloud(), addVideo(owner));
        }
        return newest;
    }

    /// Opens the page of `owner` twice: its list of 25 is kept, then the first page brings one, a pull eleven and a
    /// pull none. After each the table shows exactly the page's rows, and it never lays out a row past them.
    void shrinkGrowAndEmpty(const QString& owner, const std::function<PersonalPageViewController&()>& open,
                            const QString& emptyWords)
    {
        const QString newest = addNamed(owner, 25);
        PersonalPageViewController& first = open(); // once: each page asks the service for its list
        WAIT_UNTIL(rows(first) == 25);              // and kept for the next visit
        driver.window().setRootViewController(nullptr);
        navigation.reset();

        const QString oldest = keepOnlyOldest(*cloud(), 1);
        faults().add({.path = "/reelix/list", .stallAt = 0}); // the answer waits until the kept page is seen
        PersonalPageViewController& page = open();
        expectRows(*page.tableView(), 25, newest); // the kept page, until the service answers
        faults().resumeStalled(1);
        const auto stale = countRowsLaidOutPastTheData(*page.tableView(), [&] { return rows(page); });
        WAIT_UNTIL(rows(page) == 1);
        driver.settle();
        expectRows(*page.tableView(), 1, oldest);

        const auto reloading = [&] { return page.refreshReloading(); };
        const QString added = addNamed(owner, 10);
        pullAndWait(driver, faults(), journal(), "/reelix/list", reloading);
        EXPECT_EQ(rows(page), 11u);
        expectRows(*page.tableView(), 11, added);

        keepOnlyOldest(*cloud(), 0);
        pullAndWait(driver, faults(), journal(), "/reelix/list", reloading);
        EXPECT_EQ(rows(page), 0u);
        expectRows(*page.tableView(), 0, QString());
        EXPECT_NE(driver.findByText(localizedString(emptyWords)), nullptr);
        EXPECT_EQ(*stale, 0);
    }

    testsupport::UiDriver driver{false, {320, 568}};
    std::unique_ptr<ui::NavigationController> navigation;
    testsupport::TemporaryFolder photos;
    std::shared_ptr<platform::PhotoLibrary> library;
    int photoCount = 0;
};

TEST_F(PersonalPage, LoggedOutOffersTheLoginAndALoginShowsTheUsersVideos)
{
    PersonalPageViewController& page = show();
    EXPECT_TRUE(page.isSelf());
    EXPECT_EQ(page.tableView(), nullptr);
    ASSERT_NE(driver.findByText(QStringLiteral("登录")), nullptr);
    driver.tap(driver.findByText(QStringLiteral("登录")));
    EXPECT_EQ(loginScreens, 0); // the coordinator's login screen, not the feed core's hook
    for (auto* alert : ui::AlertController::visibleAlerts()) {
        alert->choose(0);
    }

    const QString uk = logIn();
    addVideo(uk);
    addVideo(uk);
    ASSERT_NE(page.tableView(), nullptr);
    WAIT_UNTIL(!page.refreshReloading());
    page.refreshData();
    WAIT_UNTIL(rows(page) == 2);
    driver.settle();
    EXPECT_EQ(driver.findByText(QStringLiteral("登录")), nullptr);
    // Published rows without a description: the picture, the time line and the bar.
    EXPECT_EQ(page.tableView()->rectForRow({0, 0})->height(), 398);
    EXPECT_EQ(page.personalHeaderView()->videoCountLabel()->text(), QStringLiteral("2 个视频"));
    driver.screenshot(QStringLiteral("personal-page"));
}

TEST_F(PersonalPage, ADeleteThatFailsKeepsTheRowAndOneTheServiceNoLongerKnowsRemovesIt)
{
    const QString uk = logIn();
    addVideo(uk);
    addVideo(uk);
    PersonalPageViewController& page = show(uk);
    WAIT_UNTIL(rows(page) == 2);
    const QString first = page.dataSource()->dataArray[0]->videoID;

    faults().add({.path = "/reelix/delete", .status = 500});
    deleteFirstRow(page);
    WAIT_UNTIL(journal().count("/reelix/delete") == 1);
    testsupport::waitUntil([] { return false; }, 300ms);
    EXPECT_EQ(rows(page), 2u);
    EXPECT_EQ(page.indexOfWithVideoId(first), 0);

    faults().add({.path = "/reelix/delete", .errnoValue = 4106});
    deleteFirstRow(page);
    WAIT_UNTIL(rows(page) == 1);
    EXPECT_EQ(page.indexOfWithVideoId(first), -1);
    EXPECT_EQ(page.personalHeaderView()->videoCountLabel()->text(), QStringLiteral("1 个视频"));
}

TEST_F(PersonalPage, ALikeTheServiceAlreadyHasShowsLikedWithTheCountUnchanged)
{
    PersonalPageViewController& page = ownPageWithOneVideo();
    ASSERT_EQ(rows(page), 1u);
    auto entry = page.dataSource()->dataArray[0];
    const int count = entry->likeCount;
    ASSERT_FALSE(entry->liked);
    faults().add({.path = "/reelix/like/add", .errnoValue = -43});
    likeFirstRow(page);
    WAIT_UNTIL(entry->liked);
    EXPECT_EQ(entry->likeCount, count);
    auto* shown = dynamic_cast<DynamicViewCell*>(page.tableView()->cellForRow({0, 0}));
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->operationView()->isLiked());
    EXPECT_EQ(shown->operationView()->button(VideoOperationType::Like)->currentTitle(), QString::number(count));
}

TEST_F(PersonalPage, ALikeOnACountAtTheEndOfItsFieldKeepsTheCount)
{
    PersonalPageViewController& page = ownPageWithOneVideo();
    ASSERT_EQ(rows(page), 1u);
    auto entry = page.dataSource()->dataArray[0];
    entry->likeCount = std::numeric_limits<int>::max(); // the most its field holds
    likeFirstRow(page);
    WAIT_UNTIL(entry->liked);
    EXPECT_EQ(entry->likeCount, std::numeric_limits<int>::max());
}

TEST_F(PersonalPage, AnotherUsersPageListsTheirVideosWithoutTasksOrTheEditMark)
{
    logIn();
    const QString bob = otherUser("bob");
    addVideo(bob);
    auto& shown = showOthersPage(bob, QStringLiteral("bob"));
    EXPECT_FALSE(shown.isSelf());
    WAIT_UNTIL(rows(shown) == 1);
    EXPECT_TRUE(shown.personalHeaderView()->editIcon()->isHidden());
    EXPECT_EQ(shown.personalHeaderView()->userNameBtn()->currentTitle(), QStringLiteral("bob"));
}

TEST_F(PersonalPage, HostileRepliesShowNoRowTheyDoNotHoldAndSayTheListFailed)
{
    logIn();
    const QString bob = otherUser("bob");
    for (const auto& item : hostileLists()) {
        SCOPED_TRACE(item.what);
        answerEveryRequest(faults(), driver, "/reelix/list", item);
        PersonalPageViewController& page = showOthersPage(bob, QStringLiteral("bob"));
        expectListFrom(driver, item, [&] { return rows(page); });
        EXPECT_EQ(page.tableView()->numberOfRows(0), int(item.videos));
        driver.window().setRootViewController(nullptr);
        navigation.reset();
    }
    faults().clear();
}

TEST_F(PersonalPage, HostileRepliesShowNoRowTheyDoNotHoldOnTheOwnPageAndSayTheListFailed)
{
    const QString uk = logIn();
    for (const auto& item : hostileLists()) {
        SCOPED_TRACE(item.what);
        CacheManager::savePublishVideoWith({}, uk); // no kept page from the case before
        answerEveryRequest(faults(), driver, "/reelix/list", item);
        PersonalPageViewController& page = show(uk);
        expectListFrom(driver, item, [&] { return rows(page); });
        EXPECT_EQ(page.tableView()->numberOfRows(0), int(item.videos));
        EXPECT_FALSE(isCountNoVideoHas(page.personalHeaderView()->videoCountLabel()->text()))
            << page.personalHeaderView()->videoCountLabel()->text().toStdString();
        driver.window().setRootViewController(nullptr);
        navigation.reset();
    }
    faults().clear();
}

TEST_F(PersonalPage, TheOwnListThatShrinksGrowsAndEmptiesBetweenTheKeptPageTheFirstPageAndAPullKeepsItsRowsInStep)
{
    const QString uk = logIn();
    shrinkGrowAndEmpty(
        uk, [&]() -> PersonalPageViewController& { return show(uk); }, QStringLiteral("PersonalPage_Data_Empty"));
}

TEST_F(PersonalPage, AnotherUsersListThatShrinksGrowsAndEmptiesBetweenTheKeptPageTheFirstPageAndAPullKeepsItsRowsInStep)
{
    logIn();
    const QString bob = otherUser("bob");
    shrinkGrowAndEmpty(
        bob, [&]() -> PersonalPageViewController& { return showOthersPage(bob, QStringLiteral("bob")); },
        QStringLiteral("Data_Empty"));
}

TEST_F(PersonalPage, TheOwnHeadersAvatarAndNameOpenTheirEditsAndPauseThePlayer)
{
    const QString uk = logIn();
    addVideo(uk, 3, "[]", 3.0);
    PersonalPageViewController& page = show(uk);
    WAIT_UNTIL(rows(page) == 1);
    WAIT_UNTIL((driver.settle(), page.tableView()->cellForRow({0, 0}) != nullptr));
    VKPVideoPlayer& player = VKPVideoPlayer::sharePlayerInstance();
    page.cellPlayActionAtIndexPath({0, 0});
    WAIT_UNTIL(player.playerState() == VKPVideoPlayer::PlayerState::Playing);

    PersonalHeaderView* header = page.personalHeaderView();
    driver.tap(header->headerBtn());
    EXPECT_EQ(player.playerState(), VKPVideoPlayer::PlayerState::Paused);
    ASSERT_EQ(ui::AlertController::visibleAlerts().size(), 1u);
    ui::AlertController* sheet = ui::AlertController::visibleAlerts().front();
    EXPECT_EQ(sheet->style(), ui::AlertStyle::ActionSheet);
    ASSERT_GE(sheet->actions().size(), 2u);
    EXPECT_EQ(sheet->actions()[0].title, QStringLiteral("拍照"));
    EXPECT_EQ(sheet->actions()[1].title, QStringLiteral("从相册中选取"));
    sheet->choose(sheet->actions().size() - 1);
    WAIT_UNTIL(ui::AlertController::visibleAlerts().empty());

    player.play();
    WAIT_UNTIL(player.playerState() == VKPVideoPlayer::PlayerState::Playing);
    driver.tap(header->userNameBtn());
    EXPECT_EQ(player.playerState(), VKPVideoPlayer::PlayerState::Paused);
    const auto popups = driver.findAll([](ui::View* view) { return dynamic_cast<NicknameView*>(view) != nullptr; });
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(static_cast<NicknameView*>(popups[0])->nickName(), JXUser::nickName().value_or(QString()));
    static_cast<NicknameView*>(popups[0])->dismiss();
}

TEST_F(PersonalPage, AnotherUsersHeaderOpensNoEdits)
{
    logIn();
    const QString bob = otherUser("bob");
    addVideo(bob);
    auto& shown = showOthersPage(bob, QStringLiteral("bob"));
    WAIT_UNTIL(rows(shown) == 1);
    driver.settle();
    driver.tap(shown.personalHeaderView()->headerBtn());
    driver.tap(shown.personalHeaderView()->userNameBtn());
    driver.settle();
    EXPECT_TRUE(ui::AlertController::visibleAlerts().empty());
    EXPECT_TRUE(driver.findAll([](ui::View* view) { return dynamic_cast<NicknameView*>(view) != nullptr; }).empty());
}

TEST_F(PersonalPage, AnotherUsersKeptPortraitIsFetchedAgainOnceSoThatAChangedOneShows)
{
    logIn();
    const QString bob = otherUser("bob");
    const QUrl portrait(QStringLiteral("https://portraits.example/bob.png"));
    auto fetcher = std::make_shared<ColourFetcher>(portrait);
    ui::WebImageLoader::shared().setFetcher(fetcher);
    fetcher->colour = qRgb(255, 0, 0);
    bool kept = false;
    auto first = ui::WebImageLoader::shared().load(portrait, QString(), PersonalHeaderView::AvatarSide,
                                                   [&](const ui::Image&) { kept = true; });
    WAIT_UNTIL(kept);

    // bob has changed his portrait since; the new one arrives only after his list has built the header again.
    addVideo(bob);
    fetcher->colour = qRgb(0, 0, 255);
    fetcher->hold();
    auto& shown = showOthersPage(bob, QStringLiteral("bob"), portrait.toString());
    ui::Button* avatar = shown.personalHeaderView()->headerBtn();
    WAIT_UNTIL(rows(shown) == 1 && fetcher->fetches == 2);
    driver.settle();
    EXPECT_TRUE(isColour(avatar->image(ui::StateNormal), qRgb(255, 0, 0)));
    fetcher->release();
    WAIT_UNTIL(isColour(avatar->image(ui::StateNormal), qRgb(0, 0, 255)));
    driver.settle();
    EXPECT_EQ(fetcher->fetches, 2);

    // Built once more, the header takes what is kept and fetches nothing.
    ASSERT_EQ(shown.personalHeaderView()->headerBtn(), avatar);
    WAIT_UNTIL(isColour(avatar->image(ui::StateNormal), qRgb(0, 0, 255)));
    EXPECT_EQ(fetcher->fetches, 2);
}

TEST_F(PersonalPage, PositioningPutsTheRowUnderTheBarAndTheReleaseGuideShowsOnce)
{
    const QString uk = logIn();
    addVideo(uk);
    const QString produced = addVideo(uk, 2);
    addVideo(uk);
    addVideo(uk);
    PersonalPageViewController& page = show(uk);
    WAIT_UNTIL(rows(page) == 4);
    driver.settle();
    ASSERT_GT(page.indexOfWithVideoId(produced), -1);
    ASSERT_FALSE(ZQSettings::isPersonalPageReleaseGuideShowed());

    page.positionWith(entry(page, produced));
    EXPECT_EQ(offset(page), rowRect(page, produced).y() - 64);
    EXPECT_EQ(releaseGuides(), 1u);
    EXPECT_TRUE(ZQSettings::isPersonalPageReleaseGuideShowed());
    driver.screenshot(QStringLiteral("personal-release-guide"));

    // The produced video stays in view: a status change elsewhere brings the page back to it.
    page.tableView()->setContentOffset({0, -64}, false);
    auto other = std::make_shared<VideoModel>();
    other->videoID = QStringLiteral("unlisted");
    other->videoStatus = VideoStatus::Producing;
    VideoCreateManage::sharedVideoCreateManage().postVideoCreateChanged(other, true);
    EXPECT_EQ(offset(page), rowRect(page, produced).y() - 64);

    // A second call only scrolls; leaving the page lets the video go.
    page.tableView()->setContentOffset({0, -64}, false);
    page.positionWith(entry(page, produced));
    EXPECT_EQ(offset(page), rowRect(page, produced).y() - 64);
    EXPECT_EQ(releaseGuides(), 1u);
    navigation->pushViewController(std::make_unique<ui::ViewController>(), false);
    driver.settle();
    page.tableView()->setContentOffset({0, -64}, false);
    VideoCreateManage::sharedVideoCreateManage().postVideoCreateChanged(other, true);
    EXPECT_EQ(offset(page), -64);
}

TEST_F(PersonalPage, ATallRowIsScrolledFurtherSoThatTheGuideStaysAboveTheCreateButton)
{
    const QString uk = logIn();
    const QString tall = addVideo(uk, 3, R"(["海边","日落"])");
    addVideo(uk);
    cloud()->run("UPDATE cloud_videos SET description = ? WHERE video_id = ?",
                 {std::string("傍晚的海边，风很大"), tall.toLongLong()});
    PersonalPageViewController& page = show(uk);
    WAIT_UNTIL(rows(page) == 2);
    driver.settle();
    const ui::Rect rect = rowRect(page, tall);
    const double limit = 568 - 77;
    const double below = rect.height() + 64 - 13 - limit; // how far the row's lower part would reach past the limit
    ASSERT_GT(below, 0);

    page.setContentOffsetWith(entry(page, tall), false, true);
    EXPECT_EQ(offset(page), rect.y() - 64 + below);
    GuideBubbleView* guide = page.guideBubbleView();
    ASSERT_NE(guide, nullptr);
    EXPECT_TRUE(guide->isShowing());
    EXPECT_EQ(guide->textLabel()->text(), localizedString(QStringLiteral("PersonalPage_Share_Guide")));
    EXPECT_EQ(guide->frame().maxY(), limit - 30); // the arrow's tip
    EXPECT_EQ(guide->frame().midX(), 160);
    driver.settle();
    driver.screenshot(QStringLiteral("personal-share-guide"));
}

// Held by the main screen, whose round create button floats over the lowest 77 points, the own page's list
// scrolled to its end shows "没有更多了" wholly above that button.
TEST_F(PersonalPage, HeldByTheMainScreenItsListEndScrollsOutFromUnderTheCreateButton)
{
    const QString uk = logIn();
    for (int i = 0; i < 3; ++i) {
        addVideo(uk);
    }
    auto holder = std::make_unique<ui::ViewController>();
    auto* page = static_cast<PersonalPageViewController*>(
        holder->addChildViewController(std::make_unique<PersonalPageViewController>()));
    navigation = std::make_unique<ui::NavigationController>(std::move(holder));
    driver.window().setRootViewController(navigation.get());
    ui::View* shown = page->view();
    shown->setFrame(navigation->rootViewController()->view()->bounds());
    navigation->rootViewController()->view()->addSubview(*shown);
    driver.settle();
    WAIT_UNTIL(rows(*page) == 3);

    ui::ListView* list = page->tableView();
    const auto scrollToEnd = [&] {
        driver.settle();
        list->setContentOffset({0, list->contentSize().height - list->bounds().height()}, false);
        driver.settle();
    };
    scrollToEnd(); // the list end appears once the list is scrolled
    scrollToEnd();
    NoMoreView* end = page->noMoreFootView();
    ASSERT_NE(end, nullptr);
    const ui::View* label = driver.findByText(QStringLiteral("没有更多了"));
    ASSERT_NE(label, nullptr);
    const double createButtonTop = 568 - 62 - 15;
    EXPECT_LE(label->convertRect(label->bounds(), nullptr).maxY(), createButtonTop);
    driver.screenshot(QStringLiteral("personal-list-end"));
}

TEST_F(PersonalPage, APublishedVideoIsShownWithTheShareGuideOnce)
{
    const QString uk = logIn();
    for (int i = 0; i < 3; ++i) {
        addVideo(uk);
    }
    const QString first = addVideo(uk, 2);
    const QString second = addVideo(uk, 2);
    PersonalPageViewController& page = show(uk);
    WAIT_UNTIL(rows(page) == 5);
    const std::size_t lists = journal().count("/reelix/list");

    // What the publish screen does once the service took the video.
    auto publish = [&](const QString& id) {
        cloud()->run("UPDATE cloud_videos SET status = 3 WHERE video_id = ?", {id.toLongLong()});
        auto video = entry(page, id);
        video->videoStatus = VideoStatus::Published;
        platform::NotificationCenter::defaultCenter().post(QString::fromLatin1(ZQVideoDidPublishNotification),
                                                           QVariant::fromValue(video));
    };
    publish(first);
    WAIT_UNTIL(page.guideBubbleView() != nullptr);
    EXPECT_EQ(journal().count("/reelix/list"), lists + 1);
    EXPECT_TRUE(page.guideBubbleView()->isShowing());
    EXPECT_TRUE(ZQSettings::isShareGuideShowed());
    EXPECT_EQ(entry(page, first)->videoStatus, VideoStatus::Published);
    EXPECT_EQ(offset(page), rowRect(page, first).y() - 64);

    GuideBubbleView* guide = page.guideBubbleView();
    publish(second);
    WAIT_UNTIL(journal().count("/reelix/list") == lists + 2);
    WAIT_UNTIL((driver.settle(), offset(page) == rowRect(page, second).y() - 64));
    EXPECT_EQ(page.guideBubbleView(), guide) << "the guide shows once per user";
}

TEST_F(PersonalPage, ANewTaskComesFirstAndFollowsItsStatusUnderTheServicesId)
{
    const QString uk = logIn();
    addVideo(uk);
    PersonalPageViewController& page = show(uk);
    WAIT_UNTIL(rows(page) == 1);
    EXPECT_EQ(page.personalHeaderView()->videoCountLabel()->text(), QStringLiteral("1 个视频"));
    auto& manage = VideoCreateManage::sharedVideoCreateManage();

    auto failing = newTask();
    auto making = newTask();
    manage.createVideo(failing);
    manage.createVideo(making);
    WAIT_UNTIL(rows(page) == 3);
    EXPECT_EQ(page.dataSource()->dataArray[0], making);
    EXPECT_EQ(page.dataSource()->dataArray[1], failing);
    EXPECT_EQ(page.personalHeaderView()->videoCountLabel()->text(), QStringLiteral("3 个视频"));
    EXPECT_EQ(page.tableView()->rectForRow({0, 0})->height(), 232);
    EXPECT_EQ(offset(page), page.tableView()->rectForRow({0, 0})->y() - 64);

    // Once the service has them they carry its ids; the rows follow.
    WAIT_UNTIL(!failing->videoID.startsWith(QLatin1String("local_")) &&
               !making->videoID.startsWith(QLatin1String("local_")));
    WAIT_UNTIL(failing->videoStatus == VideoStatus::Producing && making->videoStatus == VideoStatus::Producing);
    EXPECT_EQ(page.indexOfWithVideoId(making->videoID), 0);
    EXPECT_EQ(page.indexOfWithVideoId(failing->videoID), 1);

    // Started again, a listed task is only scrolled to.
    page.tableView()->setContentOffset({0, 300}, false);
    platform::NotificationCenter::defaultCenter().post(QString::fromLatin1(ZQVideoCreateStartNotification),
                                                       QVariant::fromValue(failing));
    EXPECT_EQ(rows(page), 3u);
    EXPECT_EQ(page.personalHeaderView()->videoCountLabel()->text(), QStringLiteral("3 个视频"));
    EXPECT_EQ(offset(page), rowRect(page, failing->videoID).y() - 64);

    // The poll posts its own objects: one video failed on the service and goes, the other is produced.
    devservice::cloud::waitForRenders(world.service.service());
    cloud()->run("UPDATE cloud_videos SET status = 4 WHERE video_id = ?", {failing->videoID.toLongLong()});
    const QString failedId = failing->videoID;
    const QString producedId = making->videoID;
    manage.startQueryNotPublishVideo();
    WAIT_UNTIL(rows(page) == 2);
    EXPECT_EQ(page.indexOfWithVideoId(failedId), -1);
    WAIT_UNTIL(entry(page, producedId) && entry(page, producedId)->videoStatus == VideoStatus::Produced);
    EXPECT_NE(entry(page, producedId), making);
    EXPECT_EQ(rowRect(page, producedId).height(), 372);
    driver.settle();
    EXPECT_NE(dynamic_cast<DynamicViewCell*>(page.tableView()->cellForRow({0, page.indexOfWithVideoId(producedId)})),
              nullptr);
    driver.screenshot(QStringLiteral("personal-produced"));
}

TEST_F(PersonalPage, AServiceRetryCountsOnlyWhenTheServiceTookItAndThenIsPolled)
{
    const QString uk = logIn();
    auto& manage = VideoCreateManage::sharedVideoCreateManage();
    manage.addNotification(); // as at launch
    const QString failed = addVideo(uk, 5);
    PersonalPageViewController& page = show(uk);
    WAIT_UNTIL(entry(page, failed) && entry(page, failed)->videoStatus == VideoStatus::ServiceFailedOther);
    ASSERT_FALSE(manage.isPolling());

    faults().add({.path = "/reelix/create", .text = "ok"});
    page.retryBtnActionAtIndexPath({0, page.indexOfWithVideoId(failed)});
    WAIT_UNTIL(journal().count("/reelix/create") == 1);
    testsupport::waitUntil([] { return false; }, 300ms);
    EXPECT_EQ(entry(page, failed)->videoStatus, VideoStatus::ServiceFailedOther) << "a reply that is no JSON";
    EXPECT_FALSE(manage.isPolling());

    page.retryBtnActionAtIndexPath({0, page.indexOfWithVideoId(failed)});
    WAIT_UNTIL(entry(page, failed)->videoStatus == VideoStatus::Producing);
    EXPECT_EQ(journal().count("/reelix/create"), 2u);
    EXPECT_TRUE(manage.isPolling());
    EXPECT_EQ(manage.getVideoByVideoID(failed)->videoStatus, VideoStatus::Producing);
    driver.settle();
    auto* cell =
        dynamic_cast<PersonalPageSketchCell*>(page.tableView()->cellForRow({0, page.indexOfWithVideoId(failed)}));
    ASSERT_NE(cell, nullptr);
    EXPECT_TRUE(cell->animationView()->isAnimating());
    EXPECT_TRUE(cell->retryBtn()->isHidden());
}

TEST_F(PersonalPage, ARetryOfALocalFailureUploadsAgainAndIsCreated)
{
    logIn();
    auto task = newTask();
    task->videoStatus = VideoStatus::LocalFailed;
    task->transReason = TransReason::None;
    ASSERT_TRUE(VideoCreationFileDAO::insert(task.get()));
    const QString localId = task->videoID;
    PersonalPageViewController& page = show(JXUser::userUK().value_or(QString()));
    WAIT_UNTIL(rows(page) == 1);
    ASSERT_EQ(page.dataSource()->dataArray[0]->videoID, localId);

    faults().add({.path = "/reelix/create", .delay = 1500ms}); // the row keeps its local id for a while
    page.retryBtnActionAtIndexPath({0, 0});
    const auto retried = page.dataSource()->dataArray[0];
    EXPECT_EQ(retried->videoStatus, VideoStatus::Uploading);
    // The engine keeps the task as uploading; one kept as producing under its local id would never be queued again.
    VideoCreateManage::sharedVideoCreateManage().engine().waitForBookkeeping();
    const auto stored = VideoCreationFileDAO::getVideoCreationFileModel(localId);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->videoStatus, VideoStatus::Uploading);
    WAIT_UNTIL(journal().count("/reelix/create") == 1);
    WAIT_UNTIL(retried->videoStatus == VideoStatus::Producing && !retried->videoID.startsWith(QLatin1String("local_")));
    EXPECT_EQ(page.indexOfWithVideoId(retried->videoID), 0);
}

TEST_F(PersonalPage, AnotherLoginNoticeRebuildsThePageAndStopsItsVideo)
{
    const QString uk = logIn();
    addVideo(uk, 3, "[]", 3.0);
    PersonalPageViewController& page = show(uk);
    WAIT_UNTIL(rows(page) == 1);
    WAIT_UNTIL((driver.settle(), page.tableView()->cellForRow({0, 0}) != nullptr));
    VKPVideoPlayer& player = VKPVideoPlayer::sharePlayerInstance();
    page.cellPlayActionAtIndexPath({0, 0});
    WAIT_UNTIL(player.playerState() == VKPVideoPlayer::PlayerState::Playing);

    platform::NotificationCenter::defaultCenter().post(QString::fromLatin1(ZQUserLoginInNotification));
    EXPECT_EQ(player.playerState(), VKPVideoPlayer::PlayerState::Stopped);
    EXPECT_EQ(player.container().superview(), nullptr);
    std::size_t tables = 0;
    for (ui::View* view : page.view()->subviews()) {
        tables += dynamic_cast<ui::TableView*>(view) ? 1 : 0;
    }
    EXPECT_EQ(tables, 1u);
    WAIT_UNTIL(rows(page) == 1);
}

// When the list cannot be fetched, the stored task stays listed and the header counts it.
TEST_F(PersonalPage, AFailedFirstPageLeavesTheStoredTaskCounted)
{
    const QString uk = logIn();
    faults().add({.path = "/reelix/list", .times = devservice::Fault::Always, .status = 500});
    auto produced = std::make_shared<VideoModel>();
    produced->videoID = QStringLiteral("4242");
    produced->themeID = QStringLiteral("1");
    produced->musicID = QStringLiteral("2");
    produced->videoStatus = VideoStatus::Produced;
    ASSERT_TRUE(VideoCreationFileDAO::insert(produced.get()));
    PersonalPageViewController& page = show(uk);
    WAIT_UNTIL(journal().count("/reelix/list") >= 1u);
    driver.settle();
    EXPECT_EQ(rows(page), 1u);
    EXPECT_EQ(page.personalHeaderView()->videoCountLabel()->text(), QStringLiteral("1 个视频"));
}

TEST_F(PersonalPage, ADeleteOnTheDetailsPageRemovesTheRowAndLowersTheCount)
{
    const QString uk = logIn();
    addVideo(uk);
    const QString doomed = addVideo(uk);
    PersonalPageViewController& page = show(uk);
    WAIT_UNTIL(rows(page) == 2);
    EXPECT_EQ(page.personalHeaderView()->videoCountLabel()->text(), QStringLiteral("2 个视频"));

    page.didSelectRow(*page.tableView(), {0, page.indexOfWithVideoId(doomed)});
    driver.settle();
    auto* details = dynamic_cast<VideoDetailsViewController*>(navigation->topViewController());
    ASSERT_NE(details, nullptr);
    WAIT_UNTIL((driver.settle(), details->tableView()->cellForRow({0, 0}) != nullptr));
    auto* cell = dynamic_cast<DynamicViewCell*>(details->tableView()->cellForRow({0, 0}));
    ASSERT_NE(cell, nullptr);
    details->cellForRowAtIndexPath({0, 0}, *cell->operationView(), VideoOperationType::More);
    ASSERT_TRUE(testsupport::waitUntil([] { return ui::AlertController::visibleAlerts().size() == 1; }));
    ui::AlertController::visibleAlerts().front()->choose(0);
    ASSERT_TRUE(testsupport::waitUntil([] { return ui::AlertController::visibleAlerts().size() == 1; }));
    ui::AlertController::visibleAlerts().front()->choose(1);

    WAIT_UNTIL((driver.settle(), navigation->topViewController() == &page));
    WAIT_UNTIL(rows(page) == 1);
    EXPECT_EQ(page.indexOfWithVideoId(doomed), -1);
    EXPECT_EQ(page.personalHeaderView()->videoCountLabel()->text(), QStringLiteral("1 个视频"));
    EXPECT_EQ(journal().count("/reelix/delete"), 1u);
}

TEST_F(PersonalPage, ADeleteOnTheDetailsPageAnsweredAfterALogoutLeavesTheLoggedOutPageAlone)
{
    const QString uk = logIn();
    const QString doomed = addVideo(uk);
    PersonalPageViewController& page = show(uk);
    WAIT_UNTIL(rows(page) == 1);
    page.didSelectRow(*page.tableView(), {0, 0});
    driver.settle();
    auto* details = dynamic_cast<VideoDetailsViewController*>(navigation->topViewController());
    ASSERT_NE(details, nullptr);
    WAIT_UNTIL((driver.settle(), details->tableView()->cellForRow({0, 0}) != nullptr));
    auto* cell = dynamic_cast<DynamicViewCell*>(details->tableView()->cellForRow({0, 0}));
    ASSERT_NE(cell, nullptr);
    faults().add({.path = "/reelix/delete", .delay = 300ms});
    details->cellForRowAtIndexPath({0, 0}, *cell->operationView(), VideoOperationType::More);
    ASSERT_TRUE(testsupport::waitUntil([] { return ui::AlertController::visibleAlerts().size() == 1; }));
    ui::AlertController::visibleAlerts().front()->choose(0);
    ASSERT_TRUE(testsupport::waitUntil([] { return ui::AlertController::visibleAlerts().size() == 1; }));
    ui::AlertController::visibleAlerts().front()->choose(1);
    WAIT_UNTIL(journal().count("/reelix/delete") == 1);

    // The user is put out while the delete is under way; its answer comes to a page without a list.
    JXAccountManage::sharedJXAccountManage().logout();
    ASSERT_FALSE(JXUser::isLogin());
    EXPECT_EQ(page.tableView(), nullptr);
    WAIT_UNTIL((driver.settle(), navigation->topViewController() == &page));
    EXPECT_EQ(page.tableView(), nullptr);
    EXPECT_EQ(page.personalHeaderView(), nullptr);
}

TEST_F(PersonalPage, ACancelledEditLeavesTheListedVideoAsItWas)
{
    const QString uk = logIn();
    const QString id = addVideo(uk);
    PersonalPageViewController& page = show(uk);
    WAIT_UNTIL(rows(page) == 1);
    std::shared_ptr<VideoModel> edited;
    MainViewController::parts().makeCreation = [&](const QVariant& video) {
        edited = video.value<VideoPointer>();
        return std::make_unique<ui::ViewController>();
    };
    VideoOperationMenu menu({}, {VideoOperationType::Edit});
    page.cellForRowAtIndexPath({0, 0}, menu, VideoOperationType::Edit);
    driver.settle();
    MainViewController::parts().makeCreation = nullptr;
    ASSERT_NE(edited, nullptr);
    EXPECT_EQ(edited->videoID, id);
    EXPECT_EQ(edited->createType, VideoCreateType::NewVersion);
    ASSERT_NE(navigation->presentedViewController(), nullptr);
    navigation->dismissViewController(false);
    driver.settle();
    EXPECT_EQ(entry(page, id)->createType, VideoCreateType::NewVideo) << "the listed video stayed marked as an edit";
}

TEST_F(PersonalPage, APublishDuringALoadMoreEndsItsSpinnerAndTheListPagesOnAfterwards)
{
    const QString uk = logIn();
    for (int i = 0; i < 31; ++i) {
        addVideo(uk);
    }
    const QString produced = addVideo(uk, 2);
    PersonalPageViewController& page = show(uk);
    WAIT_UNTIL(rows(page) == 30);
    ASSERT_TRUE(page.shouldLoadMore());

    faults().add({.path = "/reelix/list", .delay = 1500ms});
    page.loadMoreData();
    ASSERT_TRUE(page.moreReloading());
    WAIT_UNTIL(journal().count("/reelix/list") == 2);
    cloud()->run("UPDATE cloud_videos SET status = 3 WHERE video_id = ?", {produced.toLongLong()});
    auto video = entry(page, produced);
    ASSERT_NE(video, nullptr);
    video->videoStatus = VideoStatus::Published;
    platform::NotificationCenter::defaultCenter().post(QString::fromLatin1(ZQVideoDidPublishNotification),
                                                       QVariant::fromValue(video));
    EXPECT_FALSE(page.moreReloading());
    WAIT_UNTIL(journal().count("/reelix/list") == 3);
    WAIT_UNTIL(page.guideBubbleView() != nullptr);
    testsupport::waitUntil([] { return false; }, 1500ms); // the load-more's late answer comes and goes
    EXPECT_EQ(rows(page), 30u);

    page.loadMoreData();
    WAIT_UNTIL(rows(page) == 32);
    EXPECT_EQ(field(journal().entries("/reelix/list").back(), "start"), "30");
}

} // namespace
