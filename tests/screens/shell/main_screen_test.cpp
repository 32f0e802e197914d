#include "core/account/account_notifications.h"
#include "core/data/video_creation_file_model.h"
#include "core/service/zq_settings.h"
#include "core/transfer/trans_notifications.h"
#include "core/usage/log_manage.h"
#include "kits/statistics/korvo_usage_stat.h"
#include "screens/common/base_table_view_controller.h"
#include "screens/common/guide_bubble_view.h"
#include "screens/shell/main_view_controller.h"
#include "screens/shell/ui_manage.h"

#include "platform/device/application.h"
#include "platform/net/reachability.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/registry.h"
#include "platform/storage/deployment.h"
#include "platform/storage/sandbox.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/button.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/table_view.h"
#include "platform/ui/window.h"
#include "support/bus/session_bus.h"
#include "support/kept_environment.h"
#include "support/sandbox.h"
#include "support/service_fixture.h"
#include "support/ui_driver.h"
#include "support/wait.h"

#include <QUrl>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

class World {
public:
    World(std::shared_ptr<platform::Sandbox> sandbox, testsupport::ServiceFixture& service)
    {
        qputenv("REELIX_KEYCHAIN", "file");
        platform::Sandbox::setCurrent(std::move(sandbox));
        (void)platform::Deployment::shared().setServiceBase(QUrl(service.baseUrl()));
        platform::Reachability::shared().setOverride(platform::NetworkStatus::ViaWiFi);
        statistics::KorvoUsageStat::defaultStat().startWithAppId(
            platform::Deployment::shared().value(QStringLiteral("statistics.appKey")));
    }

private:
    platform::Registry registry_;
};

/// Plain rows, enough to drag.
class Rows final : public BaseDataSource {
public:
    std::unique_ptr<ui::TableViewCell> cellForRow(ui::TableView& table, const ui::IndexPath& indexPath) override
    {
        (void)table, (void)indexPath;
        return std::make_unique<ui::TableViewCell>(ui::CellStyle::Default, QStringLiteral("row"));
    }
};

/// A list screen in the hot feed's place.
class DraggableList final : public BaseTableViewController {
protected:
    void viewDidLoad() override
    {
        BaseTableViewController::viewDidLoad();
        auto list = std::make_unique<ui::TableView>(view()->bounds());
        list->setAutoresizingMask(ui::FlexibleSize);
        list->setRowHeight(60);
        for (int i = 0; i < 60; ++i) {
            rows_.dataArray << i;
        }
        list->setDataSource(&rows_);
        addRefreshHeaderViewWith(view()->addSubview(std::move(list)));
    }

private:
    Rows rows_;
};

class MainScreen : public ::testing::Test {
protected:
    MainScreen()
    {
        sandbox = platform::Sandbox::open(data.path()).value();
        world = std::make_unique<World>(sandbox, service);
    }
    ~MainScreen() override
    {
        for (auto* alert : ui::AlertController::visibleAlerts()) {
            alert->choose(0);
        }
        driver.window().setRootViewController(nullptr);
        navigation.reset();
        world.reset();
    }

    MainViewController& show()
    {
        navigation = std::make_unique<ui::NavigationController>(std::make_unique<MainViewController>());
        driver.window().setRootViewController(navigation.get());
        UIManage::sharedUIManage().setRootViewController(navigation.get());
        driver.settle();
        return static_cast<MainViewController&>(*navigation->rootViewController());
    }

    testsupport::ServiceFixture service;
    testsupport::TemporaryFolder data;
    std::shared_ptr<platform::Sandbox> sandbox;
    std::unique_ptr<World> world;
    testsupport::UiDriver driver;
    std::unique_ptr<ui::NavigationController> navigation;
};

} // namespace

TEST_F(MainScreen, TheBubbleShowsOnceAndOneTapClosesItAndReachesTheButton)
{
    int opened = 0;
    MainViewController::parts().makeCreation = [&](const QVariant&) {
        ++opened;
        return std::make_unique<ui::ViewController>();
    };
    auto& screen = show();
    EXPECT_EQ(screen.selectedIndex(), 1);
    EXPECT_TRUE(screen.tabButton(1)->isSelected());
    EXPECT_EQ(screen.tabButton(1)->titleColor(ui::StateSelected), ui::Color::hex(QStringLiteral("#ac83ed")));
    ASSERT_NE(screen.guideBubbleView(), nullptr);
    EXPECT_TRUE(ZQSettings::isMainPageReleaseGuideShowed());

    driver.tap(screen.creatVideoBtn());
    driver.settle();
    EXPECT_EQ(opened, 1);
    WAIT_UNTIL(screen.guideBubbleView() == nullptr);

    driver.window().setRootViewController(nullptr);
    auto& again = show();
    EXPECT_EQ(again.guideBubbleView(), nullptr);
}

