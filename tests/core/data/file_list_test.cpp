#include "data_fixture.h"

#include "core/data/cache_file_list_dao.h"
#include "core/data/cache_file_meta_model.h"
#include "core/data/photo_upload_dao.h"

#include "platform/runtime/clock.h"
#include "platform/storage/bundle.h"

using namespace datatest;
using namespace std::chrono_literals;

namespace {

// No schema step makes these two tables; a later one might, with these columns.
const char* const FileListTable =
    "create table cachefilelist (fid integer primary key, server_full_path text, server_path text, file_name text, "
    "file_size integer, blocklistmd5 text, file_md5 text, isdir bool, file_category integer, file_property integer, "
    "empty bool, ctime datetime, mtime datetime, atime datetime, iscache bool, is_favorite bool)";
const char* const PhotoUploadTable =
    "create table photoupload (id integer primary key autoincrement, type integer, assetstr text)";

class FileList : public DataTest {
protected:
    void SetUp() override
    {
        DataTest::SetUp();
        userId_ = login(QStringLiteral("abc"));
        CacheFileListDAO::deleteAll(); // opens the user file
    }

    void makeTables()
    {
        RawFile file(userFile(userId_));
        ASSERT_TRUE(file.execute(QLatin1String(FileListTable)));
        ASSERT_TRUE(file.execute(QLatin1String(PhotoUploadTable)));
    }

    static std::shared_ptr<CacheFileMetaModel> entry(quint64 fid, const QString& fullPath, bool folder = false,
                                                     int category = 3)
    {
        auto model = std::make_shared<CacheFileMetaModel>();
        model->fid = fid;
        model->serverFullPath = fullPath;
        const QString inside = folder ? fullPath.chopped(1) : fullPath;
        model->serverPath = inside.left(inside.lastIndexOf(QLatin1Char('/')) + 1);
        model->setFileName(inside.mid(inside.lastIndexOf(QLatin1Char('/')) + 1));
        model->isDirectory = folder;
        model->fileCategory = folder ? 0 : category;
        model->fileSize = fid * 1000;
        return model;
    }

    static QList<quint64> fids(const CacheFileListDAO::Models& models)
    {
        QList<quint64> list;
        for (const auto& model : models) {
            list.append(model->fid);
        }
        return list;
    }

    QString userId_;
};

} // namespace

TEST_F(FileList, WithoutTheTablesEveryOperationGivesItsEmptyResult)
{
    const auto model = entry(1, QStringLiteral("/a/x.jpg"));
    EXPECT_FALSE(CacheFileListDAO::insert(model.get()));
    EXPECT_EQ(CacheFileListDAO::getAllFileModelCount(), 0u);
    EXPECT_TRUE(CacheFileListDAO::getAllFileModelIdArray().isEmpty());
    EXPECT_TRUE(CacheFileListDAO::getCachedList().empty());
    EXPECT_EQ(CacheFileListDAO::getCacheFileMetaWithFid(1), nullptr);
    EXPECT_EQ(PhotoUploadDAO::insert(QStringLiteral("assets-library://asset/a"), 1), -1);
    EXPECT_EQ(PhotoUploadDAO::indexId(QStringLiteral("assets-library://asset/a")), -1);
    EXPECT_EQ(PhotoUploadDAO::getPhotoCount(), 0);
    EXPECT_FALSE(PhotoUploadDAO::clearNoUploadRecord());
}

