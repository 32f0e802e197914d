#include "feed_world.h"

#include "core/feed/video_player_error_view.h"
#include "core/feed/vkp_video_player.h"

#include "core/service/http_facade.h"
#include "core/transfer/cache_manager.h"
#include "core/util/localized_string.h"
#include "platform/device/application.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/window.h"
#include "support/ui_driver.h"

#include <QDir>
#include <QFileInfo>

using State = VKPVideoPlayer::PlayerState;

namespace {

class QuietDelegate : public platform::ApplicationDelegate {
public:
    bool didFinishLaunching(const platform::LaunchOptions&) override { return true; }
};

} // namespace

class InFeedPlayer : public FeedTest {
protected:
    InFeedPlayer() : host(ui::Rect(0, 0, 320, 240))
    {
        me = logIn();
        bob = otherUser("bob");
        host.addSubview(player().container());
        player().container().setFrame(host.bounds());
    }

    ~InFeedPlayer() override
    {
        player().stop();
        (void)player().container().removeFromSuperview();
    }

    VKPVideoPlayer& player() { return VKPVideoPlayer::sharePlayerInstance(); }

    std::shared_ptr<VideoModel> video(const QString& id, const QString& owner)
    {
        auto model = std::make_shared<VideoModel>();
        model->videoID = id;
        model->fsID = id;
        model->uk = owner;
        model->coverWidth = 320;
        model->coverHeight = 240;
        model->videoStatus = VideoStatus::Published;
        return model;
    }

    void play(const std::shared_ptr<VideoModel>& model)
    {
        player().setVideo(model);
        if (player().container().superview() != &host) {
            host.addSubview(player().container());
        }
        player().play();
    }

    bool errorShown() { return !player().container().errorView().isHidden(); }
    QString errorText() { return player().container().errorView().errorTipLabel().text(); }

    QString me;
    QString bob;
    ui::View host;
};

TEST_F(InFeedPlayer, ANetworkPlayFetchesOneLinkCountsOnceAndEndsOnItsCover)
{
    const QString id = addVideo(bob);
    play(video(id, bob));
    EXPECT_EQ(player().playerState(), State::FetchingURL);
    WAIT_UNTIL(player().playerState() == State::Playing && player().player().isPreparedToPlay());
    EXPECT_FALSE(player().container().fullScreenBtn().isHidden());
    EXPECT_TRUE(player().container().maskView().isHidden());
    ASSERT_NE(player().videoLogRecorder(), nullptr);
    EXPECT_TRUE(player().contentURL().startsWith("http://127.0.0.1:"));

    WAIT_UNTIL(player().playerState() == State::Stopped);
    EXPECT_EQ(player().container().superview(), nullptr);
    EXPECT_EQ(player().video(), nullptr);
    EXPECT_EQ(journal().count("/api/sharedownload"), 1u);
    ASSERT_EQ(journal().count("/reelix/count"), 1u);
    EXPECT_EQ(field(journal().entries("/reelix/count")[0], "type"), "1");
    const auto media = journal().entries("/reelix/media/" + id.toStdString() + ".mp4");
    ASSERT_FALSE(media.empty());
    EXPECT_EQ(media[0].header("Cookie"), "DOVEZ=" + JXUser::dovez().value_or(QString()).toStdString());
    EXPECT_EQ(media[0].header("User-Agent"), HTTPFacade::getUA().toStdString());
}

TEST_F(InFeedPlayer, ACachedFilePlaysWithoutALinkOrALogButStillCounts)
{
    const QString id = addVideo(bob);
    auto model = video(id, bob);
    const QString path = CacheManager::localVideoCachePath(*model).value();
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromStdString(clip(1.0)));
    file.close();

    play(model);
    WAIT_UNTIL(player().playerState() == State::Playing);
    EXPECT_EQ(player().contentURL(), path);
    EXPECT_EQ(player().videoLogRecorder(), nullptr);
    WAIT_UNTIL(player().playerState() == State::Stopped);
    EXPECT_EQ(journal().count("/api/sharedownload"), 0u);
    EXPECT_EQ(journal().count("/reelix/count"), 1u);
}

