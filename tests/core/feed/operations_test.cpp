#include "feed_world.h"

#include "core/feed/video_operation_manager.h"
#include "core/feed/video_operation_ui_helper.h"

#include "core/transfer/cache_manager.h"
#include "core/util/localized_string.h"
#include "platform/ui/alert_controller.h"

namespace {

/// Collects the results a callback receives.
struct Results {
    std::shared_ptr<HttpCallBack> callBack()
    {
        auto callback = std::make_shared<HttpCallBack>();
        callback->setDoneBlock([this](const RequestResult& result, RequestTag) { list.push_back(result); });
        return callback;
    }
    int code(std::size_t index) const { return list.at(index).error() ? list.at(index).error()->code() : 99999; }
    std::vector<RequestResult> list;
};

std::shared_ptr<VideoModel> videoWithId(const QString& id)
{
    auto video = std::make_shared<VideoModel>();
    video->videoID = id;
    video->videoStatus = VideoStatus::Published;
    return video;
}

} // namespace

class Operations : public FeedTest {
protected:
    Operations() { me = logIn(); }

    std::int64_t column(const QString& id, const std::string& name)
    {
        return devservice::cloud::integer(
            cloud()->run("SELECT " + name + " FROM cloud_videos WHERE video_id = ?", {id.toLongLong()}).at(0)[0]);
    }

    VideoOperationManager& manager() { return VideoOperationManager::sharedVideoOperationManager(); }

    QString me;
    Results results;
};

TEST_F(Operations, ADeleteLeavesTheKeptListOnlyWhenTheServiceAccepted)
{
    const QString kept = addVideo(me);
    const QString gone = addVideo(me);
    CacheManager::savePublishVideoWith({videoWithId(kept), videoWithId(gone)}, me);

    faults().add({.path = "/reelix/delete", .errnoValue = 4106 + 1});
    manager().videoDeleteWithVideoId(kept, me, results.callBack());
    WAIT_UNTIL(results.list.size() == 1);
    manager().videoDeleteWithVideoId(gone, me, results.callBack());
    WAIT_UNTIL(results.list.size() == 2);
    EXPECT_EQ(results.code(0), 4107);
    EXPECT_EQ(results.code(1), 0);
    const auto list = CacheManager::getPublishVideoWith(me);
    ASSERT_TRUE(list.has_value());
    ASSERT_EQ(list->size(), 1u);
    EXPECT_EQ(list->front()->videoID, kept);
    EXPECT_EQ(column(gone, "deleted"), 1);
}

TEST_F(Operations, AVideosRecordIsKeptAndAMissingOneIsError4101)
{
    const QString id = addVideo(otherUser("bob"));
    manager().videoInfoWithVideoId(id, results.callBack());
    WAIT_UNTIL(results.list.size() == 1);
    manager().videoInfoWithVideoId(QStringLiteral("123"), results.callBack());
    WAIT_UNTIL(results.list.size() == 2);
    const auto info = results.list[0].model<VideoInfoModel>();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->video()->videoID, id);
    EXPECT_EQ(info->video()->coverWidth, 320);
    EXPECT_EQ(CacheManager::getVideoInfoWithVideoId(id)->videoID, id);
    EXPECT_EQ(results.code(1), VideoOperationManager::VideoNotExist);
    EXPECT_EQ(field(journal().entries("/reelix/info").at(0), "video_ids"), "[\"" + id.toStdString() + "\"]");
}

TEST_F(Operations, LikesAnswerByTheServicesCodeAndNeedALogin)
{
    const QString id = addVideo(otherUser("bob"));
    VideoOperationUIHelper helper;
    std::vector<std::pair<bool, VideoOperationUIHelper::LikeFailure>> outcomes;
    auto record = [&](bool success, VideoOperationUIHelper::LikeFailure kind) { outcomes.emplace_back(success, kind); };

    helper.likeOrDeleteLike(true, id, record);
    EXPECT_FALSE(helper.canLikeOperation());
    WAIT_UNTIL(outcomes.size() == 1);
    EXPECT_TRUE(helper.canLikeOperation());
    EXPECT_EQ(column(id, "like_count"), 1);

    faults().add({.path = "/reelix/like/add", .errnoValue = VideoOperationUIHelper::RepeatAddLike});
    helper.likeOrDeleteLike(true, id, record);
    WAIT_UNTIL(outcomes.size() == 2);
    faults().add({.path = "/reelix/like/del", .errnoValue = 4101});
    helper.likeOrDeleteLike(false, id, record);
    WAIT_UNTIL(outcomes.size() == 3);
    EXPECT_EQ(outcomes[0], std::make_pair(true, VideoOperationUIHelper::LikeFailure::None));
    EXPECT_EQ(outcomes[1], std::make_pair(false, VideoOperationUIHelper::LikeFailure::AlreadyLiked));
    EXPECT_EQ(outcomes[2], std::make_pair(false, VideoOperationUIHelper::LikeFailure::Other));
    EXPECT_EQ(toasts, (QStringList{localizedString("Toast_Repeat_AddLike"), localizedString("Toast_Video_NotExist")}));
    EXPECT_EQ(column(id, "like_count"), 1);

    JXAccountManage::sharedJXAccountManage().logout();
    helper.likeOrDeleteLike(true, id, record);
    ASSERT_EQ(outcomes.size(), 4u);
    EXPECT_EQ(outcomes[3], std::make_pair(false, VideoOperationUIHelper::LikeFailure::NotLoggedIn));
    EXPECT_EQ(loginScreens, 1);
}

TEST_F(Operations, AReportReachesTheServiceOnceAndIsRemembered)
{
    const QString id = addVideo(otherUser("bob"));
    std::vector<std::unique_ptr<ui::AlertController>> sheets;
    FeedHooks::shared().showActionSheet = [&](std::unique_ptr<ui::AlertController> sheet) {
        sheets.push_back(std::move(sheet));
    };
    VideoOperationUIHelper helper;
    std::vector<bool> reported;
    helper.accuseWithVideoId(id, [&](bool done) { reported.push_back(done); });
    ASSERT_EQ(sheets.size(), 1u);
    const auto& actions = sheets[0]->actions();
    ASSERT_EQ(actions.size(), static_cast<std::size_t>(VideoOperationUIHelper::accuseReasons().size() + 1));
    EXPECT_EQ(actions.back().style, ui::AlertActionStyle::Cancel);
    actions[1].handler(); // the second reason
    WAIT_UNTIL(reported.size() == 1);
    EXPECT_TRUE(reported[0]);
    EXPECT_TRUE(CacheManager::isAccuseVideoWith(id));

    helper.accuseWithVideoId(id, [&](bool done) { reported.push_back(done); });
    EXPECT_EQ(sheets.size(), 1u);
    EXPECT_EQ(toasts.last(), localizedString("Toast_Accuse_Done"));
    EXPECT_EQ(journal().count("/reelix/accuse"), 1u);
    EXPECT_EQ(field(journal().entries("/reelix/accuse").at(0), "type"), "2");
    EXPECT_EQ(column(id, "accusations"), 1);
}
