#include "data_fixture.h"

#include "core/data/image_file_diff_dao.h"
#include "core/data/image_file_model.h"

#include <tuple>

using namespace datatest;

namespace {

constexpr quint64 BigId = 4398046511104ULL;

QVariantMap entry(std::initializer_list<std::pair<const char*, QVariant>> values)
{
    QVariantMap map;
    for (const auto& [key, value] : values) {
        map.insert(QLatin1String(key), value);
    }
    return map;
}

class Photos : public DataTest {
protected:
    void SetUp() override
    {
        DataTest::SetUp();
        userId_ = login(QStringLiteral("abc"));
    }

    static std::shared_ptr<ImageFileModel> photo(quint64 fid, int year, int month, int day, double taken)
    {
        auto model = std::make_shared<ImageFileModel>();
        model->fid = fid;
        model->fileCategory = 3;
        model->year = year;
        model->month = month;
        model->day = day;
        if (taken > 0) {
            model->dateTaken = dateFromSeconds(taken);
        }
        model->serverFullPath = QStringLiteral("/apps/album/%1.jpg").arg(fid);
        model->serverPath = QStringLiteral("/apps/album/");
        model->fileMd5 = QStringLiteral("md5-%1").arg(fid);
        return model;
    }

    static QList<quint64> fids(const ImageFileDiffDao::Photos& photos)
    {
        QList<quint64> list;
        for (const auto& photo : photos) {
            list.append(photo->fid);
        }
        return list;
    }

    RawFile file() const { return RawFile(userFile(userId_)); }

    QString userId_;
};

} // namespace

TEST(PhotoModel, ReplyEntryFillsOnlyItsOwnKeys)
{
    const auto photo = ImageFileModel::initWithDictionary(entry({
        {"fs_id", QVariant::fromValue<quint64>(BigId)},
        {"path", QStringLiteral("/apps/album/p.jpg")},
        {"md5", QStringLiteral("abc")},
        {"size", QVariant::fromValue<qint64>(3000000000LL)},
        {"server_mtime", QStringLiteral("1400000000")},
        {"server_ctime", 1400000000},
        {"dateTaken", 1300000000.5},
        {"year", QVariant::fromValue(nullptr)},
        {"latitude", 31.5},
        {"_isdelete", true},
        {"dbId", 99},
        {"fid", 5},
        {"image", QStringLiteral("x")},
        {"server_filename", QStringLiteral("ignored")},
    }));
    EXPECT_EQ(photo->fid, BigId);
    EXPECT_EQ(photo->serverFullPath, QStringLiteral("/apps/album/p.jpg"));
    EXPECT_EQ(photo->serverPath, QStringLiteral("/apps/album/"));
    EXPECT_EQ(photo->fileName(), QStringLiteral("p.jpg"));
    EXPECT_EQ(photo->blockListMd5(), QStringLiteral("abc"));
    EXPECT_EQ(photo->fileSize, 3000000000ULL);
    EXPECT_EQ(photo->modifyTime, dateFromSeconds(1400000000));
    EXPECT_FALSE(photo->createTime.has_value()) << "the service's times count only as texts";
    EXPECT_EQ(photo->dateTaken, dateFromSeconds(1300000000.5));
    EXPECT_EQ(photo->year, 0);
    EXPECT_FLOAT_EQ(photo->latitude, 31.5f);
    EXPECT_TRUE(photo->isDelete);
    EXPECT_EQ(photo->dbId, 0) << "field names are no reply keys";
    EXPECT_EQ(photo->image, nullptr);

    for (const QVariant& taken : {QVariant(0), QVariant(-5), QVariant(QStringLiteral("1400000000"))}) {
        EXPECT_FALSE(ImageFileModel::initWithDictionary(entry({{"dateTaken", taken}}))->dateTaken.has_value());
    }
    // Beyond 32 bits a number is unknown, as a missing one, never the number its low bits spell (2^32 + 3 as 3).
    for (const QVariant& wide : {QVariant::fromValue<qint64>(4294967299LL), QVariant::fromValue<qint64>(-4294967293LL),
                                 QVariant(1e20), QVariant::fromValue<quint64>(18446744073709551615ULL)}) {
        const auto photo = ImageFileModel::initWithDictionary(
            entry({{"category", wide}, {"year", wide}, {"month", wide}, {"day", wide}}));
        EXPECT_EQ(std::tuple(photo->fileCategory, photo->year, photo->month, photo->day), std::tuple(0, 0, 0, 0))
            << wide.toString().toStdString();
    }
    const auto dated = ImageFileModel::initWithDictionary(entry({{"category", 3}, {"year", 2014}, {"day", 31}}));
    EXPECT_EQ(std::tuple(dated->fileCategory, dated->year, dated->day), std::tuple(3, 2014, 31));
    const auto bare = ImageFileModel::initWithDictionary(entry({{"path", QStringLiteral("p.jpg")}}));
    EXPECT_EQ(bare->serverFullPath, QStringLiteral("p.jpg"));
    EXPECT_TRUE(bare->serverPath.isNull());
}

