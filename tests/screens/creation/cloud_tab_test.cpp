// The cloud tab against the local service: a logged-out user's login view, the days of the mirrored photo list
// with their headers and the focused day, further pages as the grid nears its end, and a pull that syncs.
#include "creation_fixture.h"

#include "screens/common/status_hud.h"
#include "screens/creation/cloud_image_category_data_source.h"
#include "screens/creation/cloud_time_line_view_controller.h"
#include "screens/creation/image_picked_view_controller.h"
#include "screens/creation/image_picker_view_controller.h"
#include "screens/creation/image_segmented_control.h"
#include "screens/creation/jx_scroll_slider.h"

#include "core/creation/creation_notifications.h"
#include "core/creation/image_picked_model.h"
#include "core/data/image_file_model.h"
#include "core/data/video_creation_file_model.h"
#include "core/service/zq_settings.h"
#include "core/transfer/image_file_diff_manage.h"
#include "core/transfer/jx_image_manager.h"
#include "core/util/localized_string.h"

#include "devservice/cloud/cloud.h"
#include "devservice/cloud/cloud_state.h"
#include "devservice/core/faults.h"
#include "platform/runtime/notification_center.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/table_view.h"
#include "platform/ui/window.h"
#include "screens/common/hint_bar_view.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <ctime>
#include <map>

namespace {

using namespace std::chrono_literals;

constexpr std::int64_t HalfADay = 43200;

class CloudTab : public ::testing::Test, public CreationFixture {
protected:
    // The mirror hands its changes on as the app's launch sets it up.
    CloudTab() { ImageFileDiffManage::sharedImageFileDiffManage().addNotification(); }

    std::shared_ptr<devservice::cloud::Cloud> cloud() { return devservice::cloud::cloudOf(world.service.service()); }

    /// `count` photos of the logged-in user on the service, two a day, the newest taken this evening.
    void addCloudPhotos(int count)
    {
        const auto rows = cloud()->run("SELECT uid FROM cloud_users WHERE uk = ?", {uk.toLongLong()});
        ASSERT_FALSE(rows.empty());
        const std::string uid = devservice::cloud::text(rows[0][0]);
        // At 18:00 and 06:00 of each day, today first.
        const auto evening = QDateTime(QDate::currentDate(), QTime(18, 0)).toSecsSinceEpoch();
        devservice::cloud::addPhotoEntries(world.service.service(), uid, count, HalfADay, evening);
        // The login's own sync may have read the list before these photos came: one more after it mirrors them.
        auto& mirror = ImageFileDiffManage::sharedImageFileDiffManage();
        WAIT_UNTIL(!mirror.isImageDiffing());
        mirror.getImageFileDiff();
        WAIT_UNTIL(mirror.getAllImageFileListWithStart(0, unsigned(count) + 1).size() == std::size_t(count));
    }

    CloudTimeLineViewController& open()
    {
        video = std::make_shared<VideoModel>();
        auto& navigation = show(std::make_unique<CloudTimeLineViewController>(video));
        return static_cast<CloudTimeLineViewController&>(*navigation.rootViewController());
    }

    /// Shows the photo picker and switches it to its cloud tab, once that lists `count` photos and no sync runs.
    void openThePickersCloudTab(std::size_t count)
    {
        auto& navigation = show(std::make_unique<VideoProduceViewController>());
        picker = &static_cast<ImagePickerViewController&>(*navigation.rootViewController());
        driver.tap(picker->segmentedControl().buttons()[1]);
        WAIT_UNTIL(!picker->isTransitioning() && picker->isShowingCloudTab());
        WAIT_UNTIL(loaded(pickersCloudTab()) == count);
        WAIT_UNTIL(!ImageFileDiffManage::sharedImageFileDiffManage().isImageDiffing());
    }
    CloudTimeLineViewController& pickersCloudTab()
    {
        return static_cast<CloudTimeLineViewController&>(picker->cloudImageController());
    }

    /// Drags the grid down far enough to start a sync.
    std::size_t listRequests() { return world.service.journal().count("/api/image/diff"); }

