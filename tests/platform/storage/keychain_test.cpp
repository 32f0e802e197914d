#include "platform/runtime/registry.h"
#include "platform/storage/atomic_file.h"
#include "platform/storage/keychain.h"
#include "platform/storage/sandbox.h"

#include "support/kept_environment.h"
#include "support/sandbox.h"
#include "support/small_disk.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

using namespace platform;
using testsupport::SmallDisk;
using testsupport::TemporaryFolder;

TEST(Keychain, FileItemsAreKeptApartByServiceAccountAndGroup)
{
    TemporaryFolder folder;
    const QString path = folder.file("Keychain/items.json");
    const KeychainItem device{"rodaduzavizuv", "device", ""};
    const KeychainItem shared{"rodaduzavizuv", "device", "group.reelix"};
    const KeychainItem other{"korvosdkmacaddress", "device", ""};
    {
        auto keychain = Keychain::inFile(path);
        EXPECT_FALSE(keychain->usesSecretService());
        EXPECT_FALSE(keychain->password(device).value().has_value());
        ASSERT_TRUE(keychain->setPassword(device, "secret-1").ok());
        ASSERT_TRUE(keychain->setPassword(shared, QByteArray("\0binary", 7)).ok());
        ASSERT_TRUE(keychain->setPassword(other, "").ok());
        ASSERT_TRUE(keychain->setPassword(device, "secret-2").ok());
    }
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    auto keychain = Keychain::inFile(path);
    EXPECT_EQ(keychain->password(device).value(), QByteArray("secret-2"));
    EXPECT_EQ(keychain->password(shared).value(), QByteArray("\0binary", 7));
    EXPECT_EQ(keychain->password(other).value(), QByteArray(""));
    ASSERT_TRUE(keychain->remove(device).ok());
    EXPECT_TRUE(keychain->remove(device).ok());
    EXPECT_FALSE(keychain->password(device).value().has_value());
    EXPECT_TRUE(keychain->password(shared).value().has_value());
}

TEST(Keychain, DamagedFileIsAnErrorAndNotOverwritten)
{
    TemporaryFolder folder;
    const QString path = folder.file("items.json");
    ASSERT_TRUE(writeFileAtomically(path, "{broken", 0600).ok());
    auto keychain = Keychain::inFile(path);
    const KeychainItem item{"service", "account", ""};
    EXPECT_EQ(keychain->password(item).error().code, static_cast<int>(StorageError::Damaged));
    EXPECT_FALSE(keychain->setPassword(item, "x").ok());
    EXPECT_EQ(readFile(path).value(), "{broken");
}

TEST(Keychain, AFileThatCannotBeMadeOnAFullDiskNamesTheFullDisk)
{
    TemporaryFolder folder;
    SmallDisk disk(folder.path(), 4, 64);
    ASSERT_TRUE(disk.failure().isEmpty()) << "no small file system here: " << disk.failure().toStdString();
    ASSERT_TRUE(disk.fillFiles());
    const QString keychainFolder = disk.view() + "/Library/Keychain";
    auto keychain = Keychain::inFile(keychainFolder + "/items.json");
    const Status stored = keychain->setPassword({"service", "account", ""}, "secret");
    ASSERT_FALSE(stored.ok());
    const QString message = stored.error().message;
    EXPECT_TRUE(message.contains(disk.view() + "/Library")) << message.toStdString();
    EXPECT_TRUE(message.contains(QString::fromLocal8Bit(std::strerror(ENOSPC)))) << message.toStdString();

    disk.empty();
    EXPECT_TRUE(keychain->setPassword({"service", "account", ""}, "secret").ok()) << "with room again it is kept";
    EXPECT_EQ(keychain->password({"service", "account", ""}).value(), QByteArray("secret"));
}

TEST(Keychain, SharedKeychainFallsBackToTheDataFolderWithoutASecretService)
{
    TemporaryFolder folder;
    Registry registry;
    Sandbox::setCurrent(Sandbox::open(folder.file("data")).value());
    ::setenv("REELIX_KEYCHAIN", "file", 1);
    Keychain& keychain = Keychain::shared();
    ::unsetenv("REELIX_KEYCHAIN");
    EXPECT_FALSE(keychain.usesSecretService());
    ASSERT_TRUE(keychain.setPassword({"svc", "acct", ""}, "pw").ok());
    EXPECT_TRUE(QFile::exists(folder.file("data/Library/Keychain/items.json")));
}

TEST(Keychain, ASessionBusWithoutSecretServiceMeansTheFile)
{
    TemporaryFolder folder;
    Registry registry;
    Sandbox::setCurrent(Sandbox::open(folder.file("data")).value());
    const QByteArray bus = "unix:path=" + QFile::encodeName(folder.file("no-bus-here"));
    const auto keptBus = testsupport::keptSessionBus();
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.constData(), 1);
    ::unsetenv("REELIX_KEYCHAIN");
    Keychain& keychain = Keychain::shared();
    EXPECT_FALSE(keychain.usesSecretService());
    ASSERT_TRUE(keychain.setPassword({"svc", "acct", ""}, "pw").ok());
    EXPECT_EQ(keychain.password({"svc", "acct", ""}).value(), QByteArray("pw"));
}
