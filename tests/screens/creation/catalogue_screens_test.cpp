// The theme step and its music picker against the local service's catalogues: the default choice, picking,
// the draft, the empty view with its retry, and the music of a theme (sections, preview, confirm and cancel).
#include "creation_fixture.h"

#include "screens/creation/music_picker_view_controller.h"
#include "screens/creation/preview_players.h"
#include "screens/creation/theme_picker_view_controller.h"

#include "core/creation/catalogue_manage.h"
#include "core/creation/video_create_manage.h"
#include "core/creation/video_model_additions.h"
#include "core/data/theme_list_dao.h"
#include "core/data/theme_model.h"
#include "core/data/video_creation_file_model.h"
#include "core/transfer/cache_manager.h"
#include "core/util/localized_string.h"

#include "devservice/core/faults.h"
#include "devservice/player/player_media.h"
#include "platform/device/application.h"
#include "platform/media/media_input.h"
#include "platform/runtime/notification_center.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/navigation_item.h"
#include "platform/ui/video_view.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

namespace {

constexpr const char* ConfigPath = "/api/cfginvoke";

class ThemeStep : public ::testing::Test, public CreationFixture {
protected:
    /// A new video with five phone photos and nothing else chosen.
    static std::shared_ptr<VideoModel> newVideo()
    {
        auto video = std::make_shared<VideoModel>();
        video->videoID = QStringLiteral("local_theme_step");
        QStringList photos;
        for (int i = 0; i < 5; ++i) {
            photos << QStringLiteral("assets-library://asset/asset.JPG?id=p%1&ext=JPG").arg(i);
        }
        video->setLocalImagesArray(photos);
        video->videoStatus = VideoStatus::DraftAtPhotos; // as the photo step left it
        return video;
    }

    ThemePickerViewController& open(std::shared_ptr<VideoModel> video, bool waitForThemes = true)
    {
        auto& navigation = show(std::make_unique<ThemePickerViewController>(std::move(video), nullptr));
        auto& screen = static_cast<ThemePickerViewController&>(*navigation.rootViewController());
        if (waitForThemes) {
            EXPECT_TRUE(testsupport::waitUntil([&] { return screen.themeList()->size() == 4; }));
        }
        driver.settle();
        return screen;
    }

    static ui::Button& produceItem(ThemePickerViewController& screen)
    {
        return *dynamic_cast<ui::Button*>(screen.navigationItem().rightItem()->customView());
    }

    ThemePickerCell& row(ThemePickerViewController& screen, int index)
    {
        screen.tableView()->scrollToRow({0, index}, ui::ScrollPosition::Middle, false);
        driver.settle();
        auto* cell = dynamic_cast<ThemePickerCell*>(screen.tableView()->cellForRow({0, index}));
        EXPECT_NE(cell, nullptr);
        return *cell;
    }

    /// Taps the first row's play button until the screen presents its player, which a tap that reaches it does at
    /// once. A screen that shows its stored themes checks the catalogue too, and its answer scrolls the list to
    /// the chosen theme: a tap during that scroll only stops it.
    ::testing::AssertionResult tapToPlay(ThemePickerViewController& screen)
    {
        for (int tries = 0; tries < 5; ++tries) {
            driver.tap(&row(screen, 0).playButton());
            driver.advance(std::chrono::milliseconds(500));
            if (screen.presentedViewController() != nullptr) {
                return ::testing::AssertionSuccess();
            }
        }
        return ::testing::AssertionFailure() << "no player after five taps of the play button";
    }

    void tapRow(ThemePickerViewController& screen, int index)
    {
        ThemePickerCell& cell = row(screen, index);
        driver.tap(driver.centerOf(&cell) - ui::Point{0, 40}); // above the music strip
        driver.settle();
    }

