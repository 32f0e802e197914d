#include "service_fixture.h"

#include "core/network/network_state.h"
#include "core/service/setting_manage.h"
#include "core/service/zq_settings.h"
#include "core/util/app_folders.h"
#include "core/util/base_manage.h"

#include "devservice/core/reply.h"

#include "platform/device/application.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/notification_center.h"
#include "platform/storage/property_list.h"
#include "platform/storage/user_defaults.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

#include <functional>
#include <thread>

namespace {

class SettingsTest : public ServiceTest {
protected:
    void useUser(const std::optional<QString>& id, const std::optional<QString>& name = std::nullopt)
    {
        userId = id;
        userName = name;
    }
};

/// Answers a path with a JSON body chosen by the test, and counts the calls.
struct Scripted {
    std::function<nlohmann::json(const httplib::Request&)> reply;
    std::atomic_int calls{0};
};

void script(testsupport::ServiceFixture& service, const std::string& path, Scripted& scripted)
{
    for (const char* method : {"GET", "POST"}) {
        service.router().add(devservice::ServiceGroup::CloudApi, method, path,
                             [&scripted](const httplib::Request& request, httplib::Response& response) {
                                 ++scripted.calls;
                                 devservice::replyJson(response, scripted.reply(request));
                             });
    }
}

} // namespace

TEST_F(SettingsTest, PerUserValuesBelongToWhoeverIsLoggedIn)
{
    useUser(std::nullopt);
    EXPECT_EQ(ZQSettings::pushChannelID(), "0");
    EXPECT_EQ(ZQSettings::fileListSortType(), 2);
    EXPECT_TRUE(ZQSettings::notificationSwitchStatus());
    ZQSettings::setCurrentNickName(QString("nobody"));
    EXPECT_FALSE(platform::UserDefaults::standard().contains("kZQSettingUserAccountNickNameInfo"));
    EXPECT_EQ(QFileInfo(ZQSettings::fetchUserSettingFilePath()).dir().path(), QDir(documentsFolder()).path());

    useUser(QString("A"));
    ZQSettings::setCurrentNickName(QString("alice"));
    ZQSettings::setPushChannelID(QString("c1"));
    ZQSettings::setPushChannelID(std::nullopt);
    useUser(QString("B"));
    EXPECT_FALSE(ZQSettings::currentUserNickName());
    ZQSettings::setCurrentNickName(QString("bob"));
    useUser(QString("A"));
    EXPECT_EQ(ZQSettings::currentUserNickName(), "alice");
    EXPECT_EQ(ZQSettings::pushChannelID(), "c1");
    ZQSettings::setCurrentUserConfigWithKey("kZQSettingUserAccountNickNameInfo", 5, false);
    EXPECT_FALSE(ZQSettings::currentUserNickName());

    ZQSettings::setPushBusinessSwitchOn(9);
    ZQSettings::setPushBusinessSwitchOff(9);
    EXPECT_FALSE(ZQSettings::isPushBusinessSwitchOn(9));
    EXPECT_TRUE(ZQSettings::isPushBusinessSwitchOff(9));

    EXPECT_TRUE(ZQSettings::wifiUpload());
    EXPECT_EQ(ZQSettings::videoAutoPlayModel(), 1);
    ZQSettings::setMainPageReleaseGuideShowed(true);
    ZQSettings::setMainPageReleaseGuideShowed(false);
    EXPECT_FALSE(platform::UserDefaults::standard().contains("ZQMainPageReleaseGuideShowed"));
    ZQSettings::setThemeVersion(3);
    ZQSettings::setThemeVersion(QVariant());
    EXPECT_FALSE(ZQSettings::themeVersion().isValid());
    EXPECT_EQ(ZQSettings::weixinShareApiKey(), "wxc09f31d2a8e45b06");
}

TEST_F(SettingsTest, UserFileKeepsEveryEntryUnderConcurrentWriters)
{
    useUser(QString("0123456789abcdef0123456789abcdef"));
    EXPECT_FALSE(ZQSettings::imageDiffComplete());
    EXPECT_FALSE(ZQSettings::imageDiffCursor());
    ZQSettings::setImageDiffComplete(true);
    EXPECT_EQ(ZQSettings::fetchUserSettingDictionary()->size(), 1);
    ZQSettings::setImageDiffCursor(QString("c5"));
    ZQSettings::setImageDiffCursor(std::nullopt);
    EXPECT_TRUE(ZQSettings::imageDiffComplete());

    // The photo sync writes the cursor while callbacks write the flags: neither may lose the other's entry.
    std::thread cursorWriter([] {
        for (int i = 0; i < 40; ++i) {
            ZQSettings::setImageDiffCursor(QString("c%1").arg(i));
        }
    });
    for (int i = 0; i < 40; ++i) {
        ZQSettings::setImageDataApplyStatus(i);
    }
    cursorWriter.join();
    EXPECT_EQ(ZQSettings::imageDiffCursor(), "c39");
    EXPECT_EQ(ZQSettings::imageDataApplyStatus(), 39);
    EXPECT_TRUE(ZQSettings::imageDiffComplete());
}

