#include "statistics_world.h"

#include "kits/statistics/korvo_usage_stat.h"
#include "kits/statistics/korvo_usage_stat_controller.h"
#include "kits/statistics/korvo_usage_stat_exception_handler.h"
#include "kits/statistics/korvo_usage_stat_log_manager.h"

#include "devservice/statistics/statistics_endpoints.h"
#include "platform/media/sdl_audio_scope.h"
#include "platform/runtime/clock.h"
#include "platform/storage/user_defaults.h"
#include "support/sandbox.h"
#include "support/service_fixture.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <csignal>
#include <stdexcept>
#include <thread>

using namespace statistics;

namespace {

constexpr const char* AppKey = "7fb02a18c4";
constexpr const char* DataVariable = "REELIX_TEST_CRASH_DATA";

/// The data folder shared by a test and the child that its death test runs: the child inherits the variable.
QString sharedDataFolder(const testsupport::TemporaryFolder& mine)
{
    if (!qEnvironmentVariableIsSet(DataVariable)) {
        qputenv(DataVariable, mine.path().toUtf8());
    }
    return qEnvironmentVariable(DataVariable);
}

class Crash : public ::testing::Test {
protected:
    Crash()
    {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        folder = sharedDataFolder(mine);
    }
    ~Crash() override { qunsetenv(DataVariable); }

    /// A run of the app that starts the kit with crash capture, as the app does.
    std::unique_ptr<testsupport::StatisticsWorld> launch()
    {
        auto world =
            std::make_unique<testsupport::StatisticsWorld>(platform::Sandbox::open(folder).value(), service.baseUrl());
        auto& stat = KorvoUsageStat::defaultStat();
        stat.setLogStrategy(9); // sends only when asked
        stat.setEnableExceptionLog(false);
        stat.setShortAppVersion(QStringLiteral("2.1.0"));
        stat.setEnableExceptionLog(true);
        stat.startWithAppId(QString::fromLatin1(AppKey));
        return world;
    }

    /// The next launch sends, and the service shows what arrived.
    nlohmann::json nextLaunchUpload()
    {
        auto world = launch();
        KorvoUsageStatController::sharedController().sendLog();
        KorvoUsageStatLogManager::sharedManager().waitUntilIdle();
        KorvoUsageStat::defaultStat().setEnableExceptionLog(false);
        const auto logs = devservice::statisticsLogs(service.service());
        return logs.empty() ? nlohmann::json() : logs.back();
    }

    testsupport::ServiceFixture service;
    testsupport::TemporaryFolder mine;
    QString folder;
};

TEST_F(Crash, ASegmentationFaultEndsTheProcessAndIsUploadedAtTheNextLaunch)
{
    EXPECT_EXIT(
        {
            auto world = launch();
            platform::SdlAudioScope sound; // the sound library, started after the kit, leaves its handlers alone
            std::raise(SIGSEGV);
        },
        ::testing::KilledBySignal(SIGSEGV), "");

    const auto log = nextLaunchUpload();
    ASSERT_EQ(log["ex"].size(), 1u);
    const auto& record = log["ex"][0];
    EXPECT_EQ(record["y"], kSignalExceptionName);
    EXPECT_EQ(record["v"], "2.1.0");
    EXPECT_TRUE(record["t"].is_number_integer());
    const std::string report = record["c"];
    EXPECT_NE(report.find("uncaught exception '(null)', reason: '(null)'"), std::string::npos) << report;
    EXPECT_NE(report.find("详细错误信息:\n ( \n"), std::string::npos);
    EXPECT_GT(std::count(report.begin(), report.end(), '\n'), 6) << "the stack lines are there";
    EXPECT_EQ(report.substr(report.size() - 3), ") \n");
}

TEST_F(Crash, ACrashDuringAStalledUploadStillEndsTheProcess)
{
    EXPECT_EXIT(
        {
            auto world = launch();
            service.faults().add({.path = "/app.gif", .delay = std::chrono::seconds(20)});
            KorvoUsageStatController::sharedController().sendLog();
            testsupport::waitUntil([&] { return service.journal().count("/app.gif") == 1; });
            std::raise(SIGSEGV);
        },
        ::testing::KilledBySignal(SIGSEGV), "");

    const auto log = nextLaunchUpload();
    ASSERT_EQ(log["ex"].size(), 1u);
    EXPECT_EQ(log["ex"][0]["y"], kSignalExceptionName);
}

TEST_F(Crash, AnUncaughtExceptionIsRecordedByItsTypeAndReason)
{
    EXPECT_EXIT(
        {
            auto world = launch();
            // Thrown where nothing catches it, so that it reaches the terminate handler.
            std::thread([] { throw std::runtime_error("the disk is full"); }).join();
        },
        ::testing::KilledBySignal(SIGABRT), "");

    const auto log = nextLaunchUpload();
    ASSERT_EQ(log["ex"].size(), 1u);
    EXPECT_EQ(log["ex"][0]["y"], "std::runtime_error");
    const std::string report = log["ex"][0]["c"];
    EXPECT_NE(report.find("'std::runtime_error', reason: 'the disk is full'"), std::string::npos) << report;
}

TEST_F(Crash, SwitchedOffCaptureRecordsNothing)
{
    EXPECT_EXIT(
        {
            auto world = launch();
            KorvoUsageStat::defaultStat().setEnableExceptionLog(false);
            std::raise(SIGSEGV);
        },
        ::testing::KilledBySignal(SIGSEGV), "");

    const auto log = nextLaunchUpload();
    EXPECT_TRUE(log["ex"].empty());
}

} // namespace
