#include "core/account/account_notifications.h"
#include "core/account/jx_account_manage.h"
#include "core/account/jx_user.h"
#include "core/service/http_facade.h"
#include "core/service/zq_settings.h"
#include "core/usage/log_manage.h"
#include "core/usage/ui_log_manager.h"
#include "core/util/crypte_tool.h"
#include "kits/statistics/korvo_usage_stat.h"
#include "kits/statistics/korvo_usage_stat_controller.h"

#include "platform/crypto/gzip.h"
#include "platform/net/reachability.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/registry.h"
#include "platform/storage/atomic_file.h"
#include "platform/storage/deployment.h"
#include "platform/storage/property_list.h"
#include "platform/storage/sandbox.h"
#include "support/login/login_page.h"
#include "support/sandbox.h"
#include "support/service_fixture.h"
#include "support/wait.h"

#include <QFileInfo>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

const std::string UploadPath = "/statistics";

class World {
public:
    World(std::shared_ptr<platform::Sandbox> sandbox, testsupport::ServiceFixture& service)
    {
        qputenv("REELIX_KEYCHAIN", "file");
        platform::Sandbox::setCurrent(std::move(sandbox));
        (void)platform::Deployment::shared().setServiceBase(QUrl(service.baseUrl()));
        platform::Reachability::shared().setOverride(platform::NetworkStatus::ViaWiFi);
    }

private:
    platform::Registry registry_;
};

/// The file part "userfile" of a multipart body.
QByteArray userFile(const devservice::JournalEntry& entry)
{
    const std::string type = entry.header("Content-Type");
    const auto at = type.find("boundary=");
    if (at == std::string::npos) {
        return {};
    }
    const QByteArray boundary = "--" + QByteArray::fromStdString(type.substr(at + 9));
    const QByteArray body = QByteArray::fromStdString(entry.body);
    const auto part = body.indexOf("name=\"userfile\"");
    if (part < 0) {
        return {};
    }
    const auto start = body.indexOf("\r\n\r\n", part) + 4;
    const QByteArray closing = "\r\n" + boundary;
    const auto end = body.indexOf(closing, start);
    return body.mid(start, end - start);
}

/// The upload's lines, deciphered and unpacked as the log service does.
QStringList uploadedLines(const devservice::JournalEntry& entry)
{
    const QByteArray key = platform::Deployment::shared().value(QStringLiteral("usage.logKey")).toLatin1();
    QByteArray data = userFile(entry);
    Rc4State state{};
    rc4Setup(state, reinterpret_cast<const std::uint8_t*>(key.constData()), static_cast<std::size_t>(key.size()));
    rc4Crypt(state, reinterpret_cast<const std::uint8_t*>(data.constData()),
             reinterpret_cast<std::uint8_t*>(data.data()), static_cast<std::size_t>(data.size()));
    const auto text = platform::gzipDecompress(data);
    if (!text) {
        return {};
    }
    const QString all = QString::fromUtf8(text.value());
    EXPECT_TRUE(all.endsWith(QStringLiteral("\r\n")));
    QStringList lines = all.split(QStringLiteral("\r\n"));
    lines.removeLast();
    lines.sort();
    return lines;
}

class UsageLog : public ::testing::Test {
protected:
    UsageLog()
    {
        sandbox = platform::Sandbox::open(data.path()).value();
        launch();
    }
    ~UsageLog() override
    {
        observers.clear();
        world.reset();
    }

    void launch()
    {
        observers.clear();
        world.reset();
        world = std::make_unique<World>(sandbox, service);
        JXAccountManage::sharedJXAccountManage().handleApplicationLaunched({});
        observers.push_back(platform::NotificationCenter::defaultCenter().addObserver(
            QString::fromLatin1(ZQLogUploadCompleteNotification), [this](const auto&) { ++completed; }));
    }

    void logIn(const QString& name = QStringLiteral("carol"))
    {
        ASSERT_TRUE(testsupport::logInThroughTheLoginPage(service.url(QStringLiteral("/passport/login")), name));
        WAIT_UNTIL(JXUser::isLogin() && JXUser::dovez().has_value());
    }

    QString prefix() const
    {
        return QStringLiteral("username=%1@#jxuss=%2@#").arg(*JXUser::userId(), *JXUser::dovez());
    }

    static QString key(const char* name) { return QString::fromLatin1(name); }

    testsupport::ServiceFixture service;
    testsupport::TemporaryFolder data;
    std::shared_ptr<platform::Sandbox> sandbox;
    std::unique_ptr<World> world;
    std::vector<platform::Connection> observers;
    int completed = 0;
};

} // namespace