TEST_F(SettingsTest, UserFileGettersSeeWhatTheFileHoldsEvenWhenChangedBehindTheApp)
{
    useUser(QString("00112233445566778899aabbccddeeff"));
    const QDateTime reported = QDateTime::fromMSecsSinceEpoch(1400000000123, QTimeZone::utc());
    ZQSettings::setImageDiffReportDate(reported);
    ZQSettings::setImageDataApplyStatus(4);
    EXPECT_EQ(ZQSettings::imageDiffReportDate(), reported.addMSecs(-123)) << "the file keeps whole seconds";
    EXPECT_EQ(ZQSettings::imageDataApplyStatus(), 4);

    // Another writer replaces the file, then it goes.
    const QString path = ZQSettings::fetchUserSettingFilePath();
    ASSERT_TRUE(platform::writePropertyListFile(path, QVariantMap{{"image_diff_cursor", "c7"}}).ok());
    EXPECT_EQ(ZQSettings::imageDiffCursor(), "c7");
    EXPECT_EQ(ZQSettings::imageDataApplyStatus(), 0);
    ZQSettings::setImageDiffComplete(true);
    EXPECT_EQ(ZQSettings::imageDiffCursor(), "c7") << "a setter starts from what the file holds";

    QFile::remove(path);
    EXPECT_FALSE(ZQSettings::imageDiffCursor().has_value());
}

TEST_F(SettingsTest, UserNameFolderIsUsedOnlyWhenItIsAPlainFolderOfItsOwn)
{
    struct Case {
        QString name;
        bool taken;
    };
    const QString id = "fedcba9876543210fedcba9876543210";
    for (const auto& each : {Case{"alice", true}, Case{"..", false}, Case{"Cache", false},
                             Case{"0123456789abcdef0123456789abcdef", false}, Case{"a/b", false}}) {
        QDir(documentsFolder()).mkpath(each.name);
        QDir(documentsFolder() + "/" + id).removeRecursively();
        useUser(id, each.name);
        const QString folder = QFileInfo(ZQSettings::fetchUserSettingFilePath()).dir().path();
        EXPECT_EQ(folder == QDir(documentsFolder()).filePath(each.name), each.taken) << each.name.toStdString();
        EXPECT_EQ(QFileInfo::exists(QDir(documentsFolder()).filePath(id)), !each.taken) << each.name.toStdString();
    }
}

TEST_F(SettingsTest, ConfigurationIsCheckedThenFetchedAndMerged)
{
    logIn();
    ZQSettings::setConfigDicForApplication(QVariantMap{{"onlywifi", 0}, {"ver", 4}, {"keep", "k"}});
    Scripted invoke;
    invoke.reply = [](const httplib::Request& request) {
        if (request.get_param_value("type") == "cfgcheck") {
            return nlohmann::json{{"errno", 0}, {"cfg", {{"application", 5}, {"other", 1}}}};
        }
        return nlohmann::json{
            {"errno", 0},
            {"cfg", {{"application", {{"onlywifi", "1"}, {"ver", 5}, {"gone", nullptr}}}, {"other", {{"x", 1}}}}}};
    };
    script(service, "/api/cfginvoke", invoke);
    auto& manager = SettingManage::sharedSettingManage();
    manager.refreshServerCfgConfig(0);
    EXPECT_TRUE(manager.isConfigRequestOngoing(0));
    manager.refreshServerCfgConfig(0); // one at a time
    WAIT_UNTIL(invoke.calls == 2 && !manager.isConfigRequestOngoing(0));
    const auto entries = service.journal().entries("/api/cfginvoke");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_NE(entries[0].body.find("%7B%22application%22%3A4%7D"), std::string::npos) << entries[0].body;
    EXPECT_NE(entries[1].body.find("%7B%22application%22%3A5%7D"), std::string::npos) << entries[1].body;
    const auto stored = ZQSettings::globalConfigDicForApplication();
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, (QVariantMap{{"onlywifi", "1"}, {"ver", 5}, {"keep", "k"}}));
    EXPECT_TRUE(manager.isOnlyWifiUploadLog());

    manager.refreshServerCfgConfig(2);
    WAIT_UNTIL(service.journal().count("/api/cfgactivity") == 1);
    EXPECT_FALSE(manager.getCfgConfigDic(2));
}

