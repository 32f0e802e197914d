#include "core/data/video_creation_file_model.h"
#include "screens/feed/personal_page_data_source.h"
#include "screens/feed/personal_page_publish_cell.h"
#include "screens/feed/personal_page_sketch_cell.h"
#include "screens/feed/video_detail_view.h"
#include "screens/feed/video_operation_menu.h"
#include "screens/feed/video_show_view.h"

#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/window.h"
#include "support/ui_driver.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {

std::shared_ptr<VideoModel> entry(const QString& id, VideoStatus status, TransReason reason = TransReason::None)
{
    auto model = std::make_shared<VideoModel>();
    model->videoID = id;
    model->videoStatus = status;
    model->transReason = reason;
    model->playCount = 23456;
    return model;
}

class PersonalRows : public ::testing::Test {
protected:
    testsupport::UiDriver driver{false, {320, 568}};
};

TEST_F(PersonalRows, TaskProducedAndPublishedRowsHaveTheirHeightsAndCells)
{
    PersonalPageDataSource source;
    source.dataArray = {entry(QStringLiteral("local_1"), VideoStatus::Uploading),
                        entry(QStringLiteral("2"), VideoStatus::Produced),
                        entry(QStringLiteral("3"), VideoStatus::Published)};
    EXPECT_EQ(source.heightForRowAtIndexPath({0, 0}), 232);
    EXPECT_EQ(source.heightForRowAtIndexPath({0, 1}), 372);
    EXPECT_EQ(source.heightForRowAtIndexPath({0, 2}), 398);

    ui::TableView table(ui::Rect(0, 0, 320, 568));
    auto task = source.cellForRow(table, {0, 0});
    EXPECT_NE(dynamic_cast<PersonalPageSketchCell*>(task.get()), nullptr);
    auto published = source.cellForRow(table, {0, 2});
    auto* cell = dynamic_cast<PersonalPagePublishCell*>(published.get());
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->videoDetailView()->headerView(), nullptr); // no author line on one's own page
    EXPECT_EQ(cell->videoDetailView()->videoShowView()->countLabel()->text(), QStringLiteral("2.3w"));
    EXPECT_EQ(cell->operationView()->tag(), 2);
}

TEST_F(PersonalRows, ATaskShowsWhyItStoppedAndWhatMayBeDoneAboutIt)
{
    struct Case {
        VideoStatus status;
        TransReason reason;
        const char* tip;
        bool retry, producing, edit, publish, more;
    };
    const Case cases[] = {
        {VideoStatus::LocalFailed, TransReason::None, "创作出现问题，请稍候重试", true, false, false, false, true},
        {VideoStatus::LocalFailed, TransReason::AssetGone, "照片丢失，请重新编辑", false, false, true, false, true},
        {VideoStatus::LocalFailed, TransReason::DailyLimit, "今天导的有点多，请明天再来试吧～", true, false, false,
         false, true},
        {VideoStatus::LocalFailed, TransReason::FileTooLarge, "创作出现问题，请稍候重试", true, false, false, false,
         true},
        {VideoStatus::Uploading, TransReason::None, "视频制作中...", false, true, false, false, false},
        {VideoStatus::Uploading, TransReason::WaitingForWifi, "等待网络恢复后继续创作...", true, false, false, false,
         true},
        {VideoStatus::Uploading, TransReason::WaitingForNetwork, "网络不给力，请稍候重试", true, false, false, false,
         true},
        {VideoStatus::Producing, TransReason::WaitingForWifi, "视频制作中...", false, true, false, false, false},
        {VideoStatus::ServiceFailedNoSpace, TransReason::None, "Korvo云空间不足，创作好的视频需保存，请清理空间后再试",
         true, false, false, false, true},
        {VideoStatus::ServiceFailed, TransReason::None, "", true, false, false, false, true},
    };
    auto* cell = driver.window().add<PersonalPageSketchCell>();
    // One cell for every case, as a reused cell would be: nothing of the previous task may stay.
    cell->setUIWith(entry(QStringLiteral("ready"), VideoStatus::Produced));
    ASSERT_TRUE(cell->operationView()->button(VideoOperationType::Publish)->isEnabled());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tip);
        cell->setUIWith(entry(QStringLiteral("t"), c.status, c.reason));
        EXPECT_EQ(cell->bottomTipLabel()->text(), QString::fromUtf8(c.tip));
        EXPECT_FALSE(cell->bottomTipLabel()->isHidden());
        EXPECT_TRUE(cell->statusLabel()->isHidden());
        EXPECT_EQ(cell->retryBtn()->isHidden(), !c.retry);
        EXPECT_EQ(cell->animationView()->isAnimating(), c.producing);
        EXPECT_EQ(cell->animationView()->isHidden(), !c.producing);
        EXPECT_EQ(cell->operationView()->button(VideoOperationType::Edit)->isEnabled(), c.edit);
        EXPECT_EQ(cell->operationView()->button(VideoOperationType::Publish)->isEnabled(), c.publish);
        EXPECT_EQ(cell->operationView()->button(VideoOperationType::More)->isEnabled(), c.more);
    }
}

TEST_F(PersonalRows, TheTipFitsItsTextWithinTheCellAndSitsUnderTheRetryButton)
{
    auto* cell = driver.window().add<PersonalPageSketchCell>();
    cell->setUIWith(entry(QStringLiteral("t"), VideoStatus::LocalFailed, TransReason::TooFrequent));
    const ui::Rect tip = cell->bottomTipLabel()->frame();
    const double text = ui::Font::system(12).measure(cell->bottomTipLabel()->text(), {320, 0}).width;
    EXPECT_EQ(tip.width(), text + 20);
    EXPECT_EQ(tip.midX(), 160);
    EXPECT_EQ(tip.y(), cell->retryBtn()->frame().maxY() + 12);
    EXPECT_EQ(cell->retryBtn()->frame(), ui::Rect((320 - 99) / 2.0, (180 - 93) / 2.0, 99, 56));

    cell->setUIWith(entry(QStringLiteral("t"), VideoStatus::ServiceFailedNoSpace));
    EXPECT_LE(cell->bottomTipLabel()->frame().width(), 320);
    EXPECT_EQ(cell->operationView()->frame(), ui::Rect(0, 180, 320, 44));
    cell->setFrame(ui::Rect(0, 64, 320, 232));
    driver.settle();
    driver.screenshot(QStringLiteral("feed-task-cell"));
}

TEST_F(PersonalRows, AReusedTaskCellNeverShowsThePreviousTasksCover)
{
    std::vector<std::function<void(const ui::Image&)>> pending;
    auto covers = [&](const std::shared_ptr<VideoModel>&, std::function<void(const ui::Image&)> done) {
        pending.push_back(std::move(done));
        return platform::Connection();
    };
    QImage red(16, 9, QImage::Format_RGB32);
    red.fill(Qt::red);
    const ui::Image first(red);
    auto* cell = driver.window().add<PersonalPageSketchCell>();
    cell->setUIWith(entry(QStringLiteral("a"), VideoStatus::Producing), covers);
    cell->setUIWith(entry(QStringLiteral("b"), VideoStatus::Producing), covers);
    ASSERT_EQ(pending.size(), 2u);
    pending[0](first); // the first task's cover arrives late
    EXPECT_FALSE(cell->photoView()->image() == first);
    pending[1](first);
    EXPECT_TRUE(cell->photoView()->image() == first);
}

} // namespace