TEST_F(UsageLog, CountsEachKindOfRecordAndWritesAfterABatchOfTwenty)
{
    auto& log = LogManage::sharedLogManage();
    log.addLogKey(key(ZQLog_UploadFail_CloudFull), 5);
    log.addLogKey(QStringLiteral("ZQLog_Not_A_Key"), 3);
    log.addMutiLogKey(key(ZQLog_UploadFail_PrecreateFail), 5);
    log.addMutiLogKey(key(ZQLog_UploadFail_PrecreateFail), 5);
    log.addMutiLogKey(key(ZQLog_UploadFail_PrecreateFail), 31);
    log.addMutiLogKey(key(ZQLog_Video_Setting), 7); // a per-source key is no per-code key
    log.addMutiLogKey(key(ZQLog_Video_Setting), 1, QStringLiteral("Setting_WifiOn"));
    log.addMutiLogKey(key(ZQLog_Video_Setting), 2, QStringLiteral("Setting_WifiOn"));
    log.addMutiLogKey(key(ZQLog_Video_Setting), 1, QStringLiteral("Setting_Play_all"));

    const QVariantMap records = log.records();
    EXPECT_EQ(records.value(key(ZQLog_UploadFail_CloudFull)).toString(),
              QStringLiteral("op=uploadfail@#reason=5@#count=5"));
    EXPECT_FALSE(records.contains(QStringLiteral("ZQLog_Not_A_Key")));
    const QVariantMap codes = records.value(key(ZQLog_UploadFail_PrecreateFail)).toMap();
    EXPECT_EQ(codes.value(QStringLiteral("5")).toInt(), 2);
    EXPECT_EQ(codes.value(QStringLiteral("31")).toInt(), 1);
    const QVariantMap sources = records.value(key(ZQLog_Video_Setting)).toMap();
    EXPECT_EQ(sources.size(), 2);
    EXPECT_EQ(sources.value(QStringLiteral("source=Setting_WifiOn")).toString(),
              QStringLiteral("op=videosetting@#count=3"));
    EXPECT_EQ(sources.value(QStringLiteral("source=Setting_Play_all")).toString(),
              QStringLiteral("op=videosetting@#count=1"));
    // 5 for the counter with count 5, one for each other addition that a table knows.
    EXPECT_EQ(log.addCount(), 5 + 3 + 3);
    EXPECT_FALSE(QFileInfo::exists(log.filePath()));

    for (int i = 0; i < 8; ++i) {
        log.addLogKey(key(ZQLog_Upload_Success), 1);
    }
    EXPECT_EQ(log.addCount(), 19);
    EXPECT_FALSE(QFileInfo::exists(log.filePath()));
    log.addLogKey(key(ZQLog_Upload_Success), 1);
    EXPECT_EQ(log.addCount(), 0);
    const auto stored = platform::readPropertyListFile(log.filePath());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored.value().toMap().value(key(ZQLog_Upload_Success)).toString(),
              QStringLiteral("op=uploadsuccess@#count=9"));
    // Logged out, nothing was sent.
    EXPECT_EQ(service.journal().count(UploadPath), 0u);
}