    /// Pulls the grid down until the pull asks the service for the list; whether it did. A loaded machine may lose
    /// a drag's moves, and may also answer the short list before the drag's last events are handled.
    bool pullDown(CloudTimeLineViewController& tab)
    {
        const std::size_t before = listRequests();
        const ui::Point top = driver.centerOf(tab.tableFileList()) - ui::Point{0, 200};
        for (int pull = 0; pull < 3 && !tab.isReloading() && listRequests() == before; ++pull) {
            driver.drag(top, top + ui::Point{0, 300}, 30, 600ms, 200ms);
            driver.settle();
        }
        return tab.isReloading() || listRequests() > before;
    }

    std::size_t loaded(CloudTimeLineViewController& tab)
    {
        const auto list = tab.data()->fileList();
        return list ? list->size() : 0;
    }

    /// The labels of the date column's header views now on screen, top first, by the text they show.
    std::vector<ui::Label*> dayLabels(CloudTimeLineViewController& tab)
    {
        std::vector<ui::Label*> labels;
        for (ui::View* header : tab.timelineTableView()->subviews()) {
            if (header->tag() == 20000) {
                if (auto* label = dynamic_cast<ui::Label*>(header->viewWithTag(1003))) {
                    labels.push_back(label);
                }
            }
        }
        std::sort(labels.begin(), labels.end(), [](ui::Label* a, ui::Label* b) {
            return a->superview()->superview()->superview()->frame().y() <
                   b->superview()->superview()->superview()->frame().y();
        });
        return labels;
    }

