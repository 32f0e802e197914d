#include "support/fresh_process.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

namespace testsupport {

namespace {

constexpr const char* FreshProcessVariable = "REELIX_TEST_IN_A_FRESH_PROCESS";
constexpr int RunLimitMs = 60000;

} // namespace

bool inAFreshProcess()
{
    return qEnvironmentVariableIsSet(FreshProcessVariable);
}

int runThisTestAgainInAFreshProcess(const std::map<QString, std::optional<QString>>& changes)
{
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    auto environment = QProcessEnvironment::systemEnvironment();
    // A shard of one test would run nothing at all.
    environment.remove(QStringLiteral("GTEST_SHARD_INDEX"));
    environment.remove(QStringLiteral("GTEST_TOTAL_SHARDS"));
    for (const auto& [name, value] : changes) {
        if (value) {
            environment.insert(name, *value);
        } else {
            environment.remove(name);
        }
    }
    environment.insert(QString::fromLatin1(FreshProcessVariable), QStringLiteral("1"));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    // A group of its own, so that what it started ends with it when it hangs.
    child.setChildProcessModifier([] { ::setpgid(0, 0); });
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=%1.%2").arg(test->test_suite_name(), test->name())});
    if (!child.waitForStarted()) {
        return -1;
    }
    if (!child.waitForFinished(RunLimitMs)) {
        ::kill(-static_cast<pid_t>(child.processId()), SIGKILL);
        child.waitForFinished();
        return -1;
    }
    return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
}

} // namespace testsupport