TEST_F(UsageLog, ADamagedStoreCountsAsEmptyAndWrongRecordsAsAbsent)
{
    const QString path = sandbox->documents() + QStringLiteral("/loglist.plist");
    ASSERT_TRUE(platform::writeFileAtomically(path, QByteArray()));
    launch();
    EXPECT_TRUE(LogManage::sharedLogManage().records().isEmpty());

    QVariantMap wrong;
    wrong.insert(key(ZQLog_Upload_Success), QVariantList{1, 2});
    wrong.insert(key(ZQLog_UploadFail_CreateFail), QStringLiteral("text"));
    wrong.insert(key(ZQLog_Video_Share), 4);
    // Empty texts and a text without a count are no records either.
    wrong.insert(key(ZQLog_Download_Fail), QString());
    wrong.insert(key(ZQLog_User_Logout), QStringLiteral("userlogout"));
    wrong.insert(key(ZQLog_Video_Hot), QVariantMap{{QStringLiteral("source=feed"), QString()}});
    wrong.insert(QStringLiteral("ZQLog_Not_A_Key"), QStringLiteral("op=other@#count=1"));
    ASSERT_TRUE(platform::writePropertyListFile(path, wrong));
    launch();
    auto& log = LogManage::sharedLogManage();
    log.addLogKey(key(ZQLog_Upload_Success), 2);
    log.addMutiLogKey(key(ZQLog_UploadFail_CreateFail), 9);
    log.addMutiLogKey(key(ZQLog_Video_Share), 1, QStringLiteral("hot"));
    log.addLogKey(key(ZQLog_Download_Fail), 1);
    log.addLogKey(key(ZQLog_User_Logout), 3);
    log.addMutiLogKey(key(ZQLog_Video_Hot), 2, QStringLiteral("feed"));
    log.addLogKey(QStringLiteral("ZQLog_Not_A_Key"), 1);
    const QVariantMap records = log.records();
    EXPECT_EQ(records.value(key(ZQLog_Upload_Success)).toString(), QStringLiteral("op=uploadsuccess@#count=2"));
    EXPECT_EQ(records.value(key(ZQLog_UploadFail_CreateFail)).toMap().value(QStringLiteral("9")).toInt(), 1);
    EXPECT_EQ(records.value(key(ZQLog_Video_Share)).toMap().value(QStringLiteral("source=hot")).toString(),
              QStringLiteral("op=videoshare@#count=1"));
    EXPECT_EQ(records.value(key(ZQLog_Download_Fail)).toString(), QStringLiteral("op=downfail@#count=1"));
    EXPECT_EQ(records.value(key(ZQLog_User_Logout)).toString(), QStringLiteral("op=userlogout@#count=3"));
    EXPECT_EQ(records.value(key(ZQLog_Video_Hot)).toMap().value(QStringLiteral("source=feed")).toString(),
              QStringLiteral("op=videohot@#count=2"));
    EXPECT_EQ(records.value(QStringLiteral("ZQLog_Not_A_Key")).toString(), QStringLiteral("op=other@#count=1"))
        << "a key of no table is not counted";
    EXPECT_EQ(log.addCount(), 2 + 1 + 1 + 1 + 3 + 1);
}

TEST_F(UsageLog, AWrittenStoreIsUploadedOnlyOnceItsFileIsPastTenKilobytes)
{
    logIn();
    auto& log = LogManage::sharedLogManage();
    const auto settle = [&] {
        log.waitForQueuedWork();
        testsupport::waitUntil([] { return false; }, std::chrono::milliseconds(100));
        log.waitForQueuedWork();
    };
    for (int i = 0; i < LogManage::BatchSize; ++i) {
        log.addMutiLogKey(key(ZQLog_Video_Hot), 1, QStringLiteral("source%1").arg(i));
    }
    settle();
    const qint64 small = QFileInfo(log.filePath()).size();
    EXPECT_GT(small, 0);
    EXPECT_LE(small, LogManage::UploadFileSize);
    EXPECT_EQ(service.journal().count(UploadPath), 0u) << "a small store waits";

    const QString longSource(600, QLatin1Char('x'));
    for (int i = 0; i < LogManage::BatchSize; ++i) {
        log.addMutiLogKey(key(ZQLog_Video_Hot), 1, longSource + QString::number(i));
    }
    WAIT_UNTIL(completed == 1);
    const auto uploads = service.journal().entries(UploadPath);
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploadedLines(uploads[0]).size(), 2 * LogManage::BatchSize);
    EXPECT_TRUE(log.records().isEmpty());
}

TEST_F(UsageLog, TheVideoStoreKeepsToWifiWhenAskedAndStopsCountingAtOneMegabyte)
{
    auto& videoLog = VideoLogManage::sharedVideoLogManage();
    videoLog.addVideoPlayLog(key(ZQLog_Video_Play_SpeedInfo), QStringLiteral("8,2"));
    platform::Reachability::shared().setOverride(platform::NetworkStatus::ViaCellular);
    ZQSettings::setConfigDicForApplication(QVariantMap{{QStringLiteral("onlywifi"), 1}});
    videoLog.sendLog();
    videoLog.waitForQueuedWork();
    testsupport::waitUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(completed, 0);
    EXPECT_EQ(service.journal().count(UploadPath), 0u);

    ZQSettings::setConfigDicForApplication(QVariantMap{{QStringLiteral("onlywifi"), 0}});
    videoLog.sendLog();
    WAIT_UNTIL(completed == 1);
    EXPECT_EQ(service.journal().count(UploadPath), 1u);
    EXPECT_TRUE(videoLog.records().isEmpty());

    // A file of a megabyte takes no more values until an upload empties it.
    const QString head = QStringLiteral("op=video_stutter@#value=");
    QVariantList values;
    for (int i = 0; i < 1100; ++i) {
        values.append(QString(1000, QLatin1Char('7')));
    }
    const QString path = sandbox->documents() + QStringLiteral("/videologlist.plist");
    ASSERT_TRUE(platform::writePropertyListFile(path, QVariantMap{{head, values}}));
    ASSERT_GE(QFileInfo(path).size(), VideoLogManage::MaximumFileSize);
    launch();
    auto& full = VideoLogManage::sharedVideoLogManage();
    full.addVideoPlayLog(key(ZQLog_Video_Play_SpeedInfo), QStringLiteral("9,9"));
    EXPECT_EQ(full.records().value(head).toList().size(), values.size());
}