TEST_F(MainScreen, TheLatestCreateButtonRequestWins)
{
    auto& screen = show();
    ui::ScrollView list(ui::Rect(0, 0, 100, 100));
    screen.tableViewWillBeginDragging(list);
    screen.makeCreateBtnEnable(true);
    driver.advance(600ms);
    EXPECT_DOUBLE_EQ(screen.creatVideoBtn()->alpha(), 1.0);

    screen.tableViewWillBeginDragging(list);
    driver.advance(600ms);
    EXPECT_DOUBLE_EQ(screen.creatVideoBtn()->alpha(), MainViewController::DimmedAlpha);
    screen.tableViewDidEndDragging(list);
    driver.advance(600ms);
    EXPECT_DOUBLE_EQ(screen.creatVideoBtn()->alpha(), 1.0);
}

TEST_F(MainScreen, DraggingAChildListDimsTheCreateButtonUntilTheListRestsAndATapIsCounted)
{
    MainViewController::parts().makeHotList = [] { return std::make_unique<DraggableList>(); };
    int opened = 0;
    MainViewController::parts().makeCreation = [&](const QVariant&) {
        ++opened;
        return std::make_unique<ui::ViewController>();
    };
    ZQSettings::setMainPageReleaseGuideShowed(true);
    auto& screen = show();
    ASSERT_NE(dynamic_cast<DraggableList*>(screen.selectViewController()), nullptr);

    ui::Point finger{187, 500};
    driver.press(finger);
    for (; finger.y > 300; finger.y -= 10) {
        driver.move(finger);
        driver.advance(16ms);
    }
    driver.advance(600ms);
    EXPECT_DOUBLE_EQ(screen.creatVideoBtn()->alpha(), MainViewController::DimmedAlpha);
    driver.release(finger);
    WAIT_UNTIL(screen.creatVideoBtn()->alpha() == 1.0);
    driver.advance(600ms);

    driver.tap(screen.creatVideoBtn());
    driver.settle();
    EXPECT_EQ(opened, 1);
    LogManage::sharedLogManage().waitForQueuedWork();
    const QVariantMap sources =
        LogManage::sharedLogManage().records().value(QString::fromLatin1(ZQLog_LoginUser_Convert)).toMap();
    EXPECT_TRUE(sources.contains(QStringLiteral("source=CreatVideo")))
        << sources.keys().join(QLatin1Char(' ')).toStdString();
}

TEST_F(MainScreen, ADimmedCreateButtonIgnoresTapsAndTheDraftIsKeptOnEscape)
{
    int opened = 0;
    int deleted = 0;
    QVariant openedWith;
    MainViewController::parts().localDraft = [] { return std::optional<QVariant>(QStringLiteral("draft-1")); };
    MainViewController::parts().deleteDraft = [&](const QVariant&) { ++deleted; };
    MainViewController::parts().makeCreation = [&](const QVariant& draft) {
        ++opened;
        openedWith = draft;
        return std::make_unique<ui::ViewController>();
    };
    ZQSettings::setMainPageReleaseGuideShowed(true);
    auto& screen = show();
    screen.makeCreateBtnEnable(false);
    screen.creatVideoBtnAction();
    EXPECT_TRUE(ui::AlertController::visibleAlerts().empty());

    screen.makeCreateBtnEnable(true);
    screen.creatVideoBtnAction();
    ASSERT_EQ(ui::AlertController::visibleAlerts().size(), 1u);
    driver.key(Qt::Key_Escape);
    driver.settle();
    EXPECT_EQ(deleted, 0);

    for (auto* alert : ui::AlertController::visibleAlerts()) {
        alert->choose(1); // go on with the draft
    }
    driver.settle();
    EXPECT_EQ(deleted, 0);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(openedWith.toString(), QStringLiteral("draft-1"));
}

