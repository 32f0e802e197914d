#include "creation_fixture.h"

#include "screens/creation/grid_asset_cell.h"
#include "screens/creation/image_picked_view_controller.h"
#include "screens/creation/image_picker_manage.h"
#include "screens/creation/image_picker_view_controller.h"
#include "screens/creation/image_segmented_control.h"
#include "screens/creation/jx_vista_photo_browser.h"
#include "screens/creation/local_photo_sort.h"
#include "screens/creation/local_photo_view_controller.h"
#include "screens/creation/theme_picker_view_controller.h"

#include "core/creation/creation_notifications.h"
#include "core/creation/image_picked_model.h"
#include "core/creation/video_model_additions.h"
#include "core/data/video_creation_file_model.h"
#include "core/transfer/assets_library_manage.h"
#include "core/util/localized_string.h"

#include "platform/device/application.h"
#include "platform/device/photo_library.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/notification_center.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/table_view.h"
#include "support/wait.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

QDateTime daysAgo(int days, int hour = 12)
{
    const QDate day =
        QDateTime::fromSecsSinceEpoch(
            std::chrono::duration_cast<std::chrono::seconds>(platform::clock().wallNow().time_since_epoch()).count())
            .date()
            .addDays(-days);
    return QDateTime(day, QTime(hour, 0));
}

std::shared_ptr<GridAsset> photoAt(const QDateTime& taken, const QString& name)
{
    platform::Asset asset;
    asset.url = QStringLiteral("assets-library://asset/asset.JPG?id=%1&ext=JPG").arg(name);
    asset.date = taken;
    return GridAsset::initWithAsset(asset);
}

TEST(AlbumGrouping, TodayYesterdayAndWeeksNewestFirst)
{
    const QDate lastWeek = daysAgo(7).date().addDays(1 - daysAgo(7).date().dayOfWeek()); // its Monday
    GridAssets photos{photoAt(daysAgo(0, 9), "t"), photoAt(daysAgo(1, 9), "y"),
                      photoAt(QDateTime(lastWeek.addDays(3), QTime(12, 0)), "w3"),
                      photoAt(QDateTime(lastWeek.addDays(2), QTime(12, 0)), "w2"),
                      photoAt(QDateTime(lastWeek.addDays(1), QTime(12, 0)), "w1")};
    // Days 1 to 3 of last week share a week whatever weekday the locale starts on.
    auto groups = LocalPhotoSort::resortAssetWithPhotos(photos);
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].size(), 1u);
    EXPECT_EQ(groups[1].size(), 1u);
    EXPECT_EQ(groups[2].size(), 3u);
    EXPECT_EQ(photos.size(), 3u); // today and yesterday were taken out
    EXPECT_TRUE(LocalPhotoDataSource::titleForGroup(groups[2]).contains(QStringLiteral(" - ")));
    EXPECT_FALSE(LocalPhotoDataSource::titleForGroup(GridAssets{groups[2][0]}).contains(QStringLiteral(" - ")));
}

TEST(AlbumGrouping, TheLastDaysOfDecemberJoinTheirOwnWeek)
{
    // 30 December 2025 and 2 January 2026 lie in one week; 2 January 2025 lies in the first week of 2025, which
    // shares its week number and its calendar year with 30 December 2025 but is a year away.
    GridAssets photos{photoAt(QDateTime(QDate(2026, 1, 2), QTime(12, 0)), "a"),
                      photoAt(QDateTime(QDate(2025, 12, 30), QTime(12, 0)), "b"),
                      photoAt(QDateTime(QDate(2025, 1, 2), QTime(12, 0)), "c")};
    auto groups = LocalPhotoSort::resortAssetWithPhotos(photos);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].size(), 2u);
    EXPECT_EQ(groups[1].size(), 1u);
}

TEST(ImagePickerLimit, OnlyANumberInATextChangesIt)
{
    struct Case {
        QVariant value;
        int limit;
    };
    for (const Case& c : {Case{QStringLiteral("30"), 30}, Case{QStringLiteral(""), 20},
                          Case{QStringLiteral("many"), 20}, Case{30, 20}, Case{QVariant(), 20}}) {
        SCOPED_TRACE(c.value.toString().toStdString());
        EXPECT_EQ(ImagePickerManage::limitFromValue(c.value), c.limit);
    }
}