TEST_F(UsageLog, AnUploadDeciphersToOneLinePerRecordAndEmptiesTheStore)
{
    logIn();
    auto& log = LogManage::sharedLogManage();
    log.addLogKey(key(ZQLog_UploadFail_FileNotExist), 7);
    log.addMutiLogKey(key(ZQLog_UploadFail_PrecreateFail), 5);
    log.addMutiLogKey(key(ZQLog_UploadFail_PrecreateFail), 5);
    log.addMutiLogKey(key(ZQLog_Video_Setting), 1, QStringLiteral("Setting_WifiOn"));
    log.addMutiLogKey(key(ZQLog_Video_Setting), 1, QStringLiteral("Setting_WifiOff"));
    log.sendLog();
    WAIT_UNTIL(completed == 1);

    const auto uploads = service.journal().entries(UploadPath);
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_NE(uploads[0].query.find("ver=1"), std::string::npos);
    EXPECT_NE(uploads[0].header("Cookie").find("DOVEZ=" + JXUser::dovez()->toStdString()), std::string::npos);
    QStringList expected = {
        prefix() + QStringLiteral("op=uploadfail@#reason=4@#count=7"),
        prefix() + QStringLiteral("op=uploadfail@#reason=11@#errcode=5@#count=2"),
        prefix() + QStringLiteral("op=videosetting@#count=1@#source=Setting_WifiOn"),
        prefix() + QStringLiteral("op=videosetting@#count=1@#source=Setting_WifiOff"),
    };
    expected.sort();
    EXPECT_EQ(uploadedLines(uploads[0]), expected);
    EXPECT_TRUE(log.records().isEmpty());
    EXPECT_FALSE(log.isSending());

    // An empty store sends nothing and still reports the attempt.
    log.sendLog();
    WAIT_UNTIL(completed == 2);
    EXPECT_EQ(service.journal().count(UploadPath), 1u);
}

TEST_F(UsageLog, WhatIsCountedDuringAnUploadStaysForTheNext)
{
    logIn();
    auto& log = LogManage::sharedLogManage();
    log.addLogKey(key(ZQLog_UploadFail_CloudFull), 2);
    log.addMutiLogKey(key(ZQLog_UploadFail_CreateFail), 12);
    service.faults().add({.path = UploadPath, .stallAt = 0});
    log.sendLog();
    WAIT_UNTIL(service.faults().stalledCount() == 1);
    log.addLogKey(key(ZQLog_UploadFail_CloudFull), 1);
    log.addMutiLogKey(key(ZQLog_UploadFail_CreateFail), 12);
    log.addMutiLogKey(key(ZQLog_UploadFail_CreateFail), 13);
    log.sendLog(); // in flight: does nothing
    service.faults().resumeStalled();
    WAIT_UNTIL(completed == 1);

    const QVariantMap records = log.records();
    EXPECT_EQ(records.value(key(ZQLog_UploadFail_CloudFull)).toString(),
              QStringLiteral("op=uploadfail@#reason=5@#count=1"));
    const QVariantMap codes = records.value(key(ZQLog_UploadFail_CreateFail)).toMap();
    EXPECT_EQ(codes.value(QStringLiteral("12")).toInt(), 1);
    EXPECT_EQ(codes.value(QStringLiteral("13")).toInt(), 1);
    EXPECT_EQ(service.journal().count(UploadPath), 1u);
}

TEST_F(UsageLog, AFailedOrUnreadableUploadKeepsEveryRecord)
{
    logIn();
    auto& log = LogManage::sharedLogManage();
    log.addLogKey(key(ZQLog_UploadFail_TokenError), 1);
    const struct {
        devservice::Fault fault;
    } cases[] = {{{.path = UploadPath, .status = 500}}, {{.path = UploadPath, .portal = true}}};
    int attempts = 0;
    for (const auto& entry : cases) {
        service.faults().add(entry.fault);
        log.sendLog();
        ++attempts;
        WAIT_UNTIL(completed == attempts);
        EXPECT_EQ(log.records().value(key(ZQLog_UploadFail_TokenError)).toString(),
                  QStringLiteral("op=uploadfail@#reason=15@#count=1"));
        EXPECT_FALSE(log.isSending());
    }
    // A reply of the service empties the store whatever its errno.
    service.faults().add({.path = UploadPath, .errnoValue = 31});
    log.sendLog();
    WAIT_UNTIL(completed == 3);
    EXPECT_TRUE(log.records().isEmpty());
}

