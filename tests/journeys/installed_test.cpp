// The copy that `cmake --install` lays out, on its own: installed stripped into a prefix of its own and started from
// another folder, with the checkout hidden from both programs, it makes a video that plays, and a push reaches it.
#include "journeys/journey.h"
#include "support/small_disk.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using namespace journeys;
using testsupport::writeBeforeExec;

constexpr auto InstallLimit = 300s;
constexpr auto ScreenLimit = 30s;
constexpr auto RenderLimit = 240s;
constexpr auto PushLimit = 30s;
constexpr int CannotHide = 3; // the exit status of a process that could not hide the checkout

const QByteArray Checkout = QByteArrayLiteral(REELIX_SOURCE_DIR);
// A build with the address or thread sanitizer keeps the path of each source file for its reports, wherever the
// file was compiled: such a build is for checking, not for installing.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool NamesItsSources = true;
#else
constexpr bool NamesItsSources = false;
#endif

/// What a process runs before its program so that `hidden` is an empty folder to it (a memory file system over it,
/// in a user and mount namespace of its own), and so that it starts in `workingFolder`.
std::function<void()> hiding(const QString& hidden, const QString& workingFolder)
{
    // Made before the fork: the child may not allocate.
    const std::string uidMap = std::to_string(::getuid()) + ' ' + std::to_string(::getuid()) + " 1";
    const std::string gidMap = std::to_string(::getgid()) + ' ' + std::to_string(::getgid()) + " 1";
    const std::string target = QFile::encodeName(hidden).toStdString();
    const std::string start = QFile::encodeName(workingFolder).toStdString();
    return [uidMap, gidMap, target, start] {
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 || !writeBeforeExec("/proc/self/setgroups", "deny") ||
            !writeBeforeExec("/proc/self/uid_map", uidMap.c_str()) ||
            !writeBeforeExec("/proc/self/gid_map", gidMap.c_str()) ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", target.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=1m,mode=0700") != 0 ||
            ::chdir(start.c_str()) != 0) { // a working folder inside the hidden one would still reach it
            ::_exit(CannotHide);
        }
    };
}

/// Installs this build into `prefix`, stripped, as the README tells a person to.
::testing::AssertionResult install(const QString& prefix)
{
    QProcess cmake;
    cmake.setProcessChannelMode(QProcess::MergedChannels);
    cmake.start(QStringLiteral(REELIX_CMAKE), {QStringLiteral("--install"), QStringLiteral(REELIX_BUILD_DIR),
                                               QStringLiteral("--prefix"), prefix, QStringLiteral("--strip")});
    if (!cmake.waitForFinished(int(std::chrono::milliseconds(InstallLimit).count())) ||
        cmake.exitStatus() != QProcess::NormalExit || cmake.exitCode() != 0) {
        return ::testing::AssertionFailure() << "cmake --install failed: " << cmake.readAll().toStdString();
    }
    return ::testing::AssertionSuccess();
}

/// The files below `folder` whose bytes hold `text`.
QStringList filesHolding(const QString& folder, const QByteArray& text)
{
    QStringList holding;
    QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text)) {
            holding.append(file.fileName());
        }
    }
    return holding;
}

/// The environment as the installed programs get it: without REELIX_RESOURCES, which ./check points at the checkout's
/// resources, and with each other file that a variable names in the checkout (the sanitizers' suppressions, say)
/// copied to `outside` and named there.
void keepOutOfTheCheckout(QProcessEnvironment& environment, const QString& outside)
{
    environment.remove(QStringLiteral("REELIX_RESOURCES"));
    const QString checkout = QString::fromUtf8(Checkout);
    const QRegularExpression inCheckout(QRegularExpression::escape(checkout) + QStringLiteral("/[^:=,;\\s]+"));
    for (const QString& name : environment.keys()) {
        QString value = environment.value(name);
        if (!value.contains(checkout)) {
            continue;
        }
        for (const auto& match : inCheckout.globalMatch(environment.value(name))) {
            QString relative = match.captured().mid(checkout.size() + 1);
            const QString copy = outside + QLatin1Char('/') + relative.replace(QLatin1Char('/'), QLatin1Char('-'));
            QFile::copy(match.captured(), copy);
            value.replace(match.captured(), copy);
        }
        environment.insert(name, value);
    }
}

