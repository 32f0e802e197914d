// The cloud timeline's data: pages of the mirrored photo list, day sections, change events and the state shown.
#include "creation_world.h"

#include "core/creation/cloud_timeline_data.h"

#include "core/network/base_request.h"
#include "core/service/zq_settings.h"
#include "core/transfer/image_file_diff_manage.h"

namespace {

class TimelineScreen : public CloudTimelineView {
public:
    void setSections(const Sections& given) override { sections = given; }
    void reloadPhotoGrid() override { ++gridReloads; }
    void reloadDateColumn() override {}
    void setLoadingAnimationVisible(bool) override {}
    void setFooterSpinnerVisible(bool) override {}
    void setGenerationHintVisible(bool visible) override { hint = visible; }
    void showState(TimelineState shown) override { state = shown; }
    bool isRefreshing() const override { return refreshing; }
    void finishRefresh(const std::optional<ZQError>&) override { refreshing = false; }
    void closeRefreshHeader() override { headerClosed = true; }

    Sections sections;
    int gridReloads = 0;
    bool hint = false;
    bool refreshing = false;
    bool headerClosed = false;
    std::optional<TimelineState> state;
};

std::shared_ptr<ImageFileModel> photo(quint64 fid, std::optional<double> taken, qint64 dbId = 0)
{
    auto made = std::make_shared<ImageFileModel>();
    made->fid = fid;
    made->dbId = dbId;
    if (taken) {
        made->dateTaken = dateFromSeconds(*taken);
        const QDate day = QDateTime::fromSecsSinceEpoch(qint64(*taken)).date();
        made->year = day.year();
        made->month = day.month();
        made->day = day.day();
        made->yearMonthDay = day.year() * 10000 + day.month() * 100 + day.day();
    }
    return made;
}

constexpr double Day = 86400;

} // namespace

class Timeline : public CreationTest {
protected:
    Timeline()
    {
        logIn();
        ZQSettings::setImageDiffStatusFinish(true);
        ZQSettings::setImageDiffComplete(true);
        screen = std::make_shared<TimelineScreen>();
        data = std::make_shared<CloudTimelineData>(std::make_shared<VideoModel>(), screen);
    }

    /// `count` photos, one a day going back from day 20000, then `undated` photos without a date.
    void storePhotos(int count, int undated = 0)
    {
        ImageFileDiffDao::Photos rows;
        for (int i = 0; i < count; ++i) {
            auto row = photo(quint64(1000 + i), 20000 * Day - i * Day);
            row->serverFullPath = QStringLiteral("/p/%1.jpg").arg(i);
            rows.push_back(row);
        }
        for (int i = 0; i < undated; ++i) {
            rows.push_back(photo(quint64(900000 + i), std::nullopt));
        }
        ASSERT_TRUE(ImageFileDiffDao::insertFileArray(rows));
    }

    void firstPage()
    {
        data->initData();
        WAIT_UNTIL(!data->isLoading() && data->fileList().has_value());
    }

    std::shared_ptr<TimelineScreen> screen;
    std::shared_ptr<CloudTimelineData> data;
};

TEST_F(Timeline, PagesOf2000And500WithUndatedPhotosInOneSectionAtTheEnd)
{
    storePhotos(2000, 2);
    firstPage();
    EXPECT_EQ(data->fileList()->size(), 2000u);
    EXPECT_TRUE(data->hasNextPage());
    EXPECT_EQ(screen->sections.size(), 2000u);
    EXPECT_EQ(data->state(), TimelineState::Photos);

    data->loadNextPage();
    WAIT_UNTIL(!data->isLoading());
    EXPECT_EQ(data->fileList()->size(), 2002u);
    EXPECT_FALSE(data->hasNextPage());
    ASSERT_EQ(screen->sections.size(), 2001u);
    EXPECT_EQ(screen->sections.back().size(), 2u); // both undated photos
    EXPECT_EQ(screen->sections.front().front()->fid, 1000u);
}

