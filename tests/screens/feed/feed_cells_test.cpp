#include "core/data/video_creation_file_model.h"
#include "screens/creation/video_tags_view.h"
#include "screens/feed/dynamic_data_source.h"
#include "screens/feed/dynamic_view_cell.h"
#include "screens/feed/header_view.h"
#include "screens/feed/hot_view_cell.h"
#include "screens/feed/hot_view_data_source.h"
#include "screens/feed/video_detail_view.h"
#include "screens/feed/video_operation_menu.h"
#include "screens/feed/video_show_view.h"

#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/window.h"
#include "support/ui_driver.h"

#include <gtest/gtest.h>

namespace {

std::shared_ptr<VideoModel> video(const QString& id, VideoStatus status = VideoStatus::Published, int misStatus = 0)
{
    auto model = std::make_shared<VideoModel>();
    model->videoID = id;
    model->videoStatus = status;
    model->misStatus = misStatus;
    model->nickName = QStringLiteral("阿木");
    model->playCount = 23456;
    model->likeCount = 7;
    model->modifyTime = Date(std::chrono::duration<double>(1700000000));
    return model;
}

class FeedCells : public ::testing::Test {
protected:
    testsupport::UiDriver driver{false, {320, 568}};
};

TEST(FeedCounts, PlayCountsTurnIntoTenThousandsFromTenThousandOn)
{
    const std::pair<long long, const char*> cases[] = {
        {0, "0"}, {9999, "9999"}, {10000, "1.0w"}, {23456, "2.3w"}, {99999, "10.0w"}};
    for (const auto& [count, text] : cases) {
        EXPECT_EQ(VideoDetailView::countStringWith(count), QString::fromLatin1(text)) << count;
    }
}

TEST_F(FeedCells, HeightsFollowTheStyleTheStatusAndTheDescription)
{
    auto plain = video(QStringLiteral("1"));
    EXPECT_EQ(VideoDetailView::heightForModel(*plain, VideoDetailView::ListStyle), 44 + 320);
    EXPECT_EQ(DynamicViewCell::heightForModel(*plain), 44 + 320 + 44 + 12);
    EXPECT_EQ(VideoDetailView::heightForModel(*plain, VideoDetailView::PlainStyle), 320 + 26);
    plain->videoStatus = VideoStatus::Produced;
    EXPECT_EQ(VideoDetailView::heightForModel(*plain, VideoDetailView::PlainStyle), 320);
    EXPECT_EQ(VideoDetailView::heightForModel(*plain, 7), 0);

    auto described = video(QStringLiteral("2"));
    described->desc = QStringLiteral("海边的一天");
    const double line = ui::Font::system(14).measure(described->desc, {320 - 24, 0}).height;
    ASSERT_GT(line, 0);
    EXPECT_EQ(VideoDetailView::heightForModel(*described, VideoDetailView::ListStyle), 44 + 320 + line + 9 + 2);
    EXPECT_EQ(VideoDetailView::heightForModel(*described, VideoDetailView::PlainStyle), 320 + 26 + line + 2);

    // The view ends where the height says.
    auto* detail = driver.window().add<VideoDetailView>(ui::Rect(0, 0, 320, 100));
    detail->setUIWith(described);
    EXPECT_EQ(detail->frame().height(), 44 + 320 + 7 + line + 2 + 2);
    EXPECT_EQ(detail->descLabel()->frame().origin, (ui::Point{12, 44 + 320 + 7}));
    detail->setUIWith(plain);
    EXPECT_EQ(detail->descLabel(), nullptr);
    EXPECT_EQ(detail->frame().height(), 44 + 320);

    auto tagged = video(QStringLiteral("3"));
    tagged->tags = {QStringLiteral("旅行"), QStringLiteral("海边")};
    const double tags = VideoTagsView::heightWithWidth(320 - 24, 26, 6, 6, ui::Font::system(12), tagged->tags);
    ASSERT_GT(tags, 0);
    EXPECT_EQ(VideoDetailView::heightForModel(*tagged, VideoDetailView::ListStyle), 44 + 320 + tags + 9 + 2);
    detail->setUIWith(tagged);
    ASSERT_NE(detail->tagsView(), nullptr);
    EXPECT_EQ(detail->tagsView()->frame().origin, (ui::Point{6, 44 + 320 + 9}));
    EXPECT_EQ(detail->frame().height(), VideoDetailView::heightForModel(*tagged, VideoDetailView::ListStyle));
}

TEST_F(FeedCells, BadgesAndBarFollowReviewAndPublishingEvenInAReusedCell)
{
    auto* cell = driver.window().add<DynamicViewCell>();
    cell->setFrame(ui::Rect(0, 0, 320, 420));
    VideoShowView* show = cell->videoDetailView()->videoShowView();
    VideoOperationMenu* bar = cell->operationView();

    cell->setUIWith(video(QStringLiteral("rejected"), VideoStatus::Published, 1));
    EXPECT_TRUE(show->countBg()->isHidden());
    EXPECT_FALSE(show->statusLabel()->isHidden());
    EXPECT_EQ(show->statusLabel()->frame(), ui::Rect(320 - 86, 6, 80, 18));
    EXPECT_FALSE(show->playBtn()->isEnabled());
    EXPECT_FALSE(bar->button(VideoOperationType::Like)->isEnabled());
    EXPECT_FALSE(bar->button(VideoOperationType::Share)->isEnabled());
    EXPECT_TRUE(bar->button(VideoOperationType::More)->isEnabled());

    cell->setUIWith(video(QStringLiteral("fine")));
    EXPECT_TRUE(show->statusLabel()->isHidden());
    EXPECT_EQ(show->countLabel()->text(), QStringLiteral("2.3w"));
    EXPECT_TRUE(show->playBtn()->isEnabled());
    EXPECT_TRUE(bar->button(VideoOperationType::Like)->isEnabled());
    EXPECT_TRUE(bar->button(VideoOperationType::Share)->isEnabled());
    EXPECT_EQ(bar->button(VideoOperationType::Like)->currentTitle(), QStringLiteral("7"));
    EXPECT_FALSE(cell->videoDetailView()->ctimeLabel()->text().isEmpty());

    cell->setUIWith(video(QStringLiteral("sketch"), VideoStatus::Produced));
    EXPECT_TRUE(cell->videoDetailView()->ctimeLabel()->isHidden());
    EXPECT_TRUE(show->countBg()->isHidden());
    EXPECT_EQ(show->statusLabel()->text(), QStringLiteral("草稿"));
    EXPECT_EQ(show->statusLabel()->frame(), ui::Rect(320 - 56, 6, 50, 21));
    EXPECT_EQ(bar->types(), (std::vector<VideoOperationType>{VideoOperationType::Edit, VideoOperationType::Publish,
                                                             VideoOperationType::More}));
    driver.settle();
    driver.screenshot(QStringLiteral("feed-sketch-cell"));
}

class Taps final : public DynamicDataSourceDelegate {
public:
    void cellHearderActionAtIndexPath(const ui::IndexPath& indexPath) override { avatars.push_back(indexPath.row()); }
    void cellPlayActionAtIndexPath(const ui::IndexPath& indexPath) override { plays.push_back(indexPath.row()); }
    void cellForRowAtIndexPath(const ui::IndexPath& indexPath, VideoOperationMenu&, VideoOperationType type) override
    {
        items.emplace_back(indexPath.row(), type);
    }
    std::vector<int> avatars, plays;
    std::vector<std::pair<int, VideoOperationType>> items;
};

class Source final : public DynamicDataSource, public ui::TableViewDelegate {
public:
    double heightForRow(ui::TableView&, const ui::IndexPath& indexPath) override
    {
        return heightForRowAtIndexPath(indexPath);
    }
};

TEST_F(FeedCells, TapsOnARowReachTheDelegateWithItsRow)
{
    Source source;
    Taps taps;
    source.setDelegate(&taps);
    source.dataArray = {video(QStringLiteral("a")), video(QStringLiteral("b"))};
    auto* table = driver.window().add<ui::TableView>(driver.window().bounds());
    table->setDataSource(&source);
    table->setDelegate(&source);
    driver.settle();
    auto* second = dynamic_cast<DynamicViewCell*>(table->cellForRow({0, 1}));
    ASSERT_NE(second, nullptr);
    table->scrollToRow({0, 1}, ui::ScrollPosition::Top, false);
    driver.settle();
    driver.tap(second->videoDetailView()->videoShowView()->playBtn());
    driver.tap(second->operationView()->button(VideoOperationType::Share));
    driver.tap(second->videoDetailView()->headerView());
    EXPECT_EQ(taps.plays, (std::vector<int>{1}));
    EXPECT_EQ(taps.avatars, (std::vector<int>{1}));
    ASSERT_EQ(taps.items.size(), 1u);
    EXPECT_EQ(taps.items[0], (std::pair<int, VideoOperationType>{1, VideoOperationType::Share}));
}

TEST_F(FeedCells, AReusedRowGivesBackThePlayerView)
{
    Source source;
    source.dataArray = {video(QStringLiteral("a")), video(QStringLiteral("b")), video(QStringLiteral("c")),
                        video(QStringLiteral("d"))};
    auto* table = driver.window().add<ui::TableView>(driver.window().bounds());
    table->setDataSource(&source);
    table->setDelegate(&source);
    driver.settle();
    auto* first = dynamic_cast<DynamicViewCell*>(table->cellForRow({0, 0}));
    ASSERT_NE(first, nullptr);
    ui::View player;
    first->videoDetailView()->setPlayView(&player);
    EXPECT_EQ(player.superview(), first->videoDetailView()->videoShowView());
    EXPECT_EQ(player.frame(), ui::Rect(0, 0, 320, 320));
    table->scrollToRow({0, 3}, ui::ScrollPosition::Top, false);
    driver.settle();
    EXPECT_EQ(player.superview(), nullptr);
}

TEST_F(FeedCells, TheHotGridKeepsEachVideoOnceAndLaysOutItsCover)
{
    HotViewDataSource source;
    source.addData(
        {video(QStringLiteral("1")), video(QStringLiteral("2")), video(QStringLiteral("1")), video(QString())});
    source.addData({video(QStringLiteral("2")), video(QStringLiteral("3"))});
    ASSERT_EQ(source.count(), 3u);
    EXPECT_EQ(source[2]->videoID, QStringLiteral("3"));
    source.clearData();
    source.addData({video(QStringLiteral("1"))});
    EXPECT_EQ(source.count(), 1u);

    auto* cell = driver.window().add<HotViewCell>();
    cell->setFrame(ui::Rect(6, 166, 151, 201));
    auto described = video(QStringLiteral("1"));
    described->desc = QStringLiteral("海边");
    cell->setUIWith(described);
    cell->layoutIfNeeded();
    EXPECT_EQ(cell->titleMask()->frame(), ui::Rect(0, 161, 151, 40));
    EXPECT_EQ(cell->headerView()->frame(), ui::Rect(6, 165, 30, 30));
    EXPECT_EQ(cell->titleLabel()->frame(), ui::Rect(42, 165, 109, 30));
    EXPECT_EQ(cell->titleLabel()->text(), QStringLiteral("海边"));
}

} // namespace