TEST_F(UsageLog, TheLogoutUploadCarriesTheLeavingUserThoughEveryRequestIsCancelled)
{
    logIn();
    const QString leaving = prefix();
    const std::string cookie = "DOVEZ=" + JXUser::dovez()->toStdString();
    auto cancelAll = platform::NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(ZQUserLoginOutNotification), [](const auto&) { HTTPFacade::cancelAllRequest(); });
    LogManage::sharedLogManage().addLogKey(key(ZQLog_User_Logout), 1);
    JXAccountManage::sharedJXAccountManage().logout();
    EXPECT_FALSE(JXUser::isLogin());
    WAIT_UNTIL(completed == 1);

    const auto uploads = service.journal().entries(UploadPath);
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploadedLines(uploads[0]), QStringList{leaving + QStringLiteral("op=userlogout@#count=1")});
    EXPECT_NE(uploads[0].header("Cookie").find(cookie), std::string::npos);
    EXPECT_TRUE(LogManage::sharedLogManage().records().isEmpty());
}

TEST_F(UsageLog, LoggedOutOnlyTheVideoStoreUploads)
{
    auto& log = LogManage::sharedLogManage();
    log.addLogKey(key(ZQLog_Upload_Success), 1);
    log.sendLog();
    log.waitForQueuedWork();
    testsupport::waitUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(completed, 0);

    auto& videoLog = VideoLogManage::sharedVideoLogManage();
    videoLog.addVideoPlayLog(QStringLiteral("ZQLog_Other"), QStringLiteral("dropped"));
    videoLog.addVideoPlayLog(key(ZQLog_Video_Play_SpeedInfo), QStringLiteral("12,3"));
    videoLog.addVideoPlayLog(key(ZQLog_Video_Play_SpeedInfo), QStringLiteral("40,1"));
    videoLog.sendLog();
    WAIT_UNTIL(completed == 1);
    const auto uploads = service.journal().entries(UploadPath);
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploadedLines(uploads[0]),
              (QStringList{QStringLiteral("username=(null)@#jxuss=(null)@#op=video_stutter@#value=12,3"),
                           QStringLiteral("username=(null)@#jxuss=(null)@#op=video_stutter@#value=40,1")}));
    EXPECT_EQ(log.records().size(), 1);
}

TEST_F(UsageLog, SavingAtTerminationLeavesBothFilesWritten)
{
    LogManage::sharedLogManage().addLogKey(key(ZQLog_Download_Fail), 1);
    VideoLogManage::sharedVideoLogManage().addVideoPlayLog(key(ZQLog_Video_Play_SpeedInfo), QStringLiteral("1"));
    UILogManager::sharedUILogManager().saveLog();
    const auto written = platform::readPropertyListFile(sandbox->documents() + QStringLiteral("/videologlist.plist"));
    ASSERT_TRUE(written);
    EXPECT_EQ(written.value().toMap().size(), 1);
    launch();
    EXPECT_EQ(LogManage::sharedLogManage().records().value(key(ZQLog_Download_Fail)).toString(),
              QStringLiteral("op=downfail@#count=1"));
    EXPECT_EQ(VideoLogManage::sharedVideoLogManage().records().size(), 1);
}

TEST_F(UsageLog, WithoutAStartedStatisticsKitTheAppRecordsNothingThere)
{
    // A launch whose app key the kit refused: the kit itself raises at a record, the app's calls skip it.
    EXPECT_THROW(statistics::KorvoUsageStat::defaultStat().logEvent(QStringLiteral("e"), QStringLiteral("l")),
                 statistics::InvalidAppKeyException);
    EXPECT_FALSE(LogManage::tallyoRunning());
    EXPECT_NO_THROW(LogManage::tallyoLogEvent(QStringLiteral("e"), QStringLiteral("l")));
    EXPECT_NO_THROW(LogManage::tallyoPageviewStartWithName(QStringLiteral("feed")));
    EXPECT_NO_THROW(LogManage::tallyoPageviewEndWithName(QStringLiteral("feed")));

    statistics::KorvoUsageStat::defaultStat().startWithAppId(QStringLiteral("7fb02a18c4"));
    EXPECT_TRUE(LogManage::tallyoRunning());
    EXPECT_NO_THROW(LogManage::tallyoLogEvent(QStringLiteral("e"), QStringLiteral("l")));
}