TEST_F(Timeline, APhotoAddedToAFullWindowFindsItsDayOrWaitsForALaterPage)
{
    storePhotos(600);
    firstPage();
    ASSERT_EQ(data->fileList()->size(), 600u);
    EXPECT_FALSE(data->hasNextPage());
    const int reloads = screen->gridReloads;

    // Same day as the third photo: after it. Older than the window: left to a later page, which now exists.
    auto sameDay = photo(5000, 20000 * Day - 2 * Day);
    auto older = photo(5001, 20000 * Day - 700 * Day);
    auto known = photo(1005, 20000 * Day - 5 * Day);
    known->serverFullPath = QStringLiteral("/renamed.jpg");
    data->addFileArray({sameDay, older, known});
    ASSERT_EQ(data->fileList()->size(), 601u);
    EXPECT_EQ((*data->fileList())[3]->fid, 5000u);
    EXPECT_EQ(screen->sections[2].size(), 2u);
    EXPECT_TRUE(data->hasNextPage());
    EXPECT_EQ((*data->fileList())[6]->serverFullPath, QStringLiteral("/renamed.jpg"));
    EXPECT_EQ(screen->gridReloads, reloads + 1);

    // A known photo alone changes it in place and reloads nothing; deleting photos not loaded changes nothing.
    auto again = photo(1001, 20000 * Day - Day);
    data->addFileArray({again});
    data->deleteFileArray({photo(424242, 0)});
    EXPECT_EQ(screen->gridReloads, reloads + 1);
    data->deleteFileArray({photo(1000, 0), photo(5000, 0)});
    EXPECT_EQ(data->fileList()->size(), 599u);
    EXPECT_EQ(screen->gridReloads, reloads + 2);
}

TEST_F(Timeline, UndatedPhotosAreOrderedByDescendingRowAndDatesMayBeAbsent)
{
    CloudTimelineData::Photos window{photo(1, 300 * Day), photo(2, 200 * Day), photo(3, std::nullopt, 50),
                                     photo(4, std::nullopt, 20)};
    EXPECT_EQ(CloudTimelineData::findNearByModelIndex(*photo(9, std::nullopt, 30), window), 3u);
    EXPECT_EQ(CloudTimelineData::findNearByModelIndex(*photo(9, std::nullopt, 60), window), 2u);
    EXPECT_EQ(CloudTimelineData::findNearByModelIndex(*photo(9, 250 * Day), window), 1u);
    EXPECT_EQ(CloudTimelineData::findNearByModelIndex(*photo(9, 200 * Day), window), 2u); // after its equals
    EXPECT_EQ(CloudTimelineData::findNearByModelIndex(*photo(9, 400 * Day), window), 0u);
    CloudTimelineData::Photos dated{photo(1, 300 * Day), photo(2, 200 * Day)};
    EXPECT_FALSE(CloudTimelineData::findNearByModelIndex(*photo(9, 100 * Day), dated));
    // An empty window has room only at its end, where nothing is inserted.
    EXPECT_EQ(CloudTimelineData::findNearByModelIndex(*photo(9, 1 * Day), {}), 0u);
}

TEST_F(Timeline, PhotosAddedDuringALoadAreReadOnceItEnds)
{
    storePhotos(10);
    data->initData();
    ASSERT_TRUE(data->isLoading());
    ImageFileDiffDao::insert(photo(7777, 20001 * Day).get());
    data->addFileArray({photo(7777, 20001 * Day)});
    WAIT_UNTIL(!data->isLoading() && data->fileList() && data->fileList()->size() == 11u);
    EXPECT_EQ(data->fileList()->front()->fid, 7777u);
}

TEST_F(Timeline, TheStateShownFollowsTheSyncAndTheReadiness)
{
    firstPage();
    WAIT_UNTIL(!ImageFileDiffManage::sharedImageFileDiffManage().isImageDiffing());
    data->diffComplete(ZQError(ZQError::ConnectionFailed));
    EXPECT_EQ(data->state(), TimelineState::Error);
    data->diffComplete(std::nullopt);
    EXPECT_EQ(data->state(), TimelineState::Empty);
    ZQSettings::setImageDiffComplete(false);
    data->setBGImage();
    EXPECT_EQ(data->state(), TimelineState::Loading);

    // Not ready: one question by itself, the error view, and a retry that asks each time.
    ZQSettings::setImageDiffStatusFinish(false);
    const std::string status = "/api/image/getuinfo";
    world.service.faults().add({.path = status, .times = devservice::Fault::Always, .errnoValue = 0});
    auto fresh = std::make_shared<CloudTimelineData>(std::make_shared<VideoModel>(), screen);
    screen->state.reset();
    fresh->initData();
    fresh->queryImageDiffStatus();
    WAIT_UNTIL(screen->state == TimelineState::Error);
    EXPECT_EQ(world.service.journal().count(status), 1u);
    fresh->handleNoDataButtonClick();
    WAIT_UNTIL(world.service.journal().count(status) == 2u);

    // Ready at last: the data start.
    storePhotos(3);
    world.service.faults().clear();
    fresh->handleNoDataButtonClick();
    WAIT_UNTIL(fresh->fileList() && fresh->fileList()->size() == 3u);
    EXPECT_TRUE(ZQSettings::isImageDiffStatusFinish());
    EXPECT_EQ(fresh->state(), TimelineState::Photos);
}
