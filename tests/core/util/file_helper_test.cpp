#include "core/util/file_helper.h"

#include "core/data/cache_file_meta_model.h"
#include "core/service/file_meta_models.h"

#include "platform/runtime/registry.h"
#include "platform/storage/sandbox.h"
#include "support/sandbox.h"

#include <gtest/gtest.h>

#include <QFile>

#include <sys/xattr.h>

namespace {

/// The accessors of a cloud file record that the list order reads.
struct Record {
    QString name;
    bool isDirectory = false;
    bool apps = false;
    bool from = false;
    std::uint64_t fileSize = 0;
    std::optional<Date> createTime;
    std::optional<Date> modifyTime;

    QString fileName() const { return name; }
    bool isAppsPath() const { return apps; }
    bool isFromPath() const { return from; }
    std::optional<QString> localZipRootFolderPath() const { return std::nullopt; }
};

std::shared_ptr<Record> record(QString name, bool folder = false, std::uint64_t size = 0, double modified = 0)
{
    auto made = std::make_shared<Record>();
    made->name = std::move(name);
    made->isDirectory = folder;
    made->fileSize = size;
    if (modified > 0) {
        made->modifyTime = Date(std::chrono::duration<double>(modified));
    }
    return made;
}

QStringList names(const std::vector<std::shared_ptr<Record>>& list)
{
    QStringList result;
    for (const auto& item : list) {
        result.append(item->name);
    }
    return result;
}

} // namespace

TEST(FileHelperTest, CategoriesAndSupport)
{
    EXPECT_EQ(FileHelper::getFileCategoryWithExt("MP4"), FileCategory::Video);
    EXPECT_EQ(FileHelper::getFileCategoryWithExt("zip"), FileCategory::Other);
    EXPECT_EQ(FileHelper::getFileCategoryWithExt(""), FileCategory::Other);
    EXPECT_EQ(FileHelper::getFileCategoryWithExt("epub"), FileCategory::Document);
    EXPECT_EQ(FileHelper::fileCategoryDescription(2), "sound");
    EXPECT_EQ(FileHelper::fileCategoryDescription(42), "other");
    EXPECT_TRUE(FileHelper::checkSupportWithCategory(3, "xyz"));
    EXPECT_TRUE(FileHelper::checkSupportWithCategory(1, "MOV"));
    EXPECT_FALSE(FileHelper::checkSupportWithCategory(1, "avi"));
    EXPECT_FALSE(FileHelper::checkSupportWithCategory(5, "ipa"));
    EXPECT_TRUE(FileHelper::checkSupportWithCategory(6, "css")); // the system version is 8.1
    EXPECT_TRUE(FileHelper::isSupportedZipFile("RAR"));
    EXPECT_FALSE(FileHelper::isSupportedZipFile(QString()));
    EXPECT_TRUE(FileHelper::isSupportedDocFile("pdf"));
    EXPECT_FALSE(FileHelper::isSupportedDocFile("PDF"));
    EXPECT_TRUE(FileHelper::isPDFDocument("/a/b.PDF"));
    EXPECT_TRUE(FileHelper::isSupportedZipFileModel(*record("a.Zip")));
    EXPECT_TRUE(FileHelper::canLoadThumbImageWithCategory(1));
    EXPECT_FALSE(FileHelper::canLoadThumbImageWithCategory(4));
}

TEST(FileHelperTest, SizeTexts)
{
    EXPECT_EQ(FileHelper::getFileSizeString(0), "0B");
    EXPECT_EQ(FileHelper::getFileSizeString(1023), "1023B");
    EXPECT_EQ(FileHelper::getFileSizeString(1024), "1K");
    EXPECT_EQ(FileHelper::getFileSizeString(1572864), "1.50M");
    EXPECT_EQ(FileHelper::getFileSizeString(3221225472ULL), "3.00G");
    EXPECT_EQ(FileHelper::getFileIntSizeString(1572864), "1MB");
    EXPECT_EQ(FileHelper::getFileIntSizeString(0), "");
    EXPECT_EQ(FileHelper::getFileIntSizeString(3221225472ULL), "3GB");
}

TEST(FileHelperTest, ListOrderIsConsistentBothWays)
{
    auto apps = record("apps", true);
    apps->apps = true;
    auto otherApps = record("apps2", true);
    otherApps->apps = true;
    auto from = record("from", true);
    from->from = true;
    const auto folder = record("阿文件夹", true);
    const auto zhong = record("中", false, 10, 100);
    const auto a = record("阿", false, 30, 300);
    const auto unnamed = record("", false, 20);

    const std::vector<std::shared_ptr<Record>> all{zhong, apps, a, from, folder, otherApps, unnamed};
    for (const int type : {FileSortType::ByName, FileSortType::ByTime, FileSortType::BySize}) {
        for (const auto& x : all) {
            for (const auto& y : all) {
                EXPECT_EQ(FileHelper::compareCacheFile(*x, *y, type), -FileHelper::compareCacheFile(*y, *x, type))
                    << x->name.toStdString() << " / " << y->name.toStdString() << " by " << type;
            }
        }
    }
    EXPECT_EQ(FileHelper::compareCacheFile(*apps, *otherApps, 1), 0);

    std::vector<std::shared_ptr<Record>> list{zhong, a, folder, from, apps};
    FileHelper::setSortTypeProvider([] { return FileSortType::BySize; });
    FileHelper::sortCacheFileList(list);
    EXPECT_EQ(names(list), QStringList({"apps", "from", "阿文件夹", "阿", "中"}));
    FileHelper::setSortTypeProvider([] { return FileSortType::ByTime; });
    FileHelper::sortCacheFileList(list);
    EXPECT_EQ(names(list), QStringList({"apps", "from", "阿文件夹", "阿", "中"}));
    FileHelper::setSortTypeProvider([] { return FileSortType::ByName; });
    FileHelper::sortCacheFileListByFileName(list);
    EXPECT_EQ(names(list).mid(3), QStringList({"阿", "中"}));
    EXPECT_EQ(FileHelper::findInserPosFileList(list, *record("乙")), 4); // yi, between a and zhong
    EXPECT_EQ(FileHelper::findInserPosFileList(std::vector<std::shared_ptr<Record>>{}, *a), 0);
    FileHelper::setSortTypeProvider({});
}