TEST_F(MainScreen, AKickOutShowsThePromptAndReturnsHome)
{
    show();
    UIManage::sharedUIManage().addNotification();
    navigation->pushViewController(std::make_unique<ui::ViewController>(), false);
    driver.settle();
    platform::NotificationCenter::defaultCenter().post(QString::fromLatin1(ZQUserKickOutNotification));
    driver.settle();
    const auto alerts = ui::AlertController::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts.front()->alertTitle(), QStringLiteral("提示"));
    WAIT_UNTIL(navigation->viewControllers().size() == 1);
}

TEST_F(MainScreen, ASwitchAskedForDuringTheLaunchShowsTheUsersPageOnceTheScreenExists)
{
    // A tapped local notification is handled before the window and the main screen exist.
    UIManage::sharedUIManage().setRootViewController(nullptr);
    std::vector<QVariant> positioned;
    MainViewController::parts().positionPersonalPage = [&](ui::ViewController&, const QVariant& video) {
        positioned.push_back(video);
    };
    UIManage::sharedUIManage().switchToPersonalPage(QVariant(QStringLiteral("task")));
    auto& screen = show();
    WAIT_UNTIL((driver.settle(), screen.selectedIndex() == 2));
    ASSERT_EQ(positioned.size(), 1u);
    EXPECT_EQ(positioned.front().toString(), QStringLiteral("task"));
}

/// The application's delegate in what it does with local notifications: a tapped one goes to the coordinator.
struct TappingDelegate final : platform::ApplicationDelegate {
    bool didFinishLaunching(const platform::LaunchOptions&) override { return true; }
    void didReceiveLocalNotification(const platform::LocalNotification& notification) override
    {
        if (platform::Application::current()->state() != platform::ApplicationState::Active) {
            UIManage::sharedUIManage().handleLocalPushNotificationAtBackground(notification.userInfo);
        }
    }
};

TEST_F(MainScreen, ACreationThatFailsWhileMinimisedLeavesTheOpenFlowAloneUntilItsBubbleIsClicked)
{
    testsupport::SessionBus bus;
    ASSERT_TRUE(bus.ok()) << "dbus-daemon did not start";
    const auto keptBus = testsupport::keptSessionBus();
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
    testsupport::NotificationServer bubbles(bus.address());
    ASSERT_TRUE(bubbles.ok());
    TappingDelegate delegate;
    platform::Application application(delegate);
    application.launch();
    WAIT_UNTIL(application.state() == platform::ApplicationState::Active);

    show();
    UIManage::sharedUIManage().addNotification();
    UIManage::hooks().creationTaskWithVideoId = [](const QString& id) {
        return id == QLatin1String("v-failed") ? QVariant(QStringLiteral("the failed task")) : QVariant();
    };
    std::vector<QVariant> switched;
    auto switches = platform::NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(ZQSwitchToPersonalPageNotification),
        [&](const platform::Notification& n) { switched.push_back(n.object); });
    navigation->presentViewController(std::make_unique<ui::ViewController>(), false); // the creation flow
    driver.settle();
    auto* flow = navigation->presentedViewController();

    platform::NotificationCenter::defaultCenter().post(QString::fromLatin1(platform::kWindowDidMinimizeNotification));
    auto task = std::make_shared<VideoModel>();
    task->videoID = QStringLiteral("v-failed");
    task->videoStatus = VideoStatus::LocalFailed;
    platform::NotificationCenter::defaultCenter().post(
        QString::fromLatin1(ZQVideoStatusChangedNotification),
        QVariantMap{{QString::fromLatin1(ZQVideoCreateModel), QVariant::fromValue(VideoPointer(task))}});
    EXPECT_EQ(application.state(), platform::ApplicationState::Background);
    EXPECT_EQ(application.shownNotifications().size(), 1u);
    WAIT_UNTIL(bubbles.bubbles().size() == 1);
    driver.settle();
    EXPECT_EQ(navigation->presentedViewController(), flow) << "the failure alone closed the creation flow";
    EXPECT_TRUE(switched.empty());

    bubbles.click(bubbles.bubbles().front().id);
    WAIT_UNTIL((driver.settle(), switched.size() == 1));
    EXPECT_EQ(switched.front().toString(), QStringLiteral("the failed task"));
    EXPECT_EQ(navigation->presentedViewController(), nullptr);
    EXPECT_EQ(application.state(), platform::ApplicationState::Active);
}