TEST(PhotoModel, PlaceLevelsAndDuplicates)
{
    ImageFileModel photo;
    photo.country = QStringLiteral("C");
    photo.province = QStringLiteral("P");
    photo.districtAddress = QStringLiteral("PD");
    photo.fullAddress = QStringLiteral("PDS");
    photo.dbId = 7;
    photo.yearMonthDay = 20140305;
    for (const auto& [level, name] :
         std::vector<std::pair<unsigned, const char*>>{{0, "C"}, {1, "P"}, {2, "PD"}, {3, "PDS"}, {4, "C"}}) {
        EXPECT_EQ(photo.nameWithLevel(level), QLatin1String(name)) << level;
    }
    const auto duplicate = photo.copy();
    EXPECT_EQ(duplicate->dbId, 7);
    EXPECT_EQ(duplicate->fullAddress, QStringLiteral("PDS"));
    EXPECT_EQ(duplicate->yearMonthDay, 20140305);
}

TEST_F(Photos, CalendarNumbersJoinTheDecimalTextsOfTheirParts)
{
    struct Case {
        int year, month, day;
        int yearMonth, yearMonthDay;
    };
    const Case cases[] = {
        {2014, 3, 5, 201403, 20140305},
        {2014, 12, 31, 201412, 20141231},
        {0, 0, 0, 0, 0},
        {0, 7, 0, 7, 700},
        {2014, 123, 5, 2014123, 201412305},
        {2014, 5, 100, 201405, 201405100},
        {2014, -5, 3, 0, 0},
        {2014, 5, -3, 201405, 0},
        {-2014, 5, 3, -201405, -20140503},
        {214748, 36, 47, 21474836, 2147483647},
        {214748, 36, 48, 21474836, 0},
        {21474837, 1, 1, 0, 0},
    };
    quint64 fid = 1;
    for (const auto& item : cases) {
        auto stored = photo(fid++, item.year, item.month, item.day, 0);
        ASSERT_TRUE(ImageFileDiffDao::insert(stored.get()));
        EXPECT_EQ(stored->yearMonth, item.yearMonth) << item.year << " " << item.month << " " << item.day;
        EXPECT_EQ(stored->yearMonthDay, item.yearMonthDay) << item.year << " " << item.month << " " << item.day;
    }
}

TEST_F(Photos, StoringDerivesCalendarNumbersAndPlaceNames)
{
    auto dated = photo(1, 2014, 3, 5, 1394000000);
    dated->province = QStringLiteral("P");
    dated->district = QStringLiteral("D");
    dated->country = QStringLiteral("中国");
    auto elsewhere = photo(2, 0, 0, 0, 0);
    elsewhere->country = QStringLiteral("other");
    elsewhere->province = QStringLiteral("X");
    elsewhere->district = QStringLiteral("Y");
    ASSERT_TRUE(ImageFileDiffDao::insert(dated.get()));
    ASSERT_TRUE(ImageFileDiffDao::insert(elsewhere.get()));

    EXPECT_EQ(dated->yearMonth, 201403);
    EXPECT_EQ(dated->yearMonthDay, 20140305);
    EXPECT_EQ(dated->districtAddress, QStringLiteral("PD"));
    EXPECT_EQ(dated->fullAddress, QStringLiteral("PD")) << "an absent street joins as empty";
    EXPECT_EQ(
        file().column(QStringLiteral("select year_month_day || '|' || district_addr || '|' || full_addr || '|' "
                                     "|| country || province || district || street from image_filelist order by fid")),
        (QStringList{"20140305|PD|PD|中国PD", "0|||"}));

    const qint64 firstRowId = dated->dbId;
    ASSERT_TRUE(ImageFileDiffDao::insert(dated.get()));
    EXPECT_GT(dated->dbId, firstRowId);
    EXPECT_EQ(file().value(QStringLiteral("select count(*) from image_filelist")), QStringLiteral("2"));

    const auto stored = ImageFileDiffDao::getImageFileListWithFidArray({1});
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]->dbId, dated->dbId);
    EXPECT_EQ(stored[0]->dateTaken, dated->dateTaken);
    EXPECT_EQ(stored[0]->country, QStringLiteral("中国"));
    EXPECT_FALSE(ImageFileDiffDao::insert(nullptr));
    EXPECT_FALSE(ImageFileDiffDao::insertFileArray({}));
}