TEST_F(FileList, FoldersMatchWithOrWithoutSlashAndTheirWildcardsLiterally)
{
    makeTables();
    for (const auto& model : {entry(1, QStringLiteral("/a_b/x.jpg")), entry(2, QStringLiteral("/aXb/y.jpg")),
                              entry(3, QStringLiteral("/a_b/c/z.jpg")), entry(4, QStringLiteral("/a_b/c/"), true),
                              entry(5, QStringLiteral("/a%/w.jpg"))}) {
        ASSERT_TRUE(CacheFileListDAO::insert(model.get()));
    }
    EXPECT_EQ(CacheFileListDAO::getCountWithServerPath(QStringLiteral("/a_b")), 2);
    EXPECT_EQ(CacheFileListDAO::getCountWithServerPath(QStringLiteral("/A_B/")), 2);
    EXPECT_EQ(CacheFileListDAO::getDescendFileCountWithServerPath(QStringLiteral("/a_b")), 2);
    EXPECT_EQ(CacheFileListDAO::getDescendantListWithServerPath(QStringLiteral("/a%"), false).size(), 1u);
    EXPECT_EQ(CacheFileListDAO::getFileDicByServerPath(QStringLiteral("/a_b")).keys(), (QStringList{"1", "4"}));

    ASSERT_TRUE(CacheFileListDAO::updateDecendIsFavorite(true, QStringLiteral("/a_b")));
    EXPECT_EQ(fids(CacheFileListDAO::getFavoritedList()), (QList<quint64>{1, 3, 4}));
    EXPECT_EQ(fids(CacheFileListDAO::getDescendFavoriteFileLists(QStringLiteral("/a_b/c"))), QList<quint64>{3});

    ASSERT_TRUE(CacheFileListDAO::updateDescendantPath(QStringLiteral("/路径"), QStringLiteral("/a_b")));
    const auto moved = CacheFileListDAO::getCacheFileMetaWithFid(3);
    EXPECT_EQ(moved->serverPath, QStringLiteral("/路径/c/"));
    EXPECT_EQ(moved->serverFullPath, QStringLiteral("/路径/c/z.jpg"));
    EXPECT_EQ(CacheFileListDAO::getCacheFileMetaWithFid(2)->serverFullPath, QStringLiteral("/aXb/y.jpg"));

    ASSERT_TRUE(CacheFileListDAO::deleteDescendantFileWithServerPath(QString()));
    EXPECT_EQ(CacheFileListDAO::getListWithFids({1, 2, 3, 4, 5}).size(), 5u) << "no folder, nothing below it";
    ASSERT_TRUE(CacheFileListDAO::deleteDescendantFileWithServerPath(QStringLiteral("/路径/")));
    EXPECT_EQ(fids(CacheFileListDAO::getListWithFids({1, 2, 3, 4, 5})), (QList<quint64>{2, 5}));
}

TEST_F(FileList, MovingAFolderCountsItsPathInCharacters)
{
    makeTables();
    // The emoji is one character but two UTF-16 units: a count in units would cut one character too many.
    for (const auto& model : {entry(1, QStringLiteral("/😀b/c/z.jpg")), entry(2, QStringLiteral("/😀b/c/"), true),
                              entry(3, QStringLiteral("/😀bc/y.jpg"))}) {
        ASSERT_TRUE(CacheFileListDAO::insert(model.get()));
    }
    ASSERT_TRUE(CacheFileListDAO::updateDescendantPath(QStringLiteral("/n"), QStringLiteral("/😀b")));
    for (const auto& [fid, path, fullPath] : std::vector<std::tuple<quint64, QString, QString>>{
             {1, "/n/c/", "/n/c/z.jpg"}, {2, "/n/", "/n/c/"}, {3, "/😀bc/", "/😀bc/y.jpg"}}) {
        const auto moved = CacheFileListDAO::getCacheFileMetaWithFid(fid);
        ASSERT_TRUE(moved) << fid;
        EXPECT_EQ(moved->serverPath, path) << fid;
        EXPECT_EQ(moved->serverFullPath, fullPath) << fid;
    }
}