TEST_F(InFeedPlayer, AMissingFileToastsAndALinkFailureShowsTheRetryInPlace)
{
    const QString id = addVideo(bob);
    faults().add({.path = "/api/sharedownload", .errnoValue = VKPVideoPlayer::ServiceFileNotExist});
    play(video(id, bob));
    WAIT_UNTIL(player().playerState() == State::Stopped);
    EXPECT_EQ(toasts, QStringList{localizedString("Toast_Video_NotExist")});
    EXPECT_EQ(player().container().superview(), &host); // stopped in place, on its cover
    EXPECT_FALSE(errorShown());
    EXPECT_FALSE(player().container().maskView().isHidden());
    EXPECT_EQ(player().errorCode(), 0);

    faults().add({.path = "/api/sharedownload", .errnoValue = 2});
    player().play();
    WAIT_UNTIL(errorShown());
    EXPECT_EQ(errorText(), localizedString("Player_Error_Retry"));
    EXPECT_FALSE(player().container().errorView().actionBtn().isHidden());
    EXPECT_EQ(player().container().superview(), &host);

    player().container().errorView().actionBtn().sendActions(ui::ControlEvent::TouchUpInside);
    WAIT_UNTIL(player().playerState() == State::Playing);
    EXPECT_FALSE(errorShown());
    EXPECT_EQ(journal().count("/reelix/count"), 1u); // only the play that got a link
}

TEST_F(InFeedPlayer, AFailedVideoShowsItsRetryAndThenThePageDrawsNothing)
{
    testsupport::UiDriver driver;
    auto* page = driver.window().add<ui::View>(ui::Rect(0, 0, 320, 240));
    const QString id = addVideo(bob);
    faults().add(
        {.path = "/reelix/media/" + id.toStdString() + ".mp4", .times = devservice::Fault::Always, .text = ""});
    player().setVideo(video(id, bob));
    page->addSubview(player().container());
    player().container().setFrame(page->bounds());
    player().play();
    WAIT_UNTIL(errorShown());
    EXPECT_EQ(errorText(), localizedString("Player_Error_Retry"));
    // Nothing on the page changes while the error shows: no spinner turns out of sight, no picture is asked for.
    const auto drawn = driver.framesDrawnWhileQuiet();
    ASSERT_TRUE(drawn) << "the desktop never left the window alone";
    EXPECT_EQ(*drawn, 0u);
    (void)player().container().removeFromSuperview();
}

TEST_F(InFeedPlayer, ACancelledLinkRequestNeitherClearsTheNewOneNorShowsAnError)
{
    const QString id = addVideo(bob);
    faults().add({.path = "/api/sharedownload", .delay = std::chrono::milliseconds(400)});
    play(video(id, bob));
    const RequestTag first = player().dlinkRequestTag();
    player().stop();
    EXPECT_EQ(player().dlinkRequestTag(), VKPVideoPlayer::NoRequest);
    play(video(id, bob));
    EXPECT_NE(player().dlinkRequestTag(), first);
    WAIT_UNTIL(player().playerState() == State::Playing);
    EXPECT_FALSE(errorShown());
    EXPECT_TRUE(toasts.isEmpty());
}

TEST_F(InFeedPlayer, LeavingTheForegroundPausesAPreparedPlayAndStopsOneStillFetching)
{
    const QString id = addVideo(bob, 3, "[]", 4.0);
    auto& center = platform::NotificationCenter::defaultCenter();
    play(video(id, bob));
    WAIT_UNTIL(player().playerState() == State::Playing && player().player().isPreparedToPlay());
    center.post(QString::fromLatin1(platform::kApplicationWillResignActiveNotification));
    EXPECT_EQ(player().playerState(), State::Paused);
    EXPECT_TRUE(player().autoPlayForActive());
    center.post(QString::fromLatin1(platform::kApplicationDidBecomeActiveNotification));
    EXPECT_EQ(player().playerState(), State::Playing);
    player().stop();

    faults().add({.path = "/api/sharedownload", .delay = std::chrono::milliseconds(300)});
    play(video(id, bob));
    ASSERT_EQ(player().playerState(), State::FetchingURL);
    center.post(QString::fromLatin1(platform::kApplicationWillResignActiveNotification));
    EXPECT_EQ(player().playerState(), State::Stopped);
    EXPECT_FALSE(player().autoPlayForActive());
}

namespace {

/// The full-screen screen as the screens make it: it shows the player's container and says when it goes.
class FullScreen : public ui::ViewController {
public:
    FullScreen(ui::View& container, std::function<void()> close, std::function<void()> gone)
        : container_(container), close_(std::move(close)), gone_(std::move(gone))
    {}
    ~FullScreen() override { gone_(); }
    void close() { close_(); }
    void viewDidLoad() override { view()->addSubview(container_); }

private:
    ui::View& container_;
    std::function<void()> close_;
    std::function<void()> gone_;
};

} // namespace

