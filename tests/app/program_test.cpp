// The reelix program itself: what a user sees on the terminal when the command line or the data folder is wrong.
#include "support/sandbox.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

struct Outcome {
    int status;
    QStringList errorLines;
};

Outcome runReelix(const QStringList& arguments)
{
    QProcess process;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(REELIX_PROGRAM), arguments);
    EXPECT_TRUE(process.waitForFinished(20000));
    const QString errors = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
    return {process.exitCode(), errors.isEmpty() ? QStringList{} : errors.split('\n')};
}

} // namespace

TEST(Program, HelpListsTheOptionsAndExitsCleanly)
{
    QProcess process;
    process.start(QStringLiteral(REELIX_PROGRAM), {"--help"});
    ASSERT_TRUE(process.waitForFinished(20000));
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_TRUE(process.readAllStandardOutput().contains("--photos"));
}

TEST(Program, BadInputGivesOneClearLineAndAFailingStatus)
{
    testsupport::TemporaryFolder folder;
    QFile notAFolder(folder.file("plain-file"));
    ASSERT_TRUE(notAFolder.open(QIODevice::WriteOnly));
    notAFolder.close();

    struct Case {
        QStringList arguments;
        int status;
        QString start;
    };
    const std::vector<Case> cases = {
        {{"--frobnicate"}, 2, "reelix: unknown option --frobnicate"},
        {{"--device", "watch"}, 2, "reelix: --device takes phone or pad"},
        {{"--data", folder.file("plain-file")}, 1, "reelix: cannot use the data folder"},
        {{"--data", folder.file("plain-file/inside")}, 1, "reelix: cannot use the data folder"},
        {{"--data", folder.file("fresh")}, 1, "reelix: no display"},
    };
    for (const auto& [arguments, status, start] : cases) {
        const auto outcome = runReelix(arguments);
        EXPECT_EQ(outcome.status, status) << arguments.join(' ').toStdString();
        ASSERT_EQ(outcome.errorLines.size(), 1) << arguments.join(' ').toStdString();
        EXPECT_TRUE(outcome.errorLines.front().startsWith(start)) << outcome.errorLines.front().toStdString();
    }
}