TEST_F(FileList, ListingsFilterPageAndPutSpecialFoldersFirst)
{
    makeTables();
    const QString backup = platform::Bundle::main().localizedString(QStringLiteral("AutoBackup_xFromIphone"));
    std::vector<std::shared_ptr<CacheFileMetaModel>> models{
        entry(1, QStringLiteral("/b.jpg")),       entry(2, QStringLiteral("/Backup/"), true),
        entry(3, QStringLiteral("/apps/"), true), entry(4, QStringLiteral("/z/"), true),
        entry(5, QStringLiteral("/a.jpg")),       entry(6, QStringLiteral("/c.doc"), false, 4),
        entry(7, QStringLiteral("/apps"), true)};
    models[6]->serverPath = QStringLiteral("/");
    models[6]->setFileName(QStringLiteral("apps"));
    models[2]->serverFullPath = QStringLiteral("/APPS");
    models[1]->serverFullPath = backup;
    models[0]->filePropety = 1;
    models[4]->filePropety = 2;
    for (const auto& model : models) {
        ASSERT_TRUE(CacheFileListDAO::insert(model.get()));
    }

    EXPECT_EQ(fids(CacheFileListDAO::getListWithServerPath(QStringLiteral("/"), 1, 0)),
              (QList<quint64>{3, 7, 2, 4, 5, 1, 6}));
    EXPECT_EQ(fids(CacheFileListDAO::getListWithServerPath(QStringLiteral("/"), 3, 1)),
              (QList<quint64>{3, 7, 2, 4, 6, 5, 1}));
    EXPECT_EQ(fids(CacheFileListDAO::getListWithServerPath(QStringLiteral("/"), 3, -1, QString(), 1, 0)),
              (QList<quint64>{5, 1}));
    EXPECT_EQ(fids(CacheFileListDAO::getListWithServerPath(QString(), 0, -1, QString(), 1, 0, true)),
              (QList<quint64>{3, 7, 2, 4}));

    for (const auto& [shareType, expected] :
         std::vector<std::pair<int, QList<quint64>>>{{2, {5}}, {1, {5, 1}}, {0, {5, 6}}, {-1, {5, 1, 6}}}) {
        EXPECT_EQ(fids(CacheFileListDAO::getListWithServerPath(QStringLiteral("/"), 0, shareType,
                                                               QStringLiteral("1,5,6,x) or (1=1"), 1, 0)),
                  expected)
            << shareType;
        EXPECT_EQ(CacheFileListDAO::getCountWithServerPath(QStringLiteral("/"), 0, shareType, QStringLiteral("1,5,6")),
                  expected.size());
    }

    // Paging happens in the statement, ordering again in memory; key 9 keeps the statement's order.
    EXPECT_EQ(CacheFileListDAO::getListWithServerPathPage(QStringLiteral("/"), 0, 3, 1, 2, 3).size(), 3u);
    EXPECT_EQ(CacheFileListDAO::getListWithServerPathPage(QStringLiteral("/"), 0, 3, 1, 3, 3).size(), 1u);
    EXPECT_EQ(CacheFileListDAO::getListWithServerPathPage(QStringLiteral("/"), 0, 3, 1, 0, 3).size(), 7u);
    EXPECT_EQ(CacheFileListDAO::getListWithServerPathSkipLeadingItems(QStringLiteral("/"), 0, 0, 1, 9).size(), 7u);
    EXPECT_EQ(fids(CacheFileListDAO::getListWithCategory(3, 3, 1, 0, 1)), QList<quint64>{5});
    EXPECT_EQ(CacheFileListDAO::getListWithCategory(0, 1, 0, 0, 0).size(), 7u);
    EXPECT_EQ(CacheFileListDAO::getCountWithCategory(3), 2);
    EXPECT_EQ(CacheFileListDAO::getAllFileModelCount(), 2u);
    EXPECT_EQ(CacheFileListDAO::getListDicWithCategory(4).keys(), QList<qint64>{6});
    EXPECT_TRUE(CacheFileListDAO::getListDicWithCategory(0).isEmpty());
}

TEST(FileListOrder, EveryKeyRunsBothWaysBehindTheSpecialFoldersAndFolders)
{
    const auto record = [](quint64 fid, const char* name, bool folder, quint64 size, double modified) {
        auto model = std::make_shared<CacheFileMetaModel>();
        model->fid = fid;
        model->serverPath = QStringLiteral("/");
        model->serverFullPath = QStringLiteral("/") + QLatin1String(name);
        model->setFileName(QLatin1String(name));
        model->isDirectory = folder;
        model->fileSize = size;
        if (modified > 0) {
            model->modifyTime = dateFromSeconds(modified);
        }
        return model;
    };
    const CacheFileListDAO::Models models{record(1, "b", false, 300, 10), record(2, "a", false, 100, 30),
                                          record(3, "c", false, 200, 0),  record(4, "y", true, 5, 20),
                                          record(5, "x", true, 9, 0),     record(6, "apps", true, 0, 0)};
    for (const auto& [field, type, expected] :
         std::vector<std::tuple<int, int, QList<quint64>>>{{1, 0, {6, 5, 4, 2, 1, 3}},
                                                           {1, 1, {6, 4, 5, 3, 1, 2}},
                                                           {2, 0, {6, 5, 4, 3, 1, 2}}, // no change time sorts as 0
                                                           {2, 1, {6, 4, 5, 2, 1, 3}},
                                                           {3, 0, {6, 4, 5, 2, 3, 1}}, // folders by their size too
                                                           {3, 1, {6, 5, 4, 1, 3, 2}},
                                                           {9, 0, {1, 2, 3, 4, 5, 6}}}) {
        CacheFileListDAO::Models sorted = models;
        CacheFileListDAO::customSortSelectArray(sorted, field, type);
        QList<quint64> order;
        for (const auto& model : sorted) {
            order.append(model->fid);
        }
        EXPECT_EQ(order, expected) << field << "/" << type;
    }
}