class PhotoStep : public ::testing::Test, public CreationFixture {
protected:
    /// Shows the flow on an album of `count` photos, newest first named p0, p1, …
    ImagePickerViewController& open(int count)
    {
        for (int i = 0; i < count; ++i) {
            addPhoto(QStringLiteral("p%1").arg(i), daysAgo(10).addSecs(-60 * i));
        }
        auto& navigation = show(std::make_unique<VideoProduceViewController>());
        auto& step = static_cast<ImagePickerViewController&>(*navigation.rootViewController());
        EXPECT_TRUE(
            testsupport::waitUntil([&] { return !step.localPhotoController().photos().empty() || count == 0; }));
        driver.settle();
        return step;
    }

    void pick(ImagePickerViewController& step, int index)
    {
        platform::NotificationCenter::defaultCenter().post(
            QString::fromLatin1(ZQImagePickedNotification),
            QVariant::fromValue(step.localPhotoController().photos().at(std::size_t(index))));
        driver.settle();
    }
};

TEST_F(PhotoStep, TilesPickThroughTheirCornerAndTheStripShowsTheNewestFirst)
{
    auto& step = open(8);
    auto& table = *step.localPhotoController().tableView();
    auto* row = dynamic_cast<GridAssetCell*>(table.cellForRow({0, 0}));
    ASSERT_NE(row, nullptr);
    ASSERT_EQ(row->containViews().size(), 4u);
    WAIT_UNTIL(!row->containViews()[0]->imageView().image().isNull()); // decoded off the main thread

    auto* tile = row->containViews()[0];
    const ui::Point corner = tile->convertPoint({tile->bounds().width() - 5, 5}, nullptr);
    driver.tap(corner);
    driver.settle();
    EXPECT_EQ(step.videoModel()->localImagesArray().size(), 1);
    pick(step, 1);
    pick(step, 2);
    const auto& strip = step.imagePickedController().pickedImages();
    ASSERT_EQ(strip.size(), 3u);
    EXPECT_TRUE(strip[0]->isEqual(*step.localPhotoController().photos()[2]));
    EXPECT_TRUE(strip[2]->isEqual(*step.localPhotoController().photos()[0]));
    EXPECT_EQ(step.imagePickedController().toolBar().pickedLabel().text(), QStringLiteral("3"));
    // The marks follow the model.
    auto* again = dynamic_cast<GridAssetCell*>(table.cellForRow({0, 0}));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->containViews()[0]->markView().image(), ui::Image::named(QStringLiteral("Overlay")));
    EXPECT_EQ(again->containViews()[3]->markView().image(), ui::Image::named(QStringLiteral("Overlay_Empty")));

    pick(step, 1); // a second tap unpicks
    EXPECT_EQ(step.imagePickedController().pickedImages().size(), 2u);
    EXPECT_EQ(step.videoModel()->localImagesArray().size(), 2);
}

TEST_F(PhotoStep, TheCountsAreCheckedAtTheNextStepAndAtEachPick)
{
    auto& step = open(21);
    for (int i = 0; i < 4; ++i) {
        pick(step, i);
    }
    step.nextStep();
    EXPECT_TRUE(alertMessage().contains(QStringLiteral("5")));
    closeAlerts();
    EXPECT_EQ(step.navigationController()->viewControllers().size(), 1u);

    for (int i = 4; i < 20; ++i) {
        pick(step, i);
    }
    EXPECT_TRUE(alertMessage().isEmpty());
    pick(step, 20);
    EXPECT_TRUE(alertMessage().contains(QStringLiteral("20")));
    closeAlerts();
    EXPECT_EQ(VideoModelAdditions::imagePickedCount(*step.videoModel()), 20u);
    EXPECT_EQ(step.imagePickedController().pickedImages().size(), 20u); // the refused pick is not in the strip

    pick(step, 0); // unpicking works at the limit
    EXPECT_EQ(VideoModelAdditions::imagePickedCount(*step.videoModel()), 19u);
}