TEST_F(Photos, AGuardedBatchAsksBeforeEachPhotoAndStopsWhereTold)
{
    const ImageFileDiffDao::Photos batch{photo(1, 2014, 1, 1, 0), photo(2, 2014, 1, 1, 0), photo(3, 2014, 1, 1, 0)};
    int asked = 0;
    ASSERT_TRUE(DBHandler::beginDeferredTransaction());
    EXPECT_EQ(ImageFileDiffDao::insertFileArray(batch, [&] { return ++asked < 3; }),
              ImageFileDiffDao::BatchEnd::Stopped);
    EXPECT_EQ(asked, 3) << "asked before each photo, the third answer stopped it";
    EXPECT_EQ(ImageFileDiffDao::getAllImageFileModelCount(), 2u) << "the photos before the stop are written";
    ASSERT_TRUE(DBHandler::rollback());
    EXPECT_EQ(ImageFileDiffDao::getAllImageFileModelCount(), 0u);

    EXPECT_EQ(ImageFileDiffDao::insertFileArray(batch, [] { return true; }), ImageFileDiffDao::BatchEnd::Stored);
    EXPECT_EQ(ImageFileDiffDao::getAllImageFileModelCount(), 3u);
    EXPECT_EQ(ImageFileDiffDao::insertFileArray({photo(4, 0, 0, 0, 0), nullptr}, [] { return true; }),
              ImageFileDiffDao::BatchEnd::Failed);
    EXPECT_EQ(ImageFileDiffDao::insertFileArray({}, [] { return true; }), ImageFileDiffDao::BatchEnd::Failed);
}

TEST_F(Photos, TimelinePagesGroupsAndDeletedRows)
{
    ImageFileDiffDao::Photos all;
    for (quint64 fid = 1; fid <= 40; ++fid) {
        all.push_back(photo(BigId + fid, 2014, fid <= 20 ? 3 : 4, 1 + static_cast<int>(fid % 2), 1390000000.0 + fid));
    }
    all.push_back(photo(7, 0, 0, 0, 0));
    all.push_back(photo(8, 0, 0, 0, 0));
    ASSERT_TRUE(ImageFileDiffDao::insertFileArray(all));
    ASSERT_TRUE(ImageFileDiffDao::deleteImageFileModelWithFidArray(
        {QVariant::fromValue<quint64>(BigId + 40), QStringLiteral("1) or (1=1"), QStringLiteral("nothing")}));

    EXPECT_EQ(ImageFileDiffDao::getAllImageFileModelCount(), 41u);
    EXPECT_EQ(ImageFileDiffDao::getAllImageFileListWithStart(0, 0).size(), 41u);
    const auto page = ImageFileDiffDao::getAllImageFileListWithStart(20, 10);
    ASSERT_EQ(page.size(), 10u);
    EXPECT_EQ(page.front()->fid, BigId + 19) << "the 21st newest";
    EXPECT_EQ(page.front()->fileCategory, 3);

    EXPECT_EQ(ImageFileDiffDao::getAllImageFileListWithType(1, 201403, 0, 0).size(), 20u);
    EXPECT_EQ(fids(ImageFileDiffDao::getAllImageFileListWithType(1, 0, 0, 0)), (QList<quint64>{8, 7}));
    EXPECT_EQ(ImageFileDiffDao::getImageListWithGroupType(1, {201403, 201404}).size(), 39u);
    EXPECT_EQ(ImageFileDiffDao::getImageListWithGroupType(1, {201403, 201404}, 0, 5).size(), 5u);

    const auto months = ImageFileDiffDao::getImageListInfoWithGroupType(1);
    ASSERT_EQ(months.size(), 3u);
    EXPECT_EQ(months[0].name, QStringLiteral("201404"));
    EXPECT_EQ(months[0].count, 19);
    EXPECT_EQ(months[0].model->yearMonth, 201404);
    const auto days = ImageFileDiffDao::getImageListInfoWithGroupType(2);
    EXPECT_EQ(days[0].name, QStringLiteral("20140402"));

    EXPECT_EQ(ImageFileDiffDao::getImageFileListWithFidArray({QVariant::fromValue<quint64>(BigId + 40)}).size(), 1u);
    EXPECT_TRUE(
        ImageFileDiffDao::getImageFileListWithFidArray({QVariant::fromValue<quint64>(BigId + 40)})[0]->isDelete);
    EXPECT_TRUE(
        ImageFileDiffDao::getUnDeletedImageFileListWithFidArray({QVariant::fromValue<quint64>(BigId + 40)}).empty());
    EXPECT_EQ(fids(ImageFileDiffDao::getImageFileByIDArray({QStringLiteral("7")})), QList<quint64>{7});
    EXPECT_EQ(ImageFileDiffDao::getImageFileByIDArray({QStringLiteral("7 or 1=1"), 8}).size(), 1u);
    EXPECT_TRUE(ImageFileDiffDao::getImageFileByIDArray({}).empty());

    const auto ids = ImageFileDiffDao::getAllImageFileModelIdDictionary();
    EXPECT_EQ(ids.size(), 41);
    EXPECT_EQ(ids.value(static_cast<qint64>(BigId + 1)), static_cast<qint64>(BigId + 1));
    EXPECT_FALSE(ids.contains(static_cast<qint64>(BigId + 40)));

    EXPECT_TRUE(ImageFileDiffDao::updateImageFileWithFid(7, QStringLiteral("/b/"), QStringLiteral("/b/7.jpg"), true));
    EXPECT_EQ(ImageFileDiffDao::getAllImageFileModelCount(), 40u);
    EXPECT_FALSE(ImageFileDiffDao::deleteImageFileModelWithFidArray({}));
}