    QString uk;
    std::shared_ptr<VideoModel> video;
    ImagePickerViewController* picker = nullptr; // set by openThePickersCloudTab
};

/// Stands in for the tab: the row heights of its two tables, whether they fling, and which photos it was asked
/// to preview.
class Previewer final : public CloudImageCategoryDataSourceDelegate, public ui::TableViewDelegate {
public:
    double heightForRow(ui::TableView& table, const ui::IndexPath& indexPath) override
    {
        return sources.at(&table)->heightForRowAtIndexPath(indexPath);
    }
    void cloudImageCategoryDataSourceSelectedModel(CloudImageCategoryDataSource&,
                                                   const std::shared_ptr<ImageFileModel>& photo) override
    {
        previewed.push_back(photo->fid);
    }
    bool cloudImageTableViewIsScrolling() override { return true; }
    std::map<const ui::TableView*, const CloudImageCategoryDataSource*> sources;
    std::vector<quint64> previewed;
};

TEST_F(CloudTab, DaysOfOneThreeAndFourPhotosHaveTheirRowsAndACornerTapPicks)
{
    quint64 nextFid = 1;
    auto day = [&](int count) {
        ImageFileSection photos;
        for (int i = 0; i < count; ++i) {
            auto photo = std::make_shared<ImageFileModel>();
            photo->fid = nextFid++;
            photos.push_back(photo);
        }
        return photos;
    };
    Previewer previewer;
    CloudImageCategoryDataSource grid(CloudImageCategoryDataSource::PhotoGrid);
    CloudImageCategoryDataSource dates(CloudImageCategoryDataSource::DateColumn);
    grid.fileList = {day(1), day(3), day(4)};
    dates.fileList = grid.fileList;
    grid.delegate = ui::Weak<CloudImageCategoryDataSourceDelegate>(&previewer);
    const double row = grid.tableRowHeight();
    EXPECT_DOUBLE_EQ(row, CloudImageCategoryDataSource::thumbnailSide() + 4);

    ui::TableView gridTable({0, 0, 300, 640});
    ui::TableView dateTable({300, 0, 70, 640});
    previewer.sources = {{&gridTable, &grid}, {&dateTable, &dates}};
    gridTable.setDataSource(&grid);
    dateTable.setDataSource(&dates);
    gridTable.setDelegate(&previewer);
    dateTable.setDelegate(&previewer);
    driver.window().addSubview(gridTable);
    driver.window().addSubview(dateTable);
    gridTable.reloadData();
    dateTable.reloadData();
    driver.settle();

    // Each day: its photo rows of three, then a closing row whose line shows in the date column only.
    const std::vector<std::vector<double>> gridHeights{{row, 5}, {row, 5}, {row, row, 5}};
    const std::vector<std::vector<double>> dateHeights{{row - 60, 5}, {row - 60, 5}, {row - 60, row, 5}};
    for (int section = 0; section < 3; ++section) {
        SCOPED_TRACE(section);
        const int rows = int(gridHeights[std::size_t(section)].size());
        ASSERT_EQ(grid.numberOfRows(gridTable, section), rows);
        for (int r = 0; r < rows; ++r) {
            EXPECT_DOUBLE_EQ(grid.heightForRowAtIndexPath({section, r}),
                             gridHeights[std::size_t(section)][std::size_t(r)]);
            EXPECT_DOUBLE_EQ(dates.heightForRowAtIndexPath({section, r}),
                             dateHeights[std::size_t(section)][std::size_t(r)]);
        }
        const ui::IndexPath closing{section, rows - 1};
        ASSERT_NE(gridTable.cellForRow(closing), nullptr);
        ASSERT_NE(dateTable.cellForRow(closing), nullptr);
        EXPECT_TRUE(gridTable.cellForRow(closing)->contentView()->viewWithTag(1000)->isHidden());
        EXPECT_FALSE(dateTable.cellForRow(closing)->contentView()->viewWithTag(1000)->isHidden());
    }
    EXPECT_EQ(grid.numberOfRows(gridTable, 3), 0);

    // Slots past a day's end are hidden; while the lists fling nothing is fetched and the placeholder waits.
    auto slots = [&](const ui::IndexPath& at) {
        auto* cell = dynamic_cast<JXCloudTableViewCell*>(gridTable.cellForRow(at));
        EXPECT_NE(cell, nullptr);
        return cell ? cell->containsView : std::vector<JXCloudImageView*>{};
    };
    const auto lone = slots({0, 0});
    ASSERT_EQ(lone.size(), 3u);
    EXPECT_FALSE(lone[0]->isHidden());
    EXPECT_TRUE(lone[1]->isHidden());
    EXPECT_TRUE(lone[2]->isHidden());
    EXPECT_TRUE(lone[0]->needReloadImage);
    const auto fourth = slots({2, 1});
    ASSERT_EQ(fourth.size(), 3u);
    EXPECT_EQ(fourth[0]->fileID, 8u);
    EXPECT_TRUE(fourth[1]->isHidden());
    EXPECT_EQ(grid.pendingRequestCount(), 0u);

    // The top-right quarter of a placeholder picks the photo; the rest of it previews.
    std::vector<quint64> picked;
    auto observer = platform::NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(ZQImagePickedNotification), [&](const platform::Notification& note) {
            picked.push_back(note.object.value<std::shared_ptr<ImagePickedModel>>()->cloudFile()->fid);
        });
    JXCloudImageView* third = slots({1, 0})[2];
    ASSERT_TRUE(third->showsImage());
    const double side = third->bounds().width();
    driver.tap(third->convertPoint({side * 0.75, side * 0.25}, nullptr));
    driver.settle();
    EXPECT_EQ(picked, (std::vector<quint64>{4}));
    EXPECT_TRUE(previewer.previewed.empty());
    driver.tap(third->convertPoint({side * 0.25, side * 0.75}, nullptr));
    driver.settle();
    EXPECT_EQ(picked.size(), 1u);
    EXPECT_EQ(previewer.previewed, (std::vector<quint64>{4}));
    (void)gridTable.removeFromSuperview();
    (void)dateTable.removeFromSuperview();
}

TEST_F(CloudTab, LoggedOutItOffersTheLoginAndStartsOnceLoggedIn)
{
    auto& tab = open();
    EXPECT_TRUE(tab.isShowingLoginView());
    EXPECT_NE(driver.findByText(localizedString(QStringLiteral("KorvoCloud_Unlogin"))), nullptr);
    uk = logIn();
    // Shown again: a screen above it comes and goes.
    tab.navigationController()->pushViewController(std::make_unique<ui::ViewController>(), false);
    driver.settle();
    tab.navigationController()->popViewController(false);
    driver.settle();
    EXPECT_FALSE(tab.isShowingLoginView());
    WAIT_UNTIL(tab.isShowingNoDataView() || tab.isShowingErrorView() || loaded(tab) > 0 ||
               tab.data()->state() == TimelineState::Empty);
}