    /// Taps the music strip of a row and waits for the music picker with its catalogue.
    MusicPickerViewController& openMusic(ThemePickerViewController& screen, int index)
    {
        driver.tap(&row(screen, index).musicView());
        driver.advance(std::chrono::milliseconds(600)); // the picker slides up

        auto* navigation = dynamic_cast<ui::NavigationController*>(screen.presentedViewController());
        EXPECT_NE(navigation, nullptr);
        auto& picker = static_cast<MusicPickerViewController&>(*navigation->rootViewController());
        EXPECT_TRUE(
            testsupport::waitUntil([&] { return picker.recommendMusics().size() + picker.otherMusics().size() == 4; }));
        driver.settle();
        return picker;
    }

    BaseMusicCell& musicRow(MusicPickerViewController& picker, ui::IndexPath path)
    {
        picker.tableView()->scrollToRow(path, ui::ScrollPosition::Middle, false);
        driver.settle();
        auto* cell = dynamic_cast<BaseMusicCell*>(picker.tableView()->cellForRow(path));
        EXPECT_NE(cell, nullptr);
        return *cell;
    }

    void tapMusic(MusicPickerViewController& picker, ui::IndexPath path)
    {
        driver.tap(&musicRow(picker, path));
        driver.settle();
    }

    static ui::Button& barButton(ui::ViewController& screen, bool right)
    {
        auto* item = right ? screen.navigationItem().rightItem() : screen.navigationItem().leftItem();
        return *dynamic_cast<ui::Button*>(item->customView());
    }