TEST(FileHelperTest, OpenInProbeTouchesOnlyItsOwnFile)
{
    testsupport::TemporaryFolder folder;
    platform::Registry registry;
    platform::Sandbox::setCurrent(platform::Sandbox::open(folder.file("sandbox")).value());
    const QString documents = platform::Sandbox::current().documents();
    QFile existing(documents + "/Test_kept.txt");
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("mine");
    existing.close();

    EXPECT_FALSE(FileHelper::canOpenDocumentWithName("kept.txt")); // already there: left alone
    EXPECT_EQ(existing.size(), 4);
    FileHelper::canOpenDocumentWithName("../../escape.txt");
    EXPECT_FALSE(QFile::exists(folder.file("escape.txt")));
    EXPECT_FALSE(QFile::exists(documents + "/Test_escape.txt")); // the probe file is removed again
    EXPECT_FALSE(FileHelper::canOpenDocumentWithName(""));
}

TEST(FileHelperTest, BackupMarkNeedsAnItem)
{
    testsupport::TemporaryFolder folder;
    EXPECT_FALSE(ICloudPatch::addSkipBackupAttributeToItemAtURL(QUrl::fromLocalFile(folder.file("missing"))));
    QFile file(folder.file("present"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // Where the file system keeps no extended attributes the mark fails, and says so; elsewhere it holds.
    const char probe = 1;
    const bool keepsAttributes =
        ::setxattr(QFile::encodeName(folder.path()).constData(), "user.reelix.probe", &probe, 1, 0) == 0;
    ASSERT_EQ(ICloudPatch::addSkipBackupAttributeToItemAtURL(QUrl::fromLocalFile(folder.file("present"))),
              keepsAttributes);
    if (!keepsAttributes) {
        return;
    }
    char mark = 0;
    EXPECT_EQ(::getxattr(QFile::encodeName(folder.file("present")).constData(), ICloudPatch::BackupAttribute, &mark, 1),
              1);
    EXPECT_EQ(mark, 1);
}

TEST(FileHelperTest, RecordFromAMetadataReply)
{
    struct Case {
        QString path;
        QString serverPath;
        QString fileName;
    };
    const std::vector<Case> cases{
        {"/apps/相册/a.jpg", "/apps/相册/", "a.jpg"},
        {"/a.jpg", "/", "a.jpg"},
        {"a.jpg", "", "named"},   // no folder in the path
        {"x/y/", "/y/", "named"}, // from the first "/" through the last
    };
    for (const auto& c : cases) {
        FileMetaRequestModel reply;
        reply.setAttribute(c.path, "path");
        reply.setAttribute("named", "server_filename");
        reply.setAttribute(qulonglong(5000000000ULL), "fs_id");
        reply.setAttribute(qulonglong(6000000000ULL), "size");
        reply.setAttribute("abc123", "md5");
        reply.setAttribute(3, "category");
        reply.setAttribute(1, "isdir");
        reply.setAttribute(1, "empty");
        reply.setAttribute(2, "property");
        reply.setAttribute(1700000000, "server_ctime");
        reply.setAttribute(1700000100, "server_mtime");
        const auto record = FileHelper::cacheFileMetaWithRequestFileMeta<CacheFileMetaModel>(reply);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->serverFullPath, c.path);
        EXPECT_EQ(record->serverPath, c.serverPath) << c.path.toStdString();
        EXPECT_EQ(record->fileName(), c.fileName) << c.path.toStdString();
        EXPECT_EQ(record->fid, 5000000000ULL);
        EXPECT_EQ(record->fileSize, 6000000000ULL);
        EXPECT_EQ(record->blockListMd5(), "abc123");
        EXPECT_EQ(record->fileCategory, 3);
        EXPECT_TRUE(record->isDirectory);
        EXPECT_TRUE(record->empty);
        EXPECT_EQ(record->filePropety, 2);
        ASSERT_TRUE(record->createTime && record->modifyTime);
        EXPECT_DOUBLE_EQ(secondsOf(*record->createTime), 1700000000.0);
        EXPECT_DOUBLE_EQ(secondsOf(*record->modifyTime), 1700000100.0);
    }
}