TEST_F(CloudTab, TheDaysShowWithTheirHeadersAndFurtherPagesComeAsTheGridNearsItsEnd)
{
    uk = logIn();
    addCloudPhotos(2003);
    auto& tab = open();
    WAIT_UNTIL(loaded(tab) == 2000);
    driver.settle();
    EXPECT_TRUE(tab.data()->hasNextPage());
    ASSERT_EQ(tab.sections().size(), 1000u); // two a day
    EXPECT_EQ(tab.timelineTableView()->numberOfSections(), 1000);
    EXPECT_EQ(tab.tableFileList()->numberOfSections(), 1000);
    // Both tables are as high, so that they scroll as one.
    EXPECT_DOUBLE_EQ(tab.timelineTableView()->contentSize().height, tab.tableFileList()->contentSize().height);

    // The first day names itself, as "DD日" over "YYYY.MM", and is the focused one.
    const QDate newest = QDate::currentDate();
    driver.settle();
    auto labels = dayLabels(tab);
    ASSERT_FALSE(labels.empty());
    EXPECT_EQ(labels.front()->text(),
              QStringLiteral("%1.%2").arg(newest.year()).arg(newest.month(), 2, 10, QLatin1Char('0')));
    EXPECT_NE(driver.findByText(QStringLiteral("%1日").arg(newest.day(), 2, 10, QLatin1Char('0'))), nullptr);
    EXPECT_EQ(tab.focusedSection(), 0);
    EXPECT_EQ(labels.front()->textColor(), ui::Color::hex(QStringLiteral("#ac83ed")));
    if (labels.size() > 1) {
        EXPECT_EQ(labels[1]->textColor(), ui::Color::hex(QStringLiteral("#646478")));
    }

    // Scrolling the grid moves the date column along, and the day in view becomes the focused one.
    tab.tableFileList()->setContentOffset({0, 3000});
    driver.settle();
    EXPECT_DOUBLE_EQ(tab.timelineTableView()->contentOffset().y, 3000);
    const int inView = tab.timelineTableView()->indexPathsForVisibleRows().front().section;
    EXPECT_GT(inView, 0);
    EXPECT_EQ(tab.focusedSection(), inView);

    // Near the end the next page is read: the three photos left.
    const auto* grid = tab.tableFileList();
    tab.tableFileList()->setContentOffset({0, grid->contentSize().height - grid->bounds().height()});
    WAIT_UNTIL(loaded(tab) == 2003);
    EXPECT_FALSE(tab.data()->hasNextPage());
    EXPECT_EQ(tab.sections().size(), 1002u);
}

TEST_F(CloudTab, TheThumbsTrackAndTheGenerationHintFollowTheTabsHeight)
{
    uk = logIn();
    addCloudPhotos(600);
    auto& mirror = ImageFileDiffManage::sharedImageFileDiffManage();
    WAIT_UNTIL(!mirror.isImageDiffing());
    driver.settle(); // the end of that run is told
    // The first full sync of the photo data is still under way.
    ZQSettings::setImageDiffStatusFinish(true);
    ZQSettings::setImageDiffComplete(false);
    world.service.faults().add({.path = "/api/image/diff", .times = devservice::Fault::Always, .stallAt = 0});
    mirror.getImageFileDiff();
    auto& tab = open();
    WAIT_UNTIL(loaded(tab) > 0 && tab.sliderView() != nullptr);
    driver.settle();

    ui::View* overlay = tab.foregroundView();
    ASSERT_NE(tab.hintView(), nullptr);
    EXPECT_EQ(tab.hintView()->superview(), overlay);
    EXPECT_EQ(tab.hintView()->bottomMargin(), 8u);
    EXPECT_EQ(tab.hintView()->horizontalMargin(), 0u);
    EXPECT_EQ(tab.view()->subviews().back(), overlay); // above the tables and the thumb
    EXPECT_FALSE(overlay->isUserInteractionEnabled());

    // The picked-photo strip takes room at the bottom: everything follows the shorter tab.
    ui::View* root = tab.view();
    const ui::Rect full = root->frame();
    root->setFrame({full.x(), full.y(), full.width(), full.height() - 120});
    driver.settle();
    const ui::TableView* grid = tab.tableFileList();
    EXPECT_EQ(grid->frame().height(), full.height() - 120);
    EXPECT_EQ(overlay->frame(), root->bounds());
    EXPECT_NEAR(tab.hintView()->frame().maxY(), root->bounds().height() + 8, 0.01);
    const ui::Rect track = tab.sliderView()->sliderScrollRect();
    EXPECT_EQ(track.y(), grid->contentInset().top);
    EXPECT_EQ(track.height(), grid->bounds().height() - grid->contentInset().top - grid->contentInset().bottom);

    world.service.faults().clear();
    world.service.faults().resumeStalled();
    WAIT_UNTIL(!mirror.isImageDiffing());
    WAIT_UNTIL(tab.hintView() == nullptr); // the sync's end takes the hint away
}

