#include "platform/device/device_profile.h"

#include "platform/runtime/registry.h"
#include "support/sandbox.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace platform;

namespace {

QStringList hostMacAddresses()
{
    QStringList addresses;
    const QDir interfaces(QStringLiteral("/sys/class/net"));
    for (const QString& name : interfaces.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile file(interfaces.filePath(name + QStringLiteral("/address")));
        if (file.open(QIODevice::ReadOnly)) {
            addresses << QString::fromLatin1(file.readAll().trimmed()).toUpper();
        }
    }
    return addresses;
}

} // namespace

TEST(DeviceProfile, EachIdiomHasItsPhoneFacts)
{
    struct Case {
        DeviceIdiom idiom;
        QString machine;
        QSize points;
        QSize pixels;
    };
    const Case cases[] = {
        {DeviceIdiom::Phone, QStringLiteral("iPhone7,2"), QSize(375, 667), QSize(750, 1334)},
        {DeviceIdiom::Pad, QStringLiteral("iPad3,4"), QSize(768, 1024), QSize(1536, 2048)},
    };
    for (const Case& c : cases) {
        const DeviceProfile profile = DeviceProfile::transient(c.idiom);
        EXPECT_EQ(profile.machine(), c.machine);
        EXPECT_NE(profile.machine(), QStringLiteral("x86_64"));
        EXPECT_EQ(profile.systemVersion(), QStringLiteral("8.1"));
        EXPECT_EQ(profile.screenSize(), c.points);
        EXPECT_EQ(profile.screenPixels(), c.pixels);
        EXPECT_FALSE(profile.carrier().has_value()) << "a desktop has no SIM";
    }
    EXPECT_EQ(DeviceProfile::idiomFromName(QStringLiteral("pad")), DeviceIdiom::Pad);
    EXPECT_EQ(DeviceProfile::idiomFromName(QStringLiteral("phone")), DeviceIdiom::Phone);
    EXPECT_FALSE(DeviceProfile::idiomFromName(QStringLiteral("watch")).has_value());

    EXPECT_GT(DeviceProfile::totalMemory(), 0);
    EXPECT_LE(DeviceProfile::userMemory(), DeviceProfile::totalMemory());
    EXPECT_GE(DeviceProfile::cpuCount(), 1);
    EXPECT_GT(DeviceProfile::freeDiskSpace(QDir::tempPath()).value_or(0), 0);
    EXPECT_FALSE(DeviceProfile::freeDiskSpace(QStringLiteral("/no/such/folder")).has_value());
}

TEST(DeviceProfile, InstallationIdsAreMadeOnceAndKeptInTheDataFolder)
{
    testsupport::TemporaryFolder first;
    testsupport::TemporaryFolder second;
    const auto a = DeviceProfile::load(DeviceIdiom::Phone, first.path());
    const auto again = DeviceProfile::load(DeviceIdiom::Pad, first.path());
    const auto other = DeviceProfile::load(DeviceIdiom::Phone, second.path());
    ASSERT_TRUE(a && again && other);

    EXPECT_EQ(a->macAddress(), again->macAddress());
    EXPECT_EQ(a->deviceId(), again->deviceId());
    EXPECT_NE(a->macAddress(), other->macAddress());
    EXPECT_NE(a->deviceId(), other->deviceId());

    EXPECT_TRUE(QRegularExpression(QStringLiteral("^([0-9A-F]{2}:){5}[0-9A-F]{2}$")).match(a->macAddress()).hasMatch());
    const int firstByte = a->macAddress().left(2).toInt(nullptr, 16);
    EXPECT_EQ(firstByte & 0x03, 0x02) << "locally administered, unicast";
    EXPECT_FALSE(hostMacAddresses().contains(a->macAddress()));

    const QFile::Permissions permissions = QFile::permissions(first.file(QStringLiteral("Library/device-identity")));
    EXPECT_FALSE(permissions & (QFile::ReadGroup | QFile::ReadOther));
}

TEST(DeviceProfile, DamagedOrUnwritableStoreIsHandled)
{
    testsupport::TemporaryFolder data;
    QDir().mkpath(data.file(QStringLiteral("Library")));
    QFile damaged(data.file(QStringLiteral("Library/device-identity")));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("mac-address=not a mac\n");
    damaged.close();
    const auto repaired = DeviceProfile::load(DeviceIdiom::Phone, data.path());
    ASSERT_TRUE(repaired);
    const auto reread = DeviceProfile::load(DeviceIdiom::Phone, data.path());
    ASSERT_TRUE(reread);
    EXPECT_EQ(repaired->deviceId(), reread->deviceId());

    // A data folder below a plain file cannot be made.
    QFile blocker(data.file(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const auto failed = DeviceProfile::load(DeviceIdiom::Phone, data.file(QStringLiteral("file/data")));
    EXPECT_FALSE(failed);
}

TEST(DeviceProfile, VersionsCompareByNumber)
{
    struct Case {
        const char* a;
        const char* b;
        int order;
    };
    const Case cases[] = {
        {"8.1", "8.0", 1},  {"8.0", "8.0", 0}, {"8.1.3", "8.0", 1}, {"7.1.2", "8.0", -1},
        {"10.0", "9.3", 1}, {"8", "8.0", -1},  {"8.01", "8.1", 0},  {"99999999999999999999", "1", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DeviceProfile::compareVersions(QString::fromLatin1(c.a), QString::fromLatin1(c.b)), c.order)
            << c.a << " vs " << c.b;
        EXPECT_EQ(DeviceProfile::compareVersions(QString::fromLatin1(c.b), QString::fromLatin1(c.a)), -c.order);
    }
}

TEST(DeviceProfile, CurrentProfileBelongsToTheRegistry)
{
    Registry registry;
    const QString transientId = DeviceProfile::current().deviceId();
    EXPECT_FALSE(transientId.isEmpty());
    EXPECT_EQ(DeviceProfile::current().deviceId(), transientId);
    const DeviceProfile pad = DeviceProfile::transient(DeviceIdiom::Pad);
    DeviceProfile::setCurrent(pad);
    EXPECT_EQ(DeviceProfile::current().idiom(), DeviceIdiom::Pad);
    EXPECT_EQ(DeviceProfile::current().deviceId(), pad.deviceId());
}
