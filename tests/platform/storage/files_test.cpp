#include "platform/storage/atomic_file.h"
#include "platform/storage/sandbox.h"

#include "support/sandbox.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace platform;
using testsupport::TemporaryFolder;

namespace {

unsigned modeOf(const QString& path)
{
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 0777;
}

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

// Makes every write beyond `bytes` fail with EFBIG while it lives.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }

private:
    rlimit saved_{};
    void (*previous_)(int) = nullptr;
};

} // namespace

TEST(AtomicFile, ReplacesWholeFilesWithTheModeAsked)
{
    TemporaryFolder folder;
    const QString path = folder.file("settings.plist");
    ASSERT_TRUE(writeFileAtomically(path, "first").ok());
    ASSERT_TRUE(writeFileAtomically(path, "second, longer", 0600).ok());
    EXPECT_EQ(readFile(path).value(), "second, longer");
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(entries(folder.path()), QStringList{"settings.plist"});
    EXPECT_EQ(readFile(folder.file("missing")).error().code, static_cast<int>(StorageError::NotFound));
}

TEST(AtomicFile, FailedWriteKeepsTheOldFileAndLeavesNoTemporary)
{
    TemporaryFolder folder;
    const QString path = folder.file("data.json");
    ASSERT_TRUE(writeFileAtomically(path, "old").ok());
    {
        FileSizeLimit limit(1024);
        const auto written = writeFileAtomically(path, QByteArray(64 * 1024, 'x'));
        EXPECT_FALSE(written.ok());
        EXPECT_EQ(written.error().code, static_cast<int>(StorageError::NotWritable));
    }
    EXPECT_EQ(readFile(path).value(), "old");
    EXPECT_EQ(entries(folder.path()), QStringList{"data.json"});
    // A folder that does not exist is an error too, not a crash.
    EXPECT_FALSE(writeFileAtomically(folder.file("no/such/folder/file"), "x").ok());
}

TEST(Sandbox, MakesOwnerOnlyFoldersAndHoldsTheLock)
{
    TemporaryFolder folder;
    const QString root = folder.file("data");
    {
        auto sandbox = Sandbox::open(root);
        ASSERT_TRUE(sandbox.ok()) << sandbox.error().message.toStdString();
        EXPECT_EQ(modeOf(root), 0700u);
        for (const QString& sub :
             {(*sandbox)->documents(), (*sandbox)->library(), (*sandbox)->caches(), (*sandbox)->temporary()}) {
            EXPECT_TRUE(QFileInfo(sub).isDir()) << sub.toStdString();
        }
        const auto second = Sandbox::open(root);
        ASSERT_FALSE(second.ok());
        EXPECT_EQ(second.error().code, static_cast<int>(StorageError::Locked));
        EXPECT_TRUE(second.error().message.contains("in use"));
    }
    EXPECT_TRUE(Sandbox::open(root).ok()) << "the lock ends with its sandbox";
}

TEST(Sandbox, UnusableFolderIsAClearError)
{
    TemporaryFolder folder;
    ASSERT_TRUE(writeFileAtomically(folder.file("plain-file"), "x").ok());
    const auto under = Sandbox::open(folder.file("plain-file/data"));
    ASSERT_FALSE(under.ok());
    EXPECT_EQ(under.error().code, static_cast<int>(StorageError::NotWritable));
    EXPECT_FALSE(Sandbox::open(folder.file("plain-file")).ok());
}

TEST(Sandbox, NamesFromOutsideStayInTheirFolder)
{
    const std::pair<QString, bool> names[] = {
        {"photo.jpg", true}, {"..", false},   {".", false},    {"", false},
        {"a/b", false},      {"/etc", false}, {"a\\b", false}, {QString("a") + QChar(0) + "b", false},
        {"..hidden", true},
    };
    for (const auto& [name, accepted] : names) {
        EXPECT_EQ(joinName("/base", name).ok(), accepted) << name.toStdString();
    }
    EXPECT_EQ(joinName("/base", "photo.jpg").value(), "/base/photo.jpg");
    EXPECT_EQ(joinRelativePath("/base", "strings/zh-Hans.json").value(), "/base/strings/zh-Hans.json");
    EXPECT_FALSE(joinRelativePath("/base", "strings/../../etc/passwd").ok());
    EXPECT_FALSE(joinRelativePath("/base", "/etc/passwd").ok());
    EXPECT_FALSE(joinRelativePath("/base", "a//b").ok());
}