    void closeMusic(ThemePickerViewController& screen, MusicPickerViewController& picker, bool confirm)
    {
        driver.tap(&barButton(picker, confirm));
        driver.settle();
        EXPECT_EQ(screen.presentedViewController(), nullptr);
        driver.advance(std::chrono::milliseconds(600)); // it slides away
    }
};

TEST_F(ThemeStep, TheFirstThemeIsChosenAndAPickMovesTheMarkAndStoresTheDraft)
{
    logIn();
    auto video = newVideo();
    auto& screen = open(video);
    EXPECT_EQ(video->themeID, QStringLiteral("1")); // the catalogue's first theme and its music
    EXPECT_EQ(video->musicID, QStringLiteral("1"));
    EXPECT_TRUE(produceItem(screen).isEnabled());
    EXPECT_TRUE(row(screen, 0).isPicked());
    EXPECT_FALSE(row(screen, 1).isPicked());
    EXPECT_EQ(row(screen, 1).musicView().musicLabel().text(), QStringLiteral("Blue Tide-Reelix Band"));

    tapRow(screen, 3); // "Dream" carries a one-time marker
    EXPECT_EQ(video->themeID, QStringLiteral("4"));
    EXPECT_EQ(video->musicID, QStringLiteral("4"));
    EXPECT_TRUE(row(screen, 3).isPicked());
    EXPECT_FALSE(row(screen, 0).isPicked());
    const auto draft = VideoCreateManage::sharedVideoCreateManage().getLocalDraftVideo();
    ASSERT_NE(draft, nullptr);
    EXPECT_EQ(draft->videoStatus, VideoStatus::DraftAtTheme);
    EXPECT_EQ(draft->themeID, QStringLiteral("4"));
    int storedHot = -1;
    for (const ThemeModel& theme : ThemeListDAO::getAllTheme()) {
        if (theme.themeID == QStringLiteral("4")) {
            storedHot = theme.hotType;
        }
    }
    EXPECT_EQ(storedHot, 0); // the marker went for good
}

TEST_F(ThemeStep, WithoutACatalogueTheRetryViewFetchesItAgain)
{
    world.service.faults().add({.path = ConfigPath, .status = 503});
    auto video = newVideo();
    auto& screen = open(video, false);
    WAIT_UNTIL(screen.isShowingEmptyView());
    EXPECT_TRUE(screen.themeList()->empty());
    EXPECT_FALSE(produceItem(screen).isEnabled()); // no theme, no production
    ASSERT_NE(driver.findByText(localizedString(QStringLiteral("Common_Error"))), nullptr);

    driver.tap(driver.findByText(localizedString(QStringLiteral("Common_Retry"))));
    WAIT_UNTIL(screen.themeList()->size() == 4);
    driver.settle();
    EXPECT_FALSE(screen.isShowingEmptyView());
    EXPECT_EQ(video->themeID, QStringLiteral("1"));
    EXPECT_TRUE(produceItem(screen).isEnabled());
}

TEST_F(ThemeStep, ShownAgainWithoutACatalogueItChecksAgain)
{
    world.service.faults().add({.path = ConfigPath, .status = 503});
    auto& screen = open(newVideo(), false);
    WAIT_UNTIL(screen.isShowingEmptyView());
    world.service.faults().clear();

    // A screen above it comes and goes: the theme screen shows again and asks for the catalogue once more.
    auto* navigation = screen.navigationController();
    navigation->pushViewController(std::make_unique<ui::ViewController>(), false);
    driver.settle();
    EXPECT_TRUE(screen.themeList()->empty());
    navigation->popViewController(false);
    WAIT_UNTIL(screen.themeList()->size() == 4);
    driver.settle();
    EXPECT_FALSE(screen.isShowingEmptyView());
}

TEST_F(ThemeStep, EveryMalformedCatalogueReplyOfAFirstLaunchShowsTheRetryView)
{
    const char* const bodies[] = {
        "<!DOCTYPE html><html><body><h1>502 Bad Gateway</h1></body></html>",
        R"({"errno":0,"cfg":{"reelix_theme":)",
        "",
        R"({"errno":0,"cfg":{"reelix_theme":{"ver":5,"theme_list":"broken"}}})",
    };
    for (const char* body : bodies) {
        SCOPED_TRACE(body);
        world.service.faults().clear();
        world.service.faults().add({.path = ConfigPath, .times = devservice::Fault::Always, .text = std::string(body)});
        auto& screen = open(newVideo(), false);
        WAIT_UNTIL(screen.isShowingEmptyView());
        EXPECT_TRUE(screen.themeList()->empty());
        EXPECT_NE(driver.findByText(localizedString(QStringLiteral("Common_Retry"))), nullptr);
    }
    world.service.faults().clear();
}

TEST_F(ThemeStep, AStoredNoMusicChoiceShowsOnItsRow)
{
    auto video = newVideo();
    video->themeID = QStringLiteral("2");
    video->musicID = QStringLiteral("0");
    auto& screen = open(video);
    screen.tableView()->reloadData(); // the restored choice shows once the rows are drawn again
    ThemePickerCell& cell = row(screen, 1);
    EXPECT_TRUE(cell.isPicked());
    EXPECT_EQ(cell.musicView().musicLabel().text(), localizedString(QStringLiteral("NoMusic")));
    EXPECT_EQ(cell.musicView().iconImageView().image(), ui::Image::named(QStringLiteral("imagepicker_no_music.png")));
}

TEST_F(ThemeStep, TheMusicPickerSortsByTheThemeAndPlaysItsMusic)
{
    auto video = newVideo();
    auto& screen = open(video);
    auto& picker = openMusic(screen, 0); // theme 1 recommends music 1 and 2
    ASSERT_EQ(picker.recommendMusics().size(), 2u);
    EXPECT_EQ(picker.recommendMusics()[0]->musicID, QStringLiteral("1"));
    EXPECT_EQ(picker.recommendMusics()[1]->musicID, QStringLiteral("2"));
    ASSERT_EQ(picker.otherMusics().size(), 2u);
    EXPECT_EQ(picker.otherMusics()[0]->musicID, QStringLiteral("3"));
    EXPECT_NE(driver.findByText(QStringLiteral("推荐音乐")), nullptr);
    EXPECT_NE(driver.findByText(QStringLiteral("其他音乐")), nullptr);
    // The theme's own music is marked and heard at once; the no-music row only colours its text.
    const ui::Color accent = ui::Color::hex(QStringLiteral("#ac83ed"));
    EXPECT_TRUE(musicRow(picker, {1, 0}).isPicked());
    EXPECT_NE(musicRow(picker, {0, 0}).textLabel()->textColor(), accent);
    ASSERT_NE(picker.audioPlayer(), nullptr);
    EXPECT_TRUE(picker.audioPlayer()->isStreaming() || picker.audioPlayer()->isPlayingFile());

    tapMusic(picker, {0, 0}); // no music: the sound stops
    EXPECT_EQ(picker.pickedMusic().musicID, QStringLiteral("0"));
    EXPECT_EQ(musicRow(picker, {0, 0}).textLabel()->textColor(), accent);
    EXPECT_FALSE(musicRow(picker, {1, 0}).isPicked());
    EXPECT_FALSE(picker.audioPlayer()->isStreaming() || picker.audioPlayer()->isPlayingFile());

    tapMusic(picker, {2, 1});
    EXPECT_EQ(picker.pickedMusic().musicID, QStringLiteral("4"));
    EXPECT_TRUE(picker.audioPlayer()->isStreaming() || picker.audioPlayer()->isPlayingFile());
    platform::NotificationCenter::defaultCenter().post(
        QString::fromLatin1(platform::kApplicationDidEnterBackgroundNotification));
    EXPECT_FALSE(picker.audioPlayer()->isStreaming() || picker.audioPlayer()->isPlayingFile());

    closeMusic(screen, picker, false); // cancel: nothing changes
    EXPECT_EQ(video->musicID, QStringLiteral("1"));
    EXPECT_EQ((*screen.themeList())[0]->musicID, QStringLiteral("1"));
}

TEST_F(ThemeStep, ConfirmedMusicMakesItsThemeThePickedOneAndStoresTheDraft)
{
    logIn();
    auto video = newVideo();
    auto& screen = open(video);
    auto& picker = openMusic(screen, 2); // "Memory", not the picked theme
    tapMusic(picker, {2, 0});
    const QString chosen = picker.pickedMusic().musicID;
    closeMusic(screen, picker, true);
    EXPECT_EQ(video->themeID, QStringLiteral("3"));
    EXPECT_EQ(video->musicID, chosen);
    ThemePickerCell& cell = row(screen, 2);
    EXPECT_TRUE(cell.isPicked());
    EXPECT_EQ(cell.themeModel()->musicID, chosen);
    EXPECT_TRUE(cell.musicView().musicLabel().text().startsWith(cell.themeModel()->musicName));
    const auto draft = VideoCreateManage::sharedVideoCreateManage().getLocalDraftVideo();
    ASSERT_NE(draft, nullptr);
    EXPECT_EQ(draft->musicID, chosen);
}

TEST_F(ThemeStep, AnEditIsProducedOnlyOnceItsMusicChangedAndStoresNoDraft)
{
    logIn();
    auto produced = newVideo();
    produced->videoID = QStringLiteral("4711");
    produced->themeID = QStringLiteral("2");
    produced->musicID = QStringLiteral("2");
    produced->videoStatus = VideoStatus::Produced;
    auto edit = std::make_shared<EditableVideoModel>(*produced);
    edit->createType = VideoCreateType::NewVersion;
    edit->allowsImageEditing = true;
    edit->originalModel = edit->copyVideo();
    auto& screen = open(edit);
    EXPECT_TRUE(row(screen, 1).isPicked());
    EXPECT_FALSE(produceItem(screen).isEnabled());

    auto& picker = openMusic(screen, 1);
    tapMusic(picker, {2, 0});
    closeMusic(screen, picker, true);
    EXPECT_NE(edit->musicID, QStringLiteral("2"));
    EXPECT_TRUE(produceItem(screen).isEnabled());
    EXPECT_EQ(VideoCreateManage::sharedVideoCreateManage().getLocalDraftVideo(), nullptr);

    auto& again = openMusic(screen, 1);
    tapMusic(again, {1, 0}); // the video's own music again: nothing changed
    closeMusic(screen, again, true);
    EXPECT_EQ(edit->musicID, QStringLiteral("2"));
    EXPECT_FALSE(produceItem(screen).isEnabled());
}

} // namespace