/// True when a process set up by `programs` finds the checkout empty.
bool checkoutOutOfReach(const Programs& programs)
{
    QProcess probe;
    probe.setChildProcessModifier(programs.childSetup);
    probe.start(
        QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"), QStringLiteral("test ! -e '%1/CMakeLists.txt'").arg(QString::fromUtf8(Checkout))});
    return probe.waitForFinished(10000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
}

/// The first video of the service's hot list.
QString firstHotVideo(LocalService& service)
{
    const auto list = QJsonDocument::fromJson(service.fetch("/reelix/hotlist?start=0&limit=1"))
                          .object()
                          .value(QStringLiteral("video_list"))
                          .toArray();
    return list.isEmpty() ? QString()
                          : list.first().toObject().value(QStringLiteral("video_id")).toVariant().toString();
}

/// How often the app has waited for pushes at the channel, over TLS.
int channelPolls(LocalService& service)
{
    int polls = 0;
    for (const auto& entry : service.journal()) {
        const QJsonObject request = entry.toObject();
        polls += request.value(QStringLiteral("path")).toString().endsWith(QStringLiteral("/messages")) &&
                         request.value(QStringLiteral("tls")).toBool()
                     ? 1
                     : 0;
    }
    return polls;
}

TEST(InstalledCopy, StartedElsewhereWithTheCheckoutOutOfReachItMakesAVideoThatPlaysAndTakesAPush)
{
    testsupport::TemporaryFolder root;
    const QString prefix = root.file(QStringLiteral("prefix"));
    const QString elsewhere = root.file(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    ASSERT_TRUE(install(prefix));
    if (!NamesItsSources) {
        EXPECT_EQ(filesHolding(prefix, Checkout).join(QStringLiteral(", ")).toStdString(), "")
            << "installed files that name the checkout";
    }

    const QString outside = root.file(QStringLiteral("outside"));
    ASSERT_TRUE(QDir().mkpath(outside));
    Programs installed{prefix + QStringLiteral("/bin/reelix"), prefix + QStringLiteral("/bin/reelix-devservice"),
                       hiding(QString::fromUtf8(Checkout), elsewhere), elsewhere,
                       [outside](QProcessEnvironment& environment) { keepOutOfTheCheckout(environment, outside); }};
    ASSERT_TRUE(checkoutOutOfReach(installed)) << "the checkout cannot be hidden from the programs here";

    Journey journey(phone(), installed);
    ASSERT_TRUE(journey.launch());
    ASSERT_TRUE(journey.logIn());
    ASSERT_TRUE(journey.pickFivePhotosAndATheme(QStringLiteral("installed-")));
    journey.tap(RightBarItem);
    ASSERT_TRUE(journey.waitForScreen([](const QImage& s) { return isLoginGreen(s.pixel(DraftBadge)); }, RenderLimit))
        << "the video never shows as produced on the own page";
    journey.tap(DraftPlayButton);
    EXPECT_TRUE(journey.playsIn(DraftCover)) << "the video does not play on the own page";
    journey.shot(QStringLiteral("installed-playing"));

    // The push channel is the service's HTTPS port, whose certificate the app was told to trust.
    ASSERT_TRUE(journey.waitUntil([&] { return channelPolls(journey.service) > 0; }, PushLimit))
        << "the app does not wait at the push channel";
    const QString video = firstHotVideo(journey.service);
    ASSERT_FALSE(video.isEmpty());
    const QJsonObject payload{
        {QStringLiteral("from"), QStringLiteral("reelix")},
        {QStringLiteral("video_id"), video},
        {QStringLiteral("aps"), QJsonObject{{QStringLiteral("alert"), QStringLiteral("新视频")}}}};
    const auto sent = QJsonDocument::fromJson(journey.service.push(payload)).object();
    ASSERT_EQ(sent.value(QStringLiteral("channels")).toArray().size(), 1) << "the app's device is not bound";
    EXPECT_TRUE(
        journey.waitUntil([&] { return journey.lastSent(QStringLiteral("/reelix/info")).contains(video); }, PushLimit))
        << "the push was not followed up";
    EXPECT_TRUE(journey.quit());
}

} // namespace