TEST_F(InFeedPlayer, TheEndInFullScreenComesBackToTheCellAndStopsThere)
{
    std::unique_ptr<ui::ViewController> shown;
    FullScreen* screen = nullptr;
    auto& hooks = FeedHooks::shared();
    hooks.makeFullScreenPlayer = [&](ui::View& view, ui::Size size, auto close, auto gone) {
        EXPECT_EQ(size.width, 320);
        auto made = std::make_unique<FullScreen>(view, close, gone);
        screen = made.get();
        return made;
    };
    hooks.presentOverRoot = [&](std::unique_ptr<ui::ViewController> made) {
        shown = std::move(made);
        (void)shown->view();
    };
    const QString id = addVideo(bob, 3, "[]", 2.0);
    play(video(id, bob));
    WAIT_UNTIL(player().playerState() == State::Playing && !player().container().fullScreenBtn().isHidden());
    player().container().fullScreenBtn().sendActions(ui::ControlEvent::TouchUpInside);
    ASSERT_TRUE(player().isFullScreen());
    EXPECT_EQ(player().container().superview(), screen->view());
    player().stop(); // the covered page's disappearance
    EXPECT_EQ(player().playerState(), State::Playing);

    WAIT_UNTIL(player().playerState() == State::Stopped);
    EXPECT_FALSE(player().isFullScreen());
    EXPECT_EQ(player().container().superview(), nullptr);

    // Dismissed by someone else while playing: the container still comes home.
    play(video(id, bob));
    WAIT_UNTIL(player().playerState() == State::Playing && !player().container().fullScreenBtn().isHidden());
    player().container().fullScreenBtn().sendActions(ui::ControlEvent::TouchUpInside);
    ASSERT_TRUE(player().isFullScreen());
    shown.reset();
    EXPECT_FALSE(player().isFullScreen());
    EXPECT_EQ(player().container().superview(), &host);
}

TEST_F(InFeedPlayer, LosingTheNetworkWhileBufferingOffersARetryThatPlays)
{
    const QString id = addVideo(bob, 3, "[]", 2.0);
    const std::string media = "/reelix/media/" + id.toStdString() + ".mp4";
    faults().add({.path = media, .stallAt = 4096});
    play(video(id, bob));
    WAIT_UNTIL(faults().stalledCount() == 1);
    platform::Reachability::shared().setOverride(platform::NetworkStatus::NotReachable);
    faults().resumeStalled();
    WAIT_UNTIL(errorShown());
    EXPECT_EQ(errorText(), QString::fromUtf8(VKPVideoPlayer::NetworkLostText));
    EXPECT_EQ(player().container().superview(), &host);

    platform::Reachability::shared().setOverride(platform::NetworkStatus::ViaWiFi);
    player().container().errorView().actionBtn().sendActions(ui::ControlEvent::TouchUpInside);
    WAIT_UNTIL(player().playerState() == State::Playing && player().player().isPreparedToPlay());
    EXPECT_FALSE(errorShown());
}

TEST_F(InFeedPlayer, ALinkThatIsNoWebLinkIsNeverOpenedAndAFailedFetchLetsTheScreenSleep)
{
    QuietDelegate delegate;
    platform::Application app(delegate);
    app.launch();
    WAIT_UNTIL(app.state() == platform::ApplicationState::Active);
    const QString id = addVideo(bob);
    auto linkReply = [](const QString& link) {
        return QStringLiteral(R"({"errno":0,"list":[{"dlink":"%1","fs_id":"1"}]})").arg(link).toStdString();
    };

    faults().add({.path = "/api/sharedownload", .text = linkReply(QStringLiteral("file:///etc/hosts"))});
    play(video(id, bob));
    EXPECT_TRUE(app.isIdleTimerDisabled());
    WAIT_UNTIL(errorShown());
    EXPECT_EQ(errorText(), localizedString("Player_Error_Retry"));
    EXPECT_TRUE(player().contentURL().isEmpty());
    EXPECT_FALSE(app.isIdleTimerDisabled());
    EXPECT_EQ(journal().count("/reelix/count"), 0u);

    // The same reply with a web link plays: the reply was read, only its link refused.
    const QString media = world.service.url(QStringLiteral("/reelix/media/%1.mp4").arg(id));
    faults().add({.path = "/api/sharedownload", .text = linkReply(media)});
    player().container().errorView().actionBtn().sendActions(ui::ControlEvent::TouchUpInside);
    WAIT_UNTIL(player().playerState() == State::Playing);
    EXPECT_EQ(player().contentURL(), media);
    EXPECT_TRUE(app.isIdleTimerDisabled());
}