TEST_F(Photos, PlacesMatchTheirNameLiterallyInsideTheBox)
{
    const auto placed = [](quint64 fid, const QString& province, float latitude, float longitude) {
        auto model = photo(fid, 2014, 1, 1, 1390000000.0 + static_cast<double>(fid));
        model->country = QStringLiteral("中国");
        model->province = province;
        model->latitude = latitude;
        model->longitude = longitude;
        return model;
    };
    ASSERT_TRUE(ImageFileDiffDao::insertFileArray({
        placed(1, QStringLiteral("A_b"), 30.1f, 120.3f),
        placed(2, QStringLiteral("AXb"), 30.1f, 120.3f),
        placed(3, QStringLiteral("a_B"), 31.0f, 121.0f), // on the box's north-east corner
        placed(4, QStringLiteral("O'Brien"), 30.5f, 120.5f),
    }));
    auto other = photo(5, 2014, 1, 1, 1390000005);
    other->country = QStringLiteral("Elsewhere");
    other->province = QStringLiteral("A_b");
    other->longitude = 10;
    ASSERT_TRUE(ImageFileDiffDao::insert(other.get()));

    ImageFileModel probe;
    probe.province = QStringLiteral("A_b");
    const ImageFileDiffDao::Point topLeft{120.0f, 31.0f};
    const ImageFileDiffDao::Point bottomRight{121.0f, 30.0f};
    EXPECT_EQ(fids(ImageFileDiffDao::getDiffImageFileListWithLocationLevel(1, probe, topLeft, bottomRight, 0, 0)),
              QList<quint64>{1});
    EXPECT_EQ(ImageFileDiffDao::getDiffImageFileListCountWithLocationLevel(1, probe, {0, 0}, bottomRight), 3);
    EXPECT_EQ(ImageFileDiffDao::getDiffImageFileListCountWithLocationLevel(2, probe, {0, 0}, bottomRight), 5)
        << "an absent name matches the photos without one";
    probe.province = QStringLiteral("o'brien");
    EXPECT_EQ(ImageFileDiffDao::getDiffImageFileListCountWithLocationLevel(1, probe, topLeft, bottomRight), 1);

    const auto places = ImageFileDiffDao::getDiffImageFileInfoListInfoWithLocationLevel(1, topLeft, bottomRight);
    QStringList names;
    for (const auto& place : places) {
        names.append(place.name);
    }
    names.sort();
    EXPECT_EQ(names, (QStringList{"AXb", "A_b", "O'Brien", "a_B"})) << "the corner photo is inside; no other country";
    EXPECT_EQ(ImageFileDiffDao::getChinaImageFileCount(), 4u);
}