TEST_F(PhotoStep, BackFromTheThemeScreenAndOnAgainShowsTheSameOneWhereItWas)
{
    auto& step = open(5);
    for (int i = 0; i < 5; ++i) {
        pick(step, i);
    }
    auto* navigation = step.navigationController();
    step.nextStep();
    driver.advance(600ms);
    auto* theme = dynamic_cast<ThemePickerViewController*>(navigation->topViewController());
    ASSERT_NE(theme, nullptr);
    WAIT_UNTIL(theme->themeList()->size() == 4);
    driver.advance(600ms); // the chosen row has scrolled into view
    theme->tableView()->setContentOffset({0, 40});
    driver.settle();

    navigation->popViewController(true);
    driver.advance(600ms);
    EXPECT_EQ(navigation->topViewController(), &step);
    ASSERT_EQ(step.themePickerController(), theme); // kept, not destroyed

    step.nextStep();
    driver.advance(600ms);
    EXPECT_EQ(navigation->topViewController(), theme);
    EXPECT_EQ(navigation->viewControllers().size(), 2u);
    EXPECT_EQ(theme->tableView()->contentOffset().y, 40);
}

TEST_F(PhotoStep, ADraftReopenedAtTheThemeStepGoesBackAndOnToTheThemeScreenItOpenedWith)
{
    auto& picking = open(5);
    for (int i = 0; i < 5; ++i) {
        pick(picking, i);
    }
    auto draft = std::make_shared<VideoModel>();
    draft->setLocalImagesArray(picking.videoModel()->localImagesArray());
    draft->videoStatus = VideoStatus::DraftAtTheme;
    auto& navigation = show(std::make_unique<VideoProduceViewController>(draft));
    driver.settle();
    ASSERT_EQ(navigation.viewControllers().size(), 2u);
    auto& step = static_cast<ImagePickerViewController&>(*navigation.rootViewController());
    auto* theme = dynamic_cast<ThemePickerViewController*>(navigation.topViewController());
    ASSERT_NE(theme, nullptr);
    EXPECT_EQ(step.themePickerController(), theme);

    navigation.popViewController(true);
    driver.advance(600ms);
    ASSERT_EQ(step.themePickerController(), theme);
    step.nextStep();
    driver.advance(600ms);
    EXPECT_TRUE(alertMessage().isEmpty());
    EXPECT_EQ(navigation.topViewController(), theme);
}

TEST_F(PhotoStep, ADeletedPickedPhotoStopsTheNextStep)
{
    auto& step = open(6);
    for (int i = 0; i < 5; ++i) {
        pick(step, i);
    }
    // The photo goes from the album; the strip learns it when it looks its photos up again.
    QFile::remove(album.file(QStringLiteral("p0.jpg")));
    platform::NotificationCenter::defaultCenter().post(QString::fromLatin1(platform::kPhotoLibraryChangedNotification));
    platform::NotificationCenter::defaultCenter().post(
        QString::fromLatin1(platform::kApplicationWillEnterForegroundNotification));
    WAIT_UNTIL(!step.imagePickedController().hasImageDeleted());
    step.nextStep();
    EXPECT_FALSE(alertMessage().isEmpty());
    EXPECT_FALSE(alertMessage().contains(QStringLiteral("5")));
    closeAlerts();
    EXPECT_EQ(step.navigationController()->viewControllers().size(), 1u);
}

/// The photo step on a clock that moves only when the test moves it, for what must happen within one animation.
struct HeldClock {
    platform::ManualClock clock;
};
class PhotoStepOnAHeldClock : public HeldClock, public PhotoStep {
protected:
    PhotoStepOnAHeldClock() { driver.useClock(&clock); }
};

TEST_F(PhotoStepOnAHeldClock, ATapOnTheOtherSegmentDuringASwitchChangesNothing)
{
    auto& step = open(1);
    auto& control = step.segmentedControl();
    driver.tap(control.buttons()[1]);
    ASSERT_TRUE(step.isTransitioning());
    driver.tap(control.buttons()[0]); // while the first switch runs
    driver.advance(std::chrono::milliseconds(500));
    EXPECT_FALSE(step.isTransitioning());
    EXPECT_TRUE(step.isShowingCloudTab());
    EXPECT_EQ(control.selectedIndex(), 1);
    driver.tap(control.buttons()[1]); // the selected one: nothing
    driver.settle();
    EXPECT_FALSE(step.isTransitioning());
    EXPECT_TRUE(step.isShowingCloudTab());
}

