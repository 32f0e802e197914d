// Crash capture in a process that also runs the web engine, which starts helper processes and threads of its own.

#include "../statistics_world.h"

#include "kits/statistics/korvo_usage_stat.h"
#include "kits/statistics/korvo_usage_stat_controller.h"
#include "kits/statistics/korvo_usage_stat_exception_handler.h"
#include "kits/statistics/korvo_usage_stat_log_manager.h"

#include "devservice/statistics/statistics_endpoints.h"
#include "platform/ui/web_view.h"
#include "platform/ui/window.h"
#include "support/sandbox.h"
#include "support/service_fixture.h"
#include "support/ui_driver.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <csignal>

using namespace statistics;

namespace {

constexpr const char* AppKey = "7fb02a18c4";
constexpr const char* DataVariable = "REELIX_TEST_WEB_CRASH_DATA";

std::unique_ptr<testsupport::StatisticsWorld> launch(const QString& folder, const QString& serviceBase)
{
    auto world = std::make_unique<testsupport::StatisticsWorld>(platform::Sandbox::open(folder).value(), serviceBase);
    auto& stat = KorvoUsageStat::defaultStat();
    stat.setLogStrategy(9); // sends only when asked
    stat.setEnableExceptionLog(true);
    stat.startWithAppId(QString::fromLatin1(AppKey));
    return world;
}

TEST(WebCrash, ASegmentationFaultWithTheWebEngineRunningIsUploadedAtTheNextLaunch)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    testsupport::ServiceFixture service;
    testsupport::TemporaryFolder mine;
    // The child re-runs this test: it takes the parent's data folder from the environment.
    if (!qEnvironmentVariableIsSet(DataVariable)) {
        qputenv(DataVariable, mine.path().toUtf8());
    }
    const QString folder = qEnvironmentVariable(DataVariable);

    EXPECT_EXIT(
        {
            auto world = launch(folder, service.baseUrl());
            testsupport::UiDriver driver;
            auto* web = driver.window().add<ui::WebView>(driver.window().bounds());
            bool finished = false;
            web->onFinish = [&] { finished = true; };
            web->loadHtml(QStringLiteral("<p>ready</p>"));
            testsupport::waitUntil([&] { return finished; });
            if (!ui::WebView::isEngineLoaded() || !finished) {
                std::_Exit(3); // the engine did not come up: not the death this test is about
            }
            std::raise(SIGSEGV);
        },
        ::testing::KilledBySignal(SIGSEGV), "");

    {
        auto world = launch(folder, service.baseUrl());
        KorvoUsageStatController::sharedController().sendLog();
        KorvoUsageStatLogManager::sharedManager().waitUntilIdle();
        KorvoUsageStat::defaultStat().setEnableExceptionLog(false);
    }
    qunsetenv(DataVariable);
    const auto logs = devservice::statisticsLogs(service.service());
    ASSERT_FALSE(logs.empty());
    ASSERT_EQ(logs.back()["ex"].size(), 1u);
    EXPECT_EQ(logs.back()["ex"][0]["y"], kSignalExceptionName);
}

} // namespace
