// The producer's checks, answered as a user would answer its alerts.
#include "creation_world.h"

#include "core/creation/video_producer.h"

#include "core/transfer/file_upload_down_engine.h"

#include "core/account/jx_user.h"
#include "core/network/network_state.h"
#include "core/service/zq_settings.h"
#include "core/util/localized_string.h"

namespace {

using namespace std::chrono_literals;

/// Records what the producer shows and answers each alert with the button it is told to tap.
class Screens : public VideoProducerPresenter {
public:
    void showAlert(const QString& message, const QString&, const QStringList&, std::function<void(int)> answer) override
    {
        alerts.push_back(message);
        pending = std::move(answer);
    }
    void showErrorWithStatus(const QString& text) override { toasts.push_back(text); }
    void login(std::function<void()> closedWithoutLogin) override
    {
        ++loginPages;
        closeLogin = std::move(closedWithoutLogin);
    }
    void modifyNickname(std::function<void(bool, const QString&)> done) override
    {
        ++nicknameEditors;
        nicknameDone = std::move(done);
    }
    void switchToPersonalPage(const std::shared_ptr<VideoModel>&) override { ++personalPages; }

    void tap(int button)
    {
        auto answer = std::exchange(pending, nullptr);
        ASSERT_TRUE(answer);
        answer(button);
    }

    QStringList alerts;
    QStringList toasts;
    std::function<void(int)> pending;
    std::function<void()> closeLogin;
    std::function<void(bool, const QString&)> nicknameDone;
    int loginPages = 0;
    int nicknameEditors = 0;
    int personalPages = 0;
};

QString text(const char* key)
{
    return localizedString(QString::fromLatin1(key));
}

} // namespace

class Producer : public CreationTest {
protected:
    Producer()
    {
        manualClock.emplace();
        screens = std::make_shared<Screens>();
        producer().setPresenter(screens);
    }

    static VideoProducer& producer() { return VideoProducer::sharedVideoProducer(); }

    std::shared_ptr<VideoModel> model()
    {
        manualClock->advance(1ms); // local ids are made from the time
        auto video = std::make_shared<VideoModel>();
        video->themeID = QStringLiteral("1");
        video->musicID = QStringLiteral("2");
        return video;
    }

    /// Tasks the producer created: each is handed to the manager, which marks it uploading.
    int created() const { return int(producer().cachedModels().size()) + earlier; }

    std::shared_ptr<Screens> screens;
    int earlier = 0;
};

TEST_F(Producer, NoNetworkShowsTheToastAndMobileDataAsksFirst)
{
    logIn();
    platform::Reachability::shared().setOverride(platform::NetworkStatus::NotReachable);
    producer().produceVideo(model());
    EXPECT_EQ(screens->toasts, QStringList{text("Http_Error_Tip2")});
    EXPECT_EQ(created(), 0);

    platform::Reachability::shared().setOverride(platform::NetworkStatus::ViaCellular);
    ZQSettings::setWifiUpload(true);
    int switches = 0;
    observe(ZQNetworkWifiSwitch, [&](const platform::Notification&) { ++switches; });
    producer().produceVideo(model());
    ASSERT_EQ(screens->alerts, QStringList{text("VideoProduce_Network")});
    screens->tap(0);
    EXPECT_TRUE(ZQSettings::wifiUpload());
    EXPECT_EQ(created(), 0);

    producer().produceVideo(model());
    screens->tap(1);
    EXPECT_FALSE(ZQSettings::wifiUpload());
    EXPECT_EQ(switches, 1);
    EXPECT_EQ(created(), 1);
    EXPECT_EQ(screens->personalPages, 1);
    EXPECT_EQ(producer().videoModel()->videoStatus, VideoStatus::Uploading);
}

TEST_F(Producer, ALoginPageLeftWithoutLoginEndsTheRunForGood)
{
    producer().produceVideo(model());
    EXPECT_EQ(screens->loginPages, 1);
    ASSERT_TRUE(screens->closeLogin);
    screens->closeLogin();
    EXPECT_FALSE(producer().isWaitingForLogin());
    logIn();
    EXPECT_EQ(created(), 0); // a later login uploads nothing that was abandoned

    JXAccountManage::sharedJXAccountManage().logout();
    WAIT_UNTIL(!JXUser::isLogin());
    producer().produceVideo(model());
    EXPECT_EQ(screens->loginPages, 2);
    logIn();
    EXPECT_EQ(created(), 1); // resumed at the anti-spam check without further action
    EXPECT_FALSE(producer().isWaitingForLogin());
}

TEST_F(Producer, AUserWithoutNicknameSetsOneFirst)
{
    logIn("nameless", false);
    producer().produceVideo(model());
    EXPECT_EQ(screens->nicknameEditors, 1);
    screens->nicknameDone(false, QString());
    EXPECT_EQ(created(), 0);
    producer().produceVideo(model());
    screens->nicknameDone(true, QStringLiteral("maker"));
    EXPECT_EQ(created(), 1);
}

TEST_F(Producer, AFourthCreationWithinAMinuteIsRefused)
{
    logIn();
    for (int i = 0; i < 3; ++i) {
        producer().produceVideo(model());
        manualClock->advance(10s);
    }
    EXPECT_EQ(created(), 3);
    const auto oldest = producer().cachedModels().front();
    producer().produceVideo(model());
    EXPECT_EQ(screens->alerts, QStringList{text("VideoProduce_AntiSpam")});
    EXPECT_EQ(producer().cachedModels().front(), oldest);

    manualClock->advance(30s); // 60 s after the first
    producer().produceVideo(model());
    EXPECT_EQ(screens->alerts.size(), 1);
    EXPECT_NE(producer().cachedModels().front(), oldest);
    EXPECT_EQ(producer().cachedModels().size(), 3u);
}

TEST_F(Producer, TenUnfinishedVideosRefuseANewOneButNotAnEdit)
{
    logIn();
    const VideoStatus counted[] = {VideoStatus::Uploading, VideoStatus::Producing, VideoStatus::Produced};
    for (int i = 0; i < 9; ++i) {
        auto task = model();
        task->videoStatus = counted[i % 3];
        ASSERT_TRUE(VideoCreationFileDAO::insert(task.get()));
    }
    for (VideoStatus other : {VideoStatus::Published, VideoStatus::ServiceFailed, VideoStatus::LocalFailed}) {
        auto task = model();
        task->videoStatus = other;
        ASSERT_TRUE(VideoCreationFileDAO::insert(task.get()));
    }
    producer().produceVideo(model()); // the tenth
    EXPECT_EQ(created(), 1);
    EXPECT_TRUE(screens->alerts.isEmpty());

    VideoCreateManage::sharedVideoCreateManage().engine().waitForBookkeeping();
    manualClock->advance(70s);
    producer().produceVideo(model());
    ASSERT_EQ(screens->alerts, QStringList{text("VideoProduce_Draft")});
    screens->tap(1);
    EXPECT_EQ(created(), 1);
    EXPECT_EQ(screens->personalPages, 2);

    auto edit = model();
    edit->createType = VideoCreateType::NewVersion;
    producer().produceVideo(edit);
    EXPECT_EQ(created(), 2);
}