TEST_F(SettingsTest, BooleansReadAsTheAppReadsThem)
{
    struct Case {
        QVariant value;
        bool expected;
    };
    for (const auto& each : {Case{1, true}, Case{0, false}, Case{"Yes", true}, Case{"  +007", true}, Case{"0", false},
                             Case{"no", false}, Case{QVariantList{1}, false}, Case{QVariant(), false}}) {
        EXPECT_EQ(SettingManage::readsAsTrue(each.value), each.expected) << each.value.toString().toStdString();
    }
}

TEST_F(SettingsTest, VideoNotificationSwitchFollowsTheService)
{
    logIn();
    auto& manager = SettingManage::sharedSettingManage();
    Replies set;
    manager.setupBusinessSwitch(true, SettingManage::VideoNotifySwitch, set.callBack());
    ASSERT_TRUE(settle(set));
    EXPECT_TRUE(ZQSettings::videoNotifyClosed());

    Scripted get;
    get.reply = [](const httplib::Request&) { return nlohmann::json{{"errno", 0}, {"list", {{"2048", 0}}}}; };
    script(service, "/api/account/getswitch", get);
    Replies read;
    manager.getBusinessSwitchType(SettingManage::VideoNotifySwitch, read.callBack());
    ASSERT_TRUE(settle(read));
    EXPECT_FALSE(ZQSettings::videoNotifyClosed());

    service.faults().add({.path = "/api/account/getswitch", .status = 500});
    ZQSettings::setVideoNotifyClose(true);
    Replies failed;
    manager.getBusinessSwitchType(SettingManage::VideoNotifySwitch, failed.callBack());
    Replies probe;
    const RequestTag after = HTTPFacade::getVersion(probe.callBack()); // the failed read's tag is the one before
    WAIT_UNTIL(!HTTPFacade::httpDataSource().isRegistered(after - 1));
    testsupport::processEvents();
    EXPECT_TRUE(failed.results.empty()); // a failed read tells its caller nothing
    EXPECT_TRUE(ZQSettings::videoNotifyClosed());
}

TEST_F(SettingsTest, OwnActivityReportGoesOutOncePerDay)
{
    platform::ManualClock clock;
    logIn();
    auto& manager = SettingManage::sharedSettingManage();
    manager.addNotification();
    auto& center = platform::NotificationCenter::defaultCenter();
    center.post(ZQUserLoginInNotification);
    center.post(platform::kApplicationDidBecomeActiveNotification); // one is outstanding
    WAIT_UNTIL(manager.isHasReportActiveLog());
    EXPECT_EQ(service.journal().count("/api/report/user"), 1u);
    EXPECT_NE(service.journal().entries("/api/report/user")[0].target.find("action=reelix_iphone&"), std::string::npos);

    center.post(platform::kApplicationDidBecomeActiveNotification);
    testsupport::processEvents();
    EXPECT_EQ(service.journal().count("/api/report/user"), 1u);
    clock.advance(std::chrono::hours(25));
    center.post(platform::kApplicationDidBecomeActiveNotification);
    WAIT_UNTIL(service.journal().count("/api/report/user") == 2u);

    userId.reset();
    clock.advance(std::chrono::hours(25));
    center.post(platform::kApplicationDidBecomeActiveNotification);
    testsupport::processEvents();
    EXPECT_EQ(service.journal().count("/api/report/user"), 2u);
}

TEST_F(SettingsTest, FreeSpaceIsClaimedOnceAndALogoutCancelsTheClaim)
{
    logIn();
    auto& manager = SettingManage::sharedSettingManage();
    service.faults().add({.path = "/activity/receive", .delay = std::chrono::milliseconds(300)});
    Replies first;
    Replies second;
    const auto tag = manager.receiveFreeSpaceTask(first.callBack(), 1);
    EXPECT_EQ(manager.receiveFreeSpaceTask(second.callBack(), 1), tag);
    manager.handleLogOut();
    ASSERT_TRUE(settle(first));
    EXPECT_EQ(first.errorCode(), -1002);
    EXPECT_TRUE(second.results.empty());
    EXPECT_FALSE(ZQSettings::isReceiveSpaceTaskCompleted());

    Replies granted;
    manager.receiveFreeSpaceTask(granted.callBack(), 1);
    ASSERT_TRUE(settle(granted));
    EXPECT_TRUE(granted.last().model());
    EXPECT_TRUE(ZQSettings::isReceiveSpaceTaskCompleted());
    EXPECT_EQ(manager.receiveFreeSpaceTask(nullptr, 1), SettingManage::NoRequest);
}
