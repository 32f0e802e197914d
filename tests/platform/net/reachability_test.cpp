#include "platform/net/reachability.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/registry.h"
#include "support/sandbox.h"
#include "support/wait.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace platform;

namespace {

struct Link {
    const char* name;
    const char* operstate;
    const char* flags;
    const char* type;
};

/// Lays out interfaces as the kernel shows them under /sys/class/net.
void makeInterfaces(const QString& folder, const std::vector<Link>& links)
{
    QDir(folder).removeRecursively();
    for (const auto& link : links) {
        const QString base = folder + QLatin1Char('/') + QString::fromLatin1(link.name);
        ASSERT_TRUE(QDir().mkpath(base));
        for (const auto& [file, value] :
             {std::pair{"operstate", link.operstate}, {"flags", link.flags}, {"type", link.type}}) {
            QFile out(base + QLatin1Char('/') + QString::fromLatin1(file));
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(QByteArray(value) + '\n');
        }
    }
}

const Link Loopback{"lo", "unknown", "0x9", "772"};
const Link Wired{"enp3s0", "up", "0x1003", "1"};
const Link WiredDown{"enp3s0", "down", "0x1002", "1"};
const Link Modem{"wwan0", "unknown", "0x1091", "519"};

TEST(ReachabilityTest, ReadsTheSystemsInterfaces)
{
    testsupport::TemporaryFolder folder;
    const QString net = folder.file(QStringLiteral("net"));
    const std::pair<std::vector<Link>, NetworkStatus> cases[] = {
        {{Loopback}, NetworkStatus::ViaWiFi},
        {{Loopback, Wired}, NetworkStatus::ViaWiFi},
        {{Loopback, WiredDown}, NetworkStatus::ViaWiFi},
        {{Loopback, Modem}, NetworkStatus::ViaCellular},
        {{Loopback, Modem, Wired}, NetworkStatus::ViaWiFi},
        {{}, NetworkStatus::NotReachable},
        {{Link{"lo", "down", "0x8", "772"}, WiredDown}, NetworkStatus::NotReachable},
    };
    int index = 0;
    for (const auto& [links, expected] : cases) {
        SCOPED_TRACE(index++);
        makeInterfaces(net, links);
        EXPECT_EQ(Reachability::fromInterfaces(net), expected);
    }
}

TEST(ReachabilityTest, PostsOnceAfterStartAndAtEveryChange)
{
    Registry registry;
    ManualClock clock;
    testsupport::TemporaryFolder folder;
    const QString net = folder.file(QStringLiteral("net"));
    makeInterfaces(net, {Loopback, Wired});

    auto& reachability = Reachability::shared();
    std::vector<int> posted;
    auto observer = NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(ReachabilityChangedNotification),
        [&](const Notification& note) { posted.push_back(note.userInfo.value(QStringLiteral("status")).toInt()); });
    reachability.setInterfacesFolder(net);
    reachability.start();
    EXPECT_TRUE(posted.empty()); // never from inside start()
    WAIT_UNTIL(posted.size() == 1);
    EXPECT_EQ(posted.back(), static_cast<int>(NetworkStatus::ViaWiFi));

    reachability.setOverride(NetworkStatus::ViaCellular);
    EXPECT_EQ(reachability.status(), NetworkStatus::ViaCellular);
    WAIT_UNTIL(posted.size() == 2);
    reachability.setOverride(NetworkStatus::ViaCellular);
    reachability.setOverride(std::nullopt);
    WAIT_UNTIL(posted.size() == 3);
    EXPECT_EQ(posted.back(), static_cast<int>(NetworkStatus::ViaWiFi));

    // The system changes while it is watched.
    makeInterfaces(net, {});
    clock.advance(Reachability::PollInterval);
    WAIT_UNTIL(posted.size() == 4);
    EXPECT_EQ(posted.back(), static_cast<int>(NetworkStatus::NotReachable));
    clock.advance(Reachability::PollInterval);
    testsupport::processEvents();
    EXPECT_EQ(posted.size(), 4u);

    // Changes quicker than the posts: each post tells its own change.
    reachability.setOverride(NetworkStatus::ViaWiFi);
    reachability.setOverride(NetworkStatus::NotReachable);
    reachability.setOverride(NetworkStatus::ViaWiFi);
    WAIT_UNTIL(posted.size() == 7);
    EXPECT_EQ(std::vector<int>(posted.begin() + 4, posted.end()),
              (std::vector<int>{static_cast<int>(NetworkStatus::ViaWiFi), static_cast<int>(NetworkStatus::NotReachable),
                                static_cast<int>(NetworkStatus::ViaWiFi)}));
}

TEST(ReachabilityTest, TheLocalWiFiLinkIsUpOnlyOverWiFi)
{
    Registry registry;
    auto& reachability = Reachability::shared();
    std::vector<int> posted;
    auto observer = NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(ReachabilityChangedNotification),
        [&](const Notification& note) { posted.push_back(note.userInfo.value(QStringLiteral("localWiFi")).toInt()); });
    reachability.setOverride(NetworkStatus::NotReachable);
    reachability.start();
    const std::pair<NetworkStatus, NetworkStatus> cases[] = {
        {NetworkStatus::ViaCellular, NetworkStatus::NotReachable},
        {NetworkStatus::ViaWiFi, NetworkStatus::ViaWiFi},
        {NetworkStatus::NotReachable, NetworkStatus::NotReachable},
    };
    for (const auto& [status, local] : cases) {
        SCOPED_TRACE(static_cast<int>(status));
        reachability.setOverride(status);
        EXPECT_EQ(reachability.localWiFiStatus(), local);
    }
    WAIT_UNTIL(posted.size() == 4);
    EXPECT_EQ(std::vector<int>(posted.begin() + 1, posted.end()),
              (std::vector<int>{static_cast<int>(NetworkStatus::NotReachable), static_cast<int>(NetworkStatus::ViaWiFi),
                                static_cast<int>(NetworkStatus::NotReachable)}));
}

TEST(ReachabilityTest, ParsesTheNetworkOption)
{
    EXPECT_EQ(Reachability::parse(QStringLiteral("wifi")), NetworkStatus::ViaWiFi);
    EXPECT_EQ(Reachability::parse(QStringLiteral("cellular")), NetworkStatus::ViaCellular);
    EXPECT_EQ(Reachability::parse(QStringLiteral("none")), NetworkStatus::NotReachable);
    EXPECT_EQ(Reachability::parse(QStringLiteral("3g")), std::nullopt);
}

} // namespace