namespace {

// A theme preview that cannot be played (here its address answers 404) says so over its picture, as the feed
// player does, instead of staying black at "0:00 / 0:00".
TEST_F(ThemeStep, APreviewThatCannotPlaySaysSo)
{
    ThemePlayer player(world.service.url(QStringLiteral("/theme/missing-preview.mp4")));
    auto movie = player.makeMovieController();
    ASSERT_TRUE(movie);
    show(std::move(movie));
    WAIT_UNTIL(driver.findByText(localizedString(QStringLiteral("Player_Error_Retry"))) != nullptr);
}

/// Leaves `content` in the preview cache as the copy of `url`; its path.
QString leaveInCache(const QString& url, const QByteArray& content)
{
    const QString path = *CacheManager::localUrlCachePath(url);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    return path;
}

/// The preview's request path on the local service.
std::string servicePath(const QString& url)
{
    return QUrl(url).path().toStdString();
}

bool holdsTheClip(const QString& path)
{
    return QFileInfo(path).size() > 0 && platform::media::checkClipFile(path).ok();
}

/// From now on the service answers the preview `url` with a short clip, sound and pictures.
void serveAClip(testsupport::AppWorld& world, const QString& url)
{
    const QString made = world.data.path() + QStringLiteral("/served.mp4");
    ASSERT_EQ(devservice::encodeClip(made.toStdString(), {.seconds = 2.0}), "");
    QFile file(made);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    world.service.faults().add(
        {.path = servicePath(url), .times = devservice::Fault::Always, .text = file.readAll().toStdString()});
}

constexpr const char* PlaylistText = "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2,\nsegment0.ts\n#EXT-X-ENDLIST\n";

// A damaged copy in the cache is not kept for ever: a copy that is no media fails at once, is removed and is
// not streamed instead; an empty one is no copy. Either way the next preview fetches the clip and keeps it whole.
TEST_F(ThemeStep, ADamagedCachedPreviewIsFetchedAgainByTheNextPreview)
{
    for (const QByteArray& damaged : {QByteArray(PlaylistText), QByteArray()}) {
        SCOPED_TRACE(damaged.isEmpty() ? "an empty file" : "a playlist text");
        auto& screen = open(newVideo());
        const QString url = (*screen.themeList())[0]->videoUrl;
        const QString path = leaveInCache(url, damaged);
        serveAClip(world, url);
        world.service.journal().clear();

        ASSERT_TRUE(tapToPlay(screen));
        if (!damaged.isEmpty()) {
            WAIT_UNTIL(driver.findByText(localizedString(QStringLiteral("Player_Error_Retry"))) != nullptr);
            EXPECT_FALSE(QFileInfo::exists(path));
            EXPECT_EQ(world.service.journal().count(servicePath(url)), 0u);
            screen.dismissViewController(false);
            driver.settle();
            ASSERT_TRUE(tapToPlay(screen));
        }
        WAIT_UNTIL(holdsTheClip(path) && CacheManager::sharedCacheManager().queuedDownloadCount() == 0);
        EXPECT_EQ(driver.findByText(localizedString(QStringLiteral("Player_Error_Retry"))), nullptr);
        screen.dismissViewController(false);
        driver.settle();
        QFile::remove(path);
    }
}

// Likewise for music: a cached copy that is no media plays nothing, goes, and the next tap streams and fetches it.
TEST_F(ThemeStep, ADamagedCachedMusicPreviewPlaysNothingAndIsFetchedAgainByTheNextTap)
{
    auto& screen = open(newVideo());
    auto& picker = openMusic(screen, 0);
    const QString url = picker.otherMusics()[1]->url;
    const QString path = leaveInCache(url, PlaylistText);
    serveAClip(world, url);
    world.service.journal().clear();

    tapMusic(picker, {2, 1});
    WAIT_UNTIL(!QFileInfo::exists(path));
    driver.settle();
    EXPECT_FALSE(picker.audioPlayer()->isPlayingFile() || picker.audioPlayer()->isStreaming());
    EXPECT_EQ(world.service.journal().count(servicePath(url)), 0u);

    tapMusic(picker, {0, 0});
    tapMusic(picker, {2, 1});
    EXPECT_TRUE(picker.audioPlayer()->isStreaming());
    WAIT_UNTIL(holdsTheClip(path) && CacheManager::sharedCacheManager().queuedDownloadCount() == 0);
}

} // namespace
