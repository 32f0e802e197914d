#include "core/util/device_facts.h"

#include "platform/device/device_profile.h"
#include "platform/runtime/registry.h"
#include "platform/storage/sandbox.h"
#include "support/sandbox.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <QDir>
#include <QFile>

TEST(DeviceFacts, ModelTable)
{
    struct Case {
        const char* identifier;
        std::optional<double> width;
        PlatformType type;
        const char* name;
    };
    const Case cases[] = {
        {"iPad3,4", 768, PlatformType::iPad4G, "iPad 4G"},
        {"iPad3,1", 768, PlatformType::iPad3G, "iPad 3G"},
        {"iPad2,5", 768, PlatformType::iPadMini, "iPad Mini"},
        {"iPad4,1", 768, PlatformType::iPadAir, "Unknown iOS device"},
        {"iPad4,5", 768, PlatformType::iPadMini2, "Unknown iOS device"},
        {"iPhone7,1", 375, PlatformType::iPhone6Plus, "iPhone 6Plus"},
        {"iPhone7,2", 375, PlatformType::iPhone6, "iPhone 6"},
        {"iPhone5,1x", 375, PlatformType::iPhone5, "iPhone 5"},
        {"iPhone8,1", 375, PlatformType::UnknowniPhone, "Unknown iPhone"},
        {"x86_64", 1024, PlatformType::iPhoneSimulatoriPad, "iPad Simulator"},
        {"i386", std::nullopt, PlatformType::iPhoneSimulatoriPhone, "iPhone Simulator"},
        {"Watch1,1", 375, PlatformType::Unknown, "Unknown iOS device"},
    };
    for (const Case& c : cases) {
        const PlatformType type = Hardware::platformType(c.identifier, c.width);
        EXPECT_EQ(type, c.type) << c.identifier;
        EXPECT_EQ(Hardware::platformString(type), c.name) << c.identifier;
    }
    EXPECT_EQ(Hardware::platformString(PlatformType::AppleTV4), "Apple TV 4G");
    EXPECT_EQ(Hardware::deviceFamily("AppleTV2,1"), DeviceFamily::AppleTV);
    EXPECT_EQ(Hardware::deviceFamily("Watch1,1"), DeviceFamily::Unknown);
    // The phone profile of this desktop.
    EXPECT_EQ(Hardware::platform(), platform::DeviceProfile::current().machine());
    EXPECT_EQ(Hardware::platformString(),
              Hardware::platformString(Hardware::platformType(
                  Hardware::platform(), platform::DeviceProfile::current().screenSize().width())));
}

TEST(DeviceFacts, MachineFigures)
{
    EXPECT_GE(Hardware::cpuCount(), 1u);
    EXPECT_GT(Hardware::totalMemory(), 0u);
    EXPECT_LE(Hardware::userMemory(), Hardware::totalMemory());
    EXPECT_EQ(Hardware::busFrequency(), 0u);
    EXPECT_FALSE(Hardware::getSysInfoByName("kernel.ostype").isEmpty());
    EXPECT_EQ(Hardware::getSysInfoByName("kernel/../../etc/passwd"), "");
    EXPECT_EQ(Hardware::getSysInfoByName("no.such.variable"), "");
    EXPECT_TRUE(QRegularExpression("^([0-9A-F]{2}:){5}[0-9A-F]{2}$").match(*Hardware::macaddress()).hasMatch());
    EXPECT_TRUE(Hardware::hasRetinaDisplay());
}

TEST(DeviceFacts, SystemVersionTests)
{
    // The profile's system version is 8.1.
    EXPECT_TRUE(SystemVersion::systemVersionIsGreaterThanOrEqualTo("8.0"));
    EXPECT_TRUE(SystemVersion::systemVersionIsGreaterThanOrEqualTo("8.1"));
    EXPECT_FALSE(SystemVersion::systemVersionIsGreaterThanOrEqualTo("10.0"));
    EXPECT_TRUE(SystemVersion::systemVersionIsGreaterThan("7.1.2"));
    EXPECT_FALSE(SystemVersion::systemVersionIsEqualTo("8"));
    EXPECT_TRUE(SystemVersion::systemVersionIsLessThan("8.1.3"));
    EXPECT_TRUE(SystemVersion::systemVersionIsLessThanOrEqualTo("8.1"));
}

TEST(DiskSpace, SizesOfFilesAndFolders)
{
    testsupport::TemporaryFolder folder;
    platform::Registry registry;
    platform::Sandbox::setCurrent(platform::Sandbox::open(folder.file("sandbox")).value());
    QDir(folder.path()).mkpath("a/b");
    auto write = [&](const QString& name, int bytes) {
        QFile file(folder.file(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(bytes, 'x'));
    };
    write("top", 100);
    write("a/mid", 20);
    write("a/b/deep", 3);
    ASSERT_TRUE(QFile::link(folder.file("top"), folder.file("a/link")));
    const std::int64_t folders =
        DiskSpaceUtility::fileSizeAtPath(folder.file("a")) + DiskSpaceUtility::fileSizeAtPath(folder.file("a/b"));
    const std::int64_t link = DiskSpaceUtility::fileSizeAtPath(folder.file("a/link"));
    EXPECT_EQ(link, folder.file("top").toLocal8Bit().size()); // the link itself, not what it points to
    EXPECT_EQ(DiskSpaceUtility::folderSizeAtPath(folder.path()),
              123 + folders + link + DiskSpaceUtility::fileOrFolderSizeAtPath(folder.file("sandbox")) +
                  DiskSpaceUtility::fileSizeAtPath(folder.file("sandbox")));
    EXPECT_EQ(DiskSpaceUtility::fileOrFolderSizeAtPath(folder.file("top")), 100);
    EXPECT_EQ(DiskSpaceUtility::fileOrFolderSizeAtPath(folder.file("a/b")), 3);
    EXPECT_EQ(DiskSpaceUtility::folderSizeAtPath(folder.file("missing")), 0);
    EXPECT_EQ(DiskSpaceUtility::fileSizeAtPath(folder.file("missing")), 0);
    EXPECT_GT(Hardware::totalDiskSpace().value_or(0), 0);
    EXPECT_GT(DiskSpaceUtility::getFreeDiskSpaceInBytes(), 0);
    EXPECT_GT(DiskSpaceUtility::getTotalDiskSpaceInBytes(), 0);
}

TEST(AppInfo, GroupIdAndFolders)
{
    EXPECT_EQ(AppInfoUtils::shareExtensionGroupId("com.x.app"), "group.com.x.app.share");
    EXPECT_EQ(AppInfoUtils::shareExtensionGroupId("com.x.app.share-extension"), "group.com.x.app.share");
    EXPECT_FALSE(AppInfoUtils::shareExtensionURL().has_value());

    testsupport::TemporaryFolder folder;
    QFile file(folder.file("taken"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_TRUE(AppInfoUtils::makeDirectory(QUrl::fromLocalFile(folder.file("taken"))));
    EXPECT_TRUE(QFileInfo(folder.file("taken")).isDir());
    EXPECT_TRUE(AppInfoUtils::makeDirectory(QUrl::fromLocalFile(folder.file("x/y/z"))));
    EXPECT_TRUE(AppInfoUtils::makeDirectory(QUrl::fromLocalFile(folder.file("x/y/z"))));
}