TEST_F(CloudTab, APullDownSyncsAndBringsTheNewPhotos)
{
    uk = logIn();
    addCloudPhotos(30);
    auto& tab = open();
    WAIT_UNTIL(loaded(tab) == 30);
    WAIT_UNTIL(!ImageFileDiffManage::sharedImageFileDiffManage().isImageDiffing());
    driver.settle();
    for (const char* name : {"new-1.jpg", "new-2.jpg"}) {
        const std::string md5 = cloud()->putBlock(std::string("bytes of ") + name);
        cloud()->commitFile(uk.toLongLong(), std::string("/photos/") + name, devservice::cloud::json::array({md5}),
                            false, double(std::time(nullptr)));
    }

    ASSERT_NE(tab.refreshHeaderView(), nullptr);
    ASSERT_TRUE(pullDown(tab));
    WAIT_UNTIL(loaded(tab) == 32);
    WAIT_UNTIL(!tab.isReloading());
    driver.advance(1s);
    EXPECT_FALSE(tab.refreshHeaderView()->isLoading());
    // Both tables are back at rest together.
    const auto* grid = tab.tableFileList();
    const auto* dates = tab.timelineTableView();
    EXPECT_DOUBLE_EQ(grid->contentInset().top, dates->contentInset().top);
    EXPECT_DOUBLE_EQ(grid->contentOffset().y, dates->contentOffset().y);
    EXPECT_DOUBLE_EQ(grid->contentOffset().y, -grid->contentInset().top);
}

TEST_F(CloudTab, APullWhoseSyncFailsSaysSo)
{
    uk = logIn();
    addCloudPhotos(3);
    auto& tab = open();
    WAIT_UNTIL(loaded(tab) == 3);
    WAIT_UNTIL(!ImageFileDiffManage::sharedImageFileDiffManage().isImageDiffing());
    driver.settle();
    // The refusal comes a moment later, so that the pull is seen reloading before it fails.
    world.service.faults().add(
        {.path = "/api/image/diff", .times = devservice::Fault::Always, .errnoValue = 31, .delay = 500ms});

    ASSERT_TRUE(pullDown(tab));
    WAIT_UNTIL(!tab.isReloading());
    driver.settle();
    EXPECT_TRUE(StatusHUD::isVisible());
    EXPECT_NE(driver.findByText(localizedString(QStringLiteral("Common_Error"))), nullptr);
    EXPECT_EQ(loaded(tab), 3u);
    world.service.faults().clear();
}