TEST_F(PhotoStep, TheStripExpandsOnlyWithMoreThanOneRow)
{
    auto& step = open(7);
    auto& strip = step.imagePickedController();
    for (int i = 0; i < 5; ++i) {
        pick(step, i);
    }
    strip.setExpanded(true);
    EXPECT_FALSE(strip.isExpanded());
    pick(step, 5);
    strip.setExpanded(true);
    EXPECT_TRUE(strip.isExpanded());
    driver.advance(400ms);
    EXPECT_NE(strip.maskView(), nullptr);

    for (int i = 0; i < 6; ++i) {
        pick(step, i);
    }
    driver.advance(400ms);
    EXPECT_TRUE(strip.pickedImages().empty());
    EXPECT_FALSE(strip.isExpanded());
    EXPECT_FALSE(strip.isEditing());
    EXPECT_GE(strip.view()->frame().y(), step.view()->bounds().height() - 1); // slid out
}

TEST_F(PhotoStep, TheBrowserMarkFollowsTheModelAtTheLimit)
{
    auto& step = open(3);
    auto& local = step.localPhotoController();
    auto browser = std::make_unique<JXVistaPhotoBrowser>(
        local.photos(), 1, [&](JXVistaPhotoBrowser& shown, const ImagePickedModel& photo) {
            shown.setImagePicked(VideoModelAdditions::imageIsPicked(*step.videoModel(), photo));
        });
    auto* raw = browser.get();
    step.navigationController()->pushViewController(std::move(browser), false);
    driver.settle();
    ASSERT_NE(raw->pickButton(), nullptr);
    EXPECT_FALSE(raw->isImagePickedShown());
    driver.tap(raw->pickButton());
    driver.settle();
    EXPECT_TRUE(raw->isImagePickedShown());
    EXPECT_EQ(step.videoModel()->localImagesArray().size(), 1);
    driver.tap(raw->pickButton());
    driver.settle();
    EXPECT_FALSE(raw->isImagePickedShown());

    // With the model full, the pick is refused and the mark stays empty.
    for (int i = 0; i < ImagePickerManage::sharedImagePickerManage().imagePickedLimit(); ++i) {
        VideoModelAdditions::pickedImage(*step.videoModel(), *ImagePickedModel::initWithAsset(GridAsset::initWithUrl(
                                                                 QStringLiteral("elsewhere-%1").arg(i))));
    }
    const auto full = step.videoModel()->localImagesArray().size();
    driver.tap(raw->pickButton());
    driver.settle();
    EXPECT_FALSE(raw->isImagePickedShown());
    EXPECT_EQ(raw->pickButton()->image(ui::StateNormal), ui::Image::named(QStringLiteral("Overlay_Empty")));
    EXPECT_EQ(step.videoModel()->localImagesArray().size(), full);
    EXPECT_EQ(alertMessage(), localizedString(QStringLiteral("VideoProduce_Maximum_ImagePicked"))
                                  .arg(ImagePickerManage::sharedImagePickerManage().imagePickedLimit()));
    closeAlerts();
}

TEST_F(PhotoStep, TheStripsBrowserKeepsItsPagesWhileItsPhotoIsUnpickedAndPickedAgain)
{
    auto& step = open(3);
    pick(step, 0);
    pick(step, 1);
    auto& strip = step.imagePickedController();
    ASSERT_EQ(strip.pickedImages().size(), 2u);
    const auto older = strip.pickedImages()[1]; // the first pick, now second in the strip
    platform::NotificationCenter::defaultCenter().post(QString::fromLatin1(ZQImagePickedBrowseNotification),
                                                       QVariant::fromValue(older));
    driver.settle();
    auto* browser = dynamic_cast<JXVistaPhotoBrowser*>(step.navigationController()->topViewController());
    ASSERT_NE(browser, nullptr);
    ASSERT_TRUE(browser->currentPhoto() && browser->currentPhoto()->isEqual(*older));
    EXPECT_TRUE(browser->isImagePickedShown());

    driver.tap(browser->pickButton());
    driver.settle();
    EXPECT_FALSE(browser->isImagePickedShown());
    EXPECT_EQ(strip.pickedImages().size(), 1u);
    EXPECT_EQ(browser->photos().size(), 2u);
    EXPECT_TRUE(browser->currentPhoto()->isEqual(*older));

    driver.tap(browser->pickButton());
    driver.settle();
    EXPECT_TRUE(browser->isImagePickedShown());
    ASSERT_EQ(strip.pickedImages().size(), 2u);
    EXPECT_TRUE(strip.pickedImages()[0]->isEqual(*older)); // back at the front
    EXPECT_EQ(step.videoModel()->localImagesArray().size(), 2);
}