TEST_F(FileList, RecordsKeepBigIdsAndRecentFilesAreThoseOfTheLastMonth)
{
    makeTables();
    platform::ManualClock clock;
    auto big = entry(4398046511104ULL, QStringLiteral("/big.mp4"), false, 1);
    big->fileSize = 5000000000ULL;
    big->setBlockListMd5(QStringLiteral("abc"));
    big->modifyTime = dateFromSeconds(secondsOf(dateNow()) - 40 * 86400.0);
    auto recent = entry(2, QStringLiteral("/recent.jpg"));
    recent->modifyTime = dateFromSeconds(secondsOf(dateNow()) - 86400.0);
    ASSERT_TRUE(CacheFileListDAO::insert(big.get()));
    ASSERT_TRUE(CacheFileListDAO::insert(recent.get()));

    const auto stored = CacheFileListDAO::getCacheFileMetaWithBlockList(QStringLiteral("abc"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->fid, 4398046511104ULL);
    EXPECT_EQ(stored->fileSize, 5000000000ULL);
    EXPECT_EQ(CacheFileListDAO::getCacheFileMetasWithFids({4398046511104LL})->keys(), QStringList{"4398046511104"});
    EXPECT_EQ(CacheFileListDAO::getCacheFileMetasWithServerFullPaths({QStringLiteral("/BIG.mp4"), QStringLiteral("x'")})
                  ->keys(),
              QStringList{"/big.mp4"});
    EXPECT_EQ(CacheFileListDAO::getCacheFileMetasWithFids({}), std::nullopt);

    EXPECT_EQ(fids(CacheFileListDAO::getRecentFileListSkipItems(0, 0)), QList<quint64>{2});
    EXPECT_EQ(CacheFileListDAO::getRecentFileListCount(), 1);

    ASSERT_TRUE(CacheFileListDAO::updateIsCache(true, 4398046511104ULL));
    EXPECT_EQ(fids(CacheFileListDAO::getCachedList()), QList<quint64>{4398046511104ULL});
    big->setFileName(QStringLiteral("renamed.mp4"));
    ASSERT_TRUE(CacheFileListDAO::updateWithPath(big.get()));
    EXPECT_EQ(CacheFileListDAO::getCacheFileMetaWithServerFullPath(QStringLiteral("/BIG.MP4"))->fileName(),
              QStringLiteral("renamed.mp4"));
    ASSERT_TRUE(CacheFileListDAO::deleteWithFids({4398046511104LL}));
    EXPECT_FALSE(CacheFileListDAO::deleteWithFids({}));
    EXPECT_EQ(CacheFileListDAO::getAllFileModelIdArray(), QList<qint64>{2});
}

TEST_F(FileList, PhotoUploadRecordsSerializeAndRestore)
{
    makeTables();
    const QString prefix = QLatin1String(PhotoUploadDAO::AssetPrefix);
    const qint64 first = PhotoUploadDAO::insert(prefix + "one", 1);
    const qint64 second = PhotoUploadDAO::insert(prefix + "one", 0);
    PhotoUploadDAO::insert(prefix + "two", 2);
    PhotoUploadDAO::insert(QStringLiteral("x') or ('1'='1"), 3);
    EXPECT_GT(second, first);
    EXPECT_EQ(PhotoUploadDAO::indexId(prefix + "one"), second);
    EXPECT_EQ(PhotoUploadDAO::getFileByPhotoUrl(prefix + "one")->uploadId, static_cast<quint32>(first));

    const QString serialized = PhotoUploadDAO::getPhotoSerialize();
    EXPECT_EQ(serialized, QStringLiteral(R"({"one":1,"two":2})")) << "the oldest record of a photo wins";
    EXPECT_EQ(PhotoUploadDAO::getPhotoList(false).size(), 3);

    EXPECT_TRUE(PhotoUploadDAO::deleteWithPhotoArray({QStringLiteral("x') or ('1'='1")}));
    EXPECT_EQ(PhotoUploadDAO::getPhotoCount(), 3);
    EXPECT_TRUE(PhotoUploadDAO::clearNoUploadRecord());
    EXPECT_EQ(PhotoUploadDAO::getPhotoArray(), (QStringList{prefix + "one", prefix + "two"}));
    EXPECT_TRUE(PhotoUploadDAO::deleteWithPhotoArray({prefix + "one", prefix + "two"}));

    PhotoUploadDAO::setPhotoSerialize(serialized);
    EXPECT_EQ(PhotoUploadDAO::getPhotoList(false), (QMap<QString, int>{{prefix + "one", 1}, {prefix + "two", 2}}));
    PhotoUploadDAO::setPhotoSerialize(QStringLiteral("[1,2]"));
    EXPECT_EQ(PhotoUploadDAO::getPhotoCount(), 2);
    EXPECT_TRUE(DBHandler::beginDeferredTransaction()) << "the restore ended its transaction";
    EXPECT_TRUE(DBHandler::commit());
}