TEST_F(CloudTab, AThumbnailThatAnswersAfterTheTabClosedIsDropped)
{
    uk = logIn();
    addCloudPhotos(3);
    auto& manager = JXImageManager::sharedInstance();
    auto& first = open();
    WAIT_UNTIL(loaded(first) == 3);
    WAIT_UNTIL(manager.pendingFetchCount() == 0);
    const auto photo = first.data()->fileList()->front();
    QFile::remove(photo->localThumbPath()); // fetched again the next time
    driver.window().setRootViewController(nullptr);
    root.reset();

    // Someone else fetches the photo first; the tab's own fetch of it then shares that download, and a cancel
    // leaves the download to its first caller.
    world.service.faults().add({.path = "/rest/2.0/qbs/thumbnail", .stallAt = 0});
    bool answered = false;
    EXPECT_FALSE(manager.asynchronouslyRetrieveThumbnailForCacheFileMeta(
        photo, [&answered](const ui::Image&, const std::optional<platform::Error>&) { answered = true; }, {}));
    WAIT_UNTIL(world.service.faults().stalledCount() == 1);
    auto& second = open();
    WAIT_UNTIL(loaded(second) == 3);
    driver.settle();
    driver.window().setRootViewController(nullptr);
    root.reset();

    // The shared download ends after the tab has gone: its answer reaches the first caller alone.
    world.service.faults().resumeStalled();
    WAIT_UNTIL(answered);
    driver.settle();
}

TEST_F(CloudTab, APickedPhotoDeletedOnTheServiceIsMarkedAndStopsTheNextStep)
{
    uk = logIn();
    addCloudPhotos(6);
    ASSERT_NO_FATAL_FAILURE(openThePickersCloudTab(6));
    auto& step = *picker;
    auto& tab = pickersCloudTab();
    for (const auto& photo : *tab.data()->fileList()) {
        platform::NotificationCenter::defaultCenter().post(
            QString::fromLatin1(ZQImagePickedNotification),
            QVariant::fromValue(ImagePickedModel::initWithCacheFileMetaModel(photo)));
    }
    driver.settle();
    auto& strip = step.imagePickedController();
    ASSERT_EQ(strip.pickedImages().size(), 6u);
    EXPECT_TRUE(strip.hasImageDeleted()); // (it answers yes while none is deleted)

    // One of them goes on the service; the next sync tells the strip.
    const quint64 gone = tab.data()->fileList()->front()->fid;
    cloud()->run("UPDATE cloud_files SET deleted = 1, seq = ? WHERE fs_id = ?",
                 {cloud()->nextSequence(), static_cast<std::int64_t>(gone)});
    ImageFileDiffManage::sharedImageFileDiffManage().getImageFileDiff();
    WAIT_UNTIL(!strip.hasImageDeleted());
    driver.settle();
    const auto marked = std::find_if(strip.pickedImages().begin(), strip.pickedImages().end(),
                                     [](const auto& picked) { return picked->isDeleted(); });
    ASSERT_NE(marked, strip.pickedImages().end());
    EXPECT_EQ((*marked)->cloudFile()->fid, gone);
    step.nextStep();
    EXPECT_EQ(alertMessage(), localizedString(QStringLiteral("LocalPhoto_Deleted")));
    closeAlerts();
    EXPECT_EQ(step.navigationController()->viewControllers().size(), 1u);
}

TEST_F(CloudTab, InsideThePhotoPickerAPullShowsTheRefreshHeaderAboveTheGrid)
{
    // The picker makes the tab before it gives it its size: the header must not keep the size of a view not laid out.
    uk = logIn();
    addCloudPhotos(6);
    ASSERT_NO_FATAL_FAILURE(openThePickersCloudTab(6));
    auto& tab = pickersCloudTab();
    driver.settle();

    const ui::Point top = driver.centerOf(tab.tableFileList()) - ui::Point{0, 100};
    driver.press(top);
    for (int step = 1; step <= 20; ++step) {
        driver.advance(20ms);
        driver.move(top + ui::Point{0, 15.0 * step});
    }
    const ui::Rect header = tab.refreshHeaderView()->frame();
    EXPECT_LT(tab.tableFileList()->contentOffset().y, -60) << "the grid is pulled down";
    EXPECT_DOUBLE_EQ(header.maxY(), 0) << "the header ends where the grid's rows begin";
    EXPECT_GE(header.height(), tab.tableFileList()->bounds().height()) << "it fills whatever a pull uncovers";
    EXPECT_DOUBLE_EQ(header.width(), tab.view()->bounds().width());
    driver.release(top + ui::Point{0, 300});
    WAIT_UNTIL(!tab.isReloading());
}

} // namespace
