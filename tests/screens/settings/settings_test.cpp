#include "settings_fixture.h"

#include "core/account/jx_user.h"
#include "core/network/network_state.h"
#include "core/service/setting_manage.h"
#include "core/service/zq_settings.h"
#include "core/transfer/video_down_operation.h"
#include "screens/settings/jx_setting_table_cell.h"
#include "screens/settings/setting_view_controller.h"
#include "screens/settings/social_account_view_controller.h"
#include "screens/shell/ui_manage.h"

#include "platform/runtime/notification_center.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/controls.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "support/wait.h"

#include <QDir>
#include <QFile>

using Row = SettingViewController::Row;

namespace {

class Settings : public SettingsTest {
protected:
    SettingViewController& open()
    {
        show(std::make_unique<SettingViewController>());
        return static_cast<SettingViewController&>(*navigation->rootViewController());
    }

    static std::vector<Row> rows(SettingViewController& screen, int section)
    {
        std::vector<Row> found;
        auto* table = screen.settingTableView();
        for (int row = 0; row < table->numberOfRows(section); ++row) {
            found.push_back(screen.rowAt({section, row}));
        }
        return found;
    }

    JXSettingTableCell* cell(SettingViewController& screen, Row wanted)
    {
        driver.settle();
        for (int section = 0; section < 3; ++section) {
            for (int row = 0; row < screen.settingTableView()->numberOfRows(section); ++row) {
                if (screen.rowAt({section, row}) == wanted) {
                    return dynamic_cast<JXSettingTableCell*>(screen.settingTableView()->cellForRow({section, row}));
                }
            }
        }
        return nullptr;
    }

    void tapRow(SettingViewController& screen, Row wanted)
    {
        auto* found = cell(screen, wanted);
        ASSERT_NE(found, nullptr);
        driver.tap(found);
        driver.advance(std::chrono::milliseconds(600)); // a push slides in
    }

    void back()
    {
        navigation->popToRootViewController(false);
        driver.advance(std::chrono::milliseconds(600));
    }

    int posted(const char* name)
    {
        return static_cast<int>(std::count(seen.begin(), seen.end(), QString::fromLatin1(name)));
    }

    void observe(const char* name)
    {
        observers.push_back(platform::NotificationCenter::defaultCenter().addObserver(
            QString::fromLatin1(name), [this](const platform::Notification& n) { seen.append(n.name); }));
    }

    QStringList seen;
    std::vector<platform::Connection> observers;
};

} // namespace

TEST_F(Settings, ALoggedOutFreshInstallShowsTwoSwitchRowsAndNoLogout)
{
    auto& screen = open();
    driver.screenshot(QStringLiteral("settings-logged-out"));
    EXPECT_EQ(rows(screen, 0), (std::vector<Row>{Row::WifiCreate, Row::AutoPlay}));
    EXPECT_EQ(rows(screen, 1), (std::vector<Row>{Row::ShareBind, Row::Feedback, Row::About}));
    EXPECT_EQ(rows(screen, 2), (std::vector<Row>{Row::Cache}));
    EXPECT_EQ(screen.settingTableView()->tableFooterView(), nullptr);
    EXPECT_TRUE(cell(screen, Row::WifiCreate)->accessorySwitch()->isOn());
    EXPECT_EQ(cell(screen, Row::AutoPlay)->accessoryLabel()->text(), QStringLiteral("仅WiFi"));
    EXPECT_EQ(cell(screen, Row::Cache)->accessoryLabel()->text(), QStringLiteral("0.0M"));

    // A pressed row shows the row picture behind its title; a switch row shows none.
    for (const Row row : {Row::About, Row::WifiCreate}) {
        auto* pressed = cell(screen, row);
        driver.press(driver.centerOf(pressed->textLabel()));
        driver.advance(std::chrono::milliseconds(200));
        EXPECT_EQ(pressed->showsSelectBackgroundImage(), row != Row::WifiCreate);
        if (row == Row::About) {
            driver.screenshot(QStringLiteral("settings-pressed-row"));
        }
        driver.release(driver.centerOf(pressed->textLabel()));
        driver.settle();
        EXPECT_FALSE(pressed->showsSelectBackgroundImage());
    }

    // Off the Wi-Fi-only switch goes: posted, not counted while logged out.
    observe(ZQNetworkWifiSwitch);
    auto* wifi = cell(screen, Row::WifiCreate)->accessorySwitch();
    driver.tap(wifi);
    driver.settle();
    EXPECT_FALSE(ZQSettings::wifiUpload());
    EXPECT_EQ(posted(ZQNetworkWifiSwitch), 1);
    EXPECT_TRUE(countedSettingSources().isEmpty());

    ZQSettings::setCurrentVersionIsOld(true);
    platform::NotificationCenter::defaultCenter().post(QString::fromLatin1(ZQVersionCheckCompletedNotification));
    driver.settle();
    EXPECT_EQ(rows(screen, 1), (std::vector<Row>{Row::ShareBind, Row::Version, Row::Feedback, Row::About}));
}