TEST_F(PhotoStep, APhotoAddedWhileTheTabIsScrolledKeepsItsPlaceAndItsRows)
{
    constexpr std::size_t count = 150; // more than the index's first step holds
    auto& tab = open(int(count)).localPhotoController();
    WAIT_UNTIL(tab.photos().size() == count);
    driver.settle();
    auto& table = *tab.tableView();
    const double end = table.contentSize().height - table.bounds().height();
    ASSERT_GT(end, 0);
    table.setContentOffset({0, end});
    struct Shown {
        std::size_t photos;
        double offset;
    };
    std::vector<Shown> shown;
    tab.onLoaded = [&](bool) { shown.push_back({tab.photos().size(), table.contentOffset().y}); };

    addPhoto(QStringLiteral("new"), daysAgo(10).addSecs(60)); // one more tile in the last row: no row more
    WAIT_UNTIL(!shown.empty() && shown.back().photos == count + 1);
    for (const Shown& step : shown) {
        EXPECT_GE(step.photos, count) << "the rows shown never shrink to the first photos";
        EXPECT_DOUBLE_EQ(step.offset, end);
    }
    EXPECT_DOUBLE_EQ(table.contentOffset().y, end);
}

TEST_F(PhotoStep, ALongFirstReadShowsItsPhotosAsTheyComeUnderTheSpinnerAndTheNextOpenStartsFromTheIndex)
{
    constexpr int count = 600;
    for (int i = 0; i < count; ++i) {
        addPhoto(QStringLiteral("p%1").arg(i), daysAgo(10).addSecs(-60 * i));
    }
    // A library made after the photos were written hears of no change that would load the album once more.
    library = std::make_shared<platform::PhotoLibrary>(album.path());
    ALAssetsLibraryManage::useLibrary(library);
    struct Step {
        bool reading;
        std::size_t photos;
        bool complete;
    };
    auto openTab = [&](std::vector<Step>& steps) {
        auto tab = std::make_unique<LocalPhotoViewController>(std::make_shared<VideoModel>());
        auto* shown = tab.get();
        tab->onLoaded = [&steps, shown](bool complete) {
            steps.push_back({shown->isShowingReading(), shown->photos().size(), complete});
        };
        show(std::move(tab));
        WAIT_UNTIL(!steps.empty() && steps.back().complete);
    };

    std::vector<Step> first;
    openTab(first);
    ASSERT_GE(first.size(), 3u);
    for (std::size_t i = 0; i + 1 < first.size(); ++i) {
        EXPECT_TRUE(first[i].reading && !first[i].complete) << i;
        EXPECT_LT(first[i].photos, std::size_t(count)) << i;
    }
    EXPECT_GT(first[first.size() - 2].photos, 0u) << "photos show while the album is still being read";
    EXPECT_FALSE(first.back().reading);
    EXPECT_EQ(first.back().photos, std::size_t(count));

    std::vector<Step> again;
    openTab(again);
    ASSERT_EQ(again.size(), 2u);
    EXPECT_FALSE(again.front().reading || again.front().complete);
    EXPECT_EQ(again.front().photos, std::size_t(LocalPhotoViewController::FirstPhotos));
    EXPECT_EQ(again.back().photos, std::size_t(count));
    auto* shown =
        dynamic_cast<LocalPhotoViewController*>(static_cast<ui::NavigationController&>(*root).rootViewController());
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->photos().front()->gridAsset()->asset()->fileName, QStringLiteral("p0.jpg")) << "newest first";
}

TEST_F(PhotoStep, ARefusedAlbumShowsThePrivacyText)
{
    library->setAuthorization(platform::PhotoAuthorization::Denied);
    auto& step = open(0);
    WAIT_UNTIL(step.localPhotoController().isShowingNoAuthorization());
}

} // namespace