TEST_F(Settings, TheCacheRowShowsTheCachedVideosAndClearingEmptiesThem)
{
    // Three mebibytes of cached video, as the pre-download leaves them.
    const auto folder = VideoDownOperation::localVideoRootPath();
    ASSERT_TRUE(folder);
    QFile video(QDir(*folder).filePath(QStringLiteral("cached.mp4")));
    ASSERT_TRUE(video.open(QIODevice::WriteOnly));
    ASSERT_EQ(video.write(QByteArray(3 * 1024 * 1024, 'v')), 3 * 1024 * 1024);
    video.close();

    auto& screen = open();
    EXPECT_EQ(cell(screen, Row::Cache)->accessoryLabel()->text(), QStringLiteral("3.0M"));
    tapRow(screen, Row::Cache);
    ASSERT_EQ(ui::AlertController::visibleAlerts().size(), 1u);
    EXPECT_EQ(ui::AlertController::visibleAlerts()[0]->alertTitle(), QStringLiteral("确定要清除缓存吗？"));
    ASSERT_TRUE(choose(QStringLiteral("确定")));
    WAIT_UNTIL(cell(screen, Row::Cache)->accessoryLabel()->text() == QStringLiteral("0.0M"));
    EXPECT_FALSE(video.exists());
}

TEST_F(Settings, TheChooserStoresTheModeAndTheListFollows)
{
    ZQSettings::setVideoAutoPlayModel(7);
    auto& screen = open();
    EXPECT_EQ(cell(screen, Row::AutoPlay)->accessoryLabel()->text(), QStringLiteral("关闭"));
    tapRow(screen, Row::AutoPlay);
    auto* chooser = dynamic_cast<VideoModelSettingViewController*>(navigation->topViewController());
    ASSERT_NE(chooser, nullptr);
    driver.settle();
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(chooser->settingTableView()->cellForRow({0, row})->accessoryView(), nullptr)
            << "no check for a stored value outside the modes";
    }

    driver.tap(chooser->settingTableView()->cellForRow({0, 0}));
    driver.settle();
    EXPECT_EQ(ZQSettings::videoAutoPlayModel(), 0);
    EXPECT_NE(chooser->settingTableView()->cellForRow({0, 0})->accessoryView(), nullptr);
    EXPECT_EQ(navigation->topViewController(), chooser) << "the chooser stays open";
    EXPECT_EQ(countedSettingSources(), QStringList{QStringLiteral("source=Setting_Play_all op=videosetting@#count=1")});
    EXPECT_EQ(cell(screen, Row::AutoPlay)->accessoryLabel()->text(), QStringLiteral("所有网络"));
}

TEST_F(Settings, LoggedInTheSwitchesCountAndARefusedNotificationSwitchFlipsBack)
{
    logIn();
    auto& screen = open();
    EXPECT_EQ(rows(screen, 0), (std::vector<Row>{Row::WifiCreate, Row::CreateNotify, Row::AutoPlay}));
    ASSERT_NE(screen.settingTableView()->tableFooterView(), nullptr);
    // The switch state the screen asks for at load reloads the list; the taps come after it.
    WAIT_UNTIL(service.journal().count("/api/account/getswitch") == 1u);
    pause();

    // Wi-Fi-only on counts "Setting_WifiOff", as it always has.
    ZQSettings::setWifiUpload(false);
    screen.settingTableView()->reloadData();
    driver.tap(cell(screen, Row::WifiCreate)->accessorySwitch());
    driver.settle();
    EXPECT_TRUE(ZQSettings::wifiUpload());
    EXPECT_EQ(countedSettingSources(), QStringList{QStringLiteral("source=Setting_WifiOff op=videosetting@#count=1")});

    auto notify = [&] { return cell(screen, Row::CreateNotify)->accessorySwitch(); };
    ASSERT_TRUE(notify()->isOn());
    service.faults().add({.path = "/api/account/setswitch", .errnoValue = 2});
    driver.tap(notify());
    WAIT_UNTIL(service.journal().count("/api/account/setswitch") == 1u);
    WAIT_UNTIL(driver.findByText(QStringLiteral("处理失败")) != nullptr);
    WAIT_UNTIL(notify()->isOn());
    EXPECT_FALSE(ZQSettings::videoNotifyClosed());
}

TEST_F(Settings, TheLogoutButtonAsksAndLogsOut)
{
    logIn();
    auto& screen = open();
    auto* logout = driver.findByText(QStringLiteral("退出当前帐号"));
    ASSERT_NE(logout, nullptr);
    driver.tap(logout);
    driver.settle();
    ASSERT_EQ(ui::AlertController::visibleAlerts().size(), 1u);
    EXPECT_EQ(ui::AlertController::visibleAlerts()[0]->alertTitle(), QStringLiteral("确认退出帐号么?"));
    ASSERT_TRUE(choose(QStringLiteral("确认退出")));
    WAIT_UNTIL(!JXUser::isLogin());
    (void)screen;
}

TEST_F(Settings, TheRowsOpenTheirScreens)
{
    int aboutOpened = 0;
    SettingHooks::shared().makeAboutScreen = [&] {
        ++aboutOpened;
        return std::make_unique<ui::ViewController>();
    };
    tapRow(open(), Row::About);
    EXPECT_EQ(aboutOpened, 1);

    tapRow(open(), Row::ShareBind);
    EXPECT_NE(dynamic_cast<SocialAccountViewController*>(navigation->topViewController()), nullptr);

    auto& screen = open();
    tapRow(screen, Row::Feedback);
    EXPECT_NE(navigation->topViewController(), &screen) << "the feedback kit's page is pushed";
}
