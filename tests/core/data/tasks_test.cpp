#include "data_fixture.h"

#include "core/data/trans_file_list_dao.h"
#include "core/data/trans_file_model.h"
#include "core/data/video_creation_file_dao.h"
#include "core/data/video_creation_file_model.h"

#include "platform/runtime/clock.h"

using namespace datatest;
using namespace std::chrono_literals;

namespace {

constexpr quint64 BigId = 4398046511104ULL; // 2^42
constexpr quint64 BigSize = 3000000000ULL;  // above 2 GiB

class Tasks : public DataTest {
protected:
    void SetUp() override
    {
        DataTest::SetUp();
        userId_ = login(QStringLiteral("abc"));
    }

    static std::shared_ptr<VideoModel> task(const QString& id, VideoStatus status = VideoStatus::Uploading)
    {
        auto video = std::make_shared<VideoModel>();
        video->videoID = id;
        video->videoStatus = status;
        return video;
    }

    static TransFileModel photoRow(const QString& taskId, const QString& asset)
    {
        TransFileModel row;
        row.serverFullPath = QStringLiteral("/apps/reelix/");
        row.assetStr = asset;
        row.assetType = 1;
        row.associateID = taskId;
        return row;
    }

    RawFile file() const { return RawFile(userFile(userId_)); }

    QString userId_;
};

} // namespace

TEST_F(Tasks, ReKeyedTaskWithItsTransfersSurvivesARestart)
{
    auto local = task(VideoCreationFileModel::newLocalVideoId());
    local->setNetImagesArray({QVariant::fromValue<quint64>(BigId)});
    ASSERT_TRUE(DBHandler::beginDeferredTransaction());
    ASSERT_TRUE(TransFileListDAO::deleteWithAssociate(local->videoID));
    ASSERT_TRUE(VideoCreationFileDAO::insert(local.get()));
    const TransFileModel first = photoRow(local->videoID, QStringLiteral("assets-library://asset/1"));
    const TransFileModel second = photoRow(local->videoID, QStringLiteral("assets-library://asset/2"));
    ASSERT_TRUE(TransFileListDAO::insert(&first));
    ASSERT_TRUE(TransFileListDAO::insert(&second));
    ASSERT_TRUE(DBHandler::commit());
    ASSERT_TRUE(VideoCreationFileDAO::insert(task(QStringLiteral("other")).get()));
    const TransFileModel otherRow = photoRow(QStringLiteral("other"), QStringLiteral("assets-library://asset/3"));
    ASSERT_TRUE(TransFileListDAO::insert(&otherRow));

    const QString hostile = QStringLiteral("x' or '1'='1");
    ASSERT_TRUE(
        VideoCreationFileDAO::updateVideoByID(local->videoID, VideoStatus::Producing, TransReason::None, hostile));
    ASSERT_TRUE(TransFileListDAO::updateAssociate(local->videoID, hostile));

    restartApp();
    login(QStringLiteral("abc"));
    const auto stored = VideoCreationFileDAO::getVideoCreationFileModel(hostile);
    ASSERT_TRUE(stored);
    EXPECT_FALSE(stored->isLocalVideoID());
    EXPECT_EQ(stored->videoStatus, VideoStatus::Producing);
    EXPECT_EQ(stored->netImagesArray(), (QVariantList{QVariant::fromValue<quint64>(BigId)}));
    EXPECT_TRUE(stored->localImagesArray().isEmpty());
    EXPECT_EQ(
        file().value(QStringLiteral("select netimages from videocreationlist where videoid = 'x'' or ''1''=''1'")),
        QStringLiteral("[4398046511104]"));
    EXPECT_EQ(
        file().value(QStringLiteral("select localimages from videocreationlist where videoid = 'x'' or ''1''=''1'")),
        QStringLiteral("NULL"));

    const auto rows = TransFileListDAO::getTransFileArrayByAssociateID(hostile);
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 2u);
    EXPECT_EQ(rows->at(0)->assetStr, QStringLiteral("assets-library://asset/1"));
    EXPECT_GT(rows->at(0)->transId, 0);

    EXPECT_TRUE(VideoCreationFileDAO::deleteWithVideosIdArray({hostile}));
    EXPECT_TRUE(TransFileListDAO::deleteWithAssociate(hostile));
    EXPECT_TRUE(VideoCreationFileDAO::getVideoCreationFileModel(QStringLiteral("other")));
    EXPECT_EQ(TransFileListDAO::getTransFileArrayByAssociateID(QStringLiteral("other"))->size(), 1u);
    EXPECT_EQ(file().value(QStringLiteral("select count(*) from transfilelist")), QStringLiteral("1"));
}

TEST_F(Tasks, ReKeyingToAnIdTheServiceListStoredAlreadyReplacesIt)
{
    ASSERT_TRUE(VideoCreationFileDAO::insert(task(QStringLiteral("v1"), VideoStatus::Producing).get()));
    ASSERT_TRUE(VideoCreationFileDAO::insert(task(QStringLiteral("local_1")).get()));

    EXPECT_TRUE(VideoCreationFileDAO::updateVideoByID(QStringLiteral("local_1"), VideoStatus::Producing,
                                                      TransReason::None, QStringLiteral("V1")));
    EXPECT_EQ(file().column(QStringLiteral("select videoid from videocreationlist")), QStringList{"V1"});
    EXPECT_TRUE(VideoCreationFileDAO::getNormalLocalVideoArray().empty());

    EXPECT_TRUE(VideoCreationFileDAO::updateVideoByID(QStringLiteral("nobody"), VideoStatus::Producing,
                                                      TransReason::None, QStringLiteral("v2")));
    EXPECT_FALSE(VideoCreationFileDAO::updateVideoByID(QStringLiteral("V1"), VideoStatus::Producing, TransReason::None,
                                                       QString()));
}

TEST_F(Tasks, RowsReadBackAsWrittenAndUpdatesKeepServiceColumns)
{
    auto video = task(QStringLiteral("v1"), VideoStatus::Produced);
    video->themeID = QStringLiteral("12");
    video->musicID = QStringLiteral("0");
    video->setNetImagesArray({QVariant::fromValue<quint64>(BigId), QStringLiteral("77")});
    video->setLocalImagesArray({QStringLiteral("assets-library://asset/a?id=1&ext=JPG")});
    video->createTime = dateFromSeconds(1400000000.25);
    video->modifyTime = dateFromSeconds(1400000001.5);
    video->transReason = TransReason::CloudSpaceFull;
    video->createType = VideoCreateType::NewVersion;
    video->fsID = QStringLiteral("123");
    video->md5 = QStringLiteral("abc");
    video->misStatus = 1;
    video->coverDlink = QStringLiteral("http://127.0.0.1/c.jpg");
    video->coverMD5 = QStringLiteral("def");
    video->coverWidth = 720;
    video->coverHeight = 1280;
    ASSERT_TRUE(VideoCreationFileDAO::insert(video.get()));

    const auto stored = VideoCreationFileDAO::getVideoCreationFileModel(QStringLiteral("V1"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->videoID, QStringLiteral("v1"));
    EXPECT_EQ(stored->themeID, QStringLiteral("12"));
    EXPECT_EQ(stored->netImagesArray(),
              (QVariantList{QVariant::fromValue<quint64>(BigId), QVariant::fromValue<quint64>(77)}));
    EXPECT_EQ(stored->localImagesArray(), video->localImagesArray());
    EXPECT_EQ(stored->createTime, video->createTime);
    EXPECT_EQ(stored->modifyTime, video->modifyTime);
    EXPECT_EQ(stored->transReason, TransReason::CloudSpaceFull);
    EXPECT_EQ(stored->createType, VideoCreateType::NewVersion);
    EXPECT_EQ(stored->coverDlink, video->coverDlink);
    EXPECT_TRUE(stored->isPortrait());
    EXPECT_EQ(stored->fsID, QStringLiteral("123"));
    EXPECT_EQ(stored->misStatus, 1);

    auto changed = video->copyVideo();
    changed->fsID = QStringLiteral("999");
    changed->md5 = QString();
    changed->themeID = QStringLiteral("13");
    ASSERT_TRUE(VideoCreationFileDAO::update(changed.get()));
    const auto updated = VideoCreationFileDAO::getVideoCreationFileModel(QStringLiteral("v1"));
    EXPECT_EQ(updated->themeID, QStringLiteral("13"));
    EXPECT_EQ(updated->fsID, QStringLiteral("123"));
    EXPECT_EQ(updated->md5, QStringLiteral("abc"));
    EXPECT_EQ(updated->misStatus, 1);

    EXPECT_TRUE(VideoCreationFileDAO::insert(nullptr));
    EXPECT_FALSE(VideoCreationFileDAO::update(nullptr));
}

TEST_F(Tasks, StatusQueriesGiveTheSameRowsLatestChangeFirst)
{
    platform::ManualClock clock;
    for (const auto& [id, status] : std::vector<std::pair<QString, VideoStatus>>{{"a", VideoStatus::Uploading},
                                                                                 {"b", VideoStatus::LocalFailed},
                                                                                 {"c", VideoStatus::Producing},
                                                                                 {"d", VideoStatus::DraftAtPhotos},
                                                                                 {"e", VideoStatus::DraftAtTheme},
                                                                                 {"f", VideoStatus::Uploading}}) {
        clock.setWallTime(clock.wallNow() + 1s);
        ASSERT_TRUE(VideoCreationFileDAO::insert(task(id, status).get()));
    }
    const auto ids = [](const VideoCreationFileDAO::Videos& videos) {
        QStringList list;
        for (const auto& video : videos) {
            list.append(video->videoID);
        }
        return list;
    };
    EXPECT_EQ(ids(VideoCreationFileDAO::getNormalLocalVideoArray()), (QStringList{"f", "b", "a"}));
    EXPECT_EQ(ids(VideoCreationFileDAO::getVideoArrayWithStatus(VideoStatus::Uploading)), (QStringList{"f", "a"}));
    EXPECT_EQ(ids(VideoCreationFileDAO::getVideoArrayByStatusArray({VideoStatus::Uploading})), (QStringList{"f", "a"}));
    EXPECT_EQ(ids(VideoCreationFileDAO::getNotPublishVideoArray()), QStringList{"c"});
    EXPECT_EQ(VideoCreationFileDAO::getLocalDraftVideo()->videoID, QStringLiteral("e"));

    clock.setWallTime(clock.wallNow() + 1s);
    ASSERT_TRUE(VideoCreationFileDAO::updateStatus(QStringLiteral("a"), VideoStatus::LocalFailed));
    EXPECT_EQ(ids(VideoCreationFileDAO::getNormalLocalVideoArray()), (QStringList{"a", "f", "b"}));

    EXPECT_TRUE(VideoCreationFileDAO::deleteDraftVideo());
    EXPECT_EQ(VideoCreationFileDAO::getLocalDraftVideo(), nullptr);
    EXPECT_TRUE(VideoCreationFileDAO::deleteWithVideosStatusArray({VideoStatus::Uploading, VideoStatus::Producing}));
    EXPECT_TRUE(VideoCreationFileDAO::deleteWithVideosIdArray({QStringLiteral("a"), QStringLiteral("B")}));
    EXPECT_EQ(file().value(QStringLiteral("select count(*) from videocreationlist")), QStringLiteral("0"));
    EXPECT_FALSE(VideoCreationFileDAO::deleteWithVideosIdArray({}));
    EXPECT_FALSE(VideoCreationFileDAO::updateStatus(QString(), VideoStatus::Producing));
}

TEST_F(Tasks, TransferRowsKeep64BitIdsAndSizes)
{
    TransFileModel row = photoRow(QStringLiteral("v1"), QStringLiteral("/tmp/a.jpg"));
    row.fid = BigId;
    row.fileSize = BigSize;
    row.blockListMd5 = QStringLiteral("abc");
    row.transStatus = TransStatus::Paused;
    row.transReason = TransReason::FileTooLarge;
    ASSERT_TRUE(TransFileListDAO::insert(&row));
    ASSERT_TRUE(file().execute(QStringLiteral("update transfilelist set transid = 8589934593")));

    auto rows = *TransFileListDAO::getTransFileArrayByAssociateID(QStringLiteral("v1"));
    ASSERT_EQ(rows.size(), 1u);
    auto stored = rows.front();
    EXPECT_EQ(stored->transId, 8589934593LL);
    EXPECT_EQ(stored->fid, BigId);
    EXPECT_EQ(stored->fileSize, BigSize);
    EXPECT_EQ(stored->transStatus, TransStatus::Paused);
    EXPECT_EQ(stored->transReason, TransReason::FileTooLarge);
    EXPECT_TRUE(stored->createTime.has_value()) << "an absent time is stored as now";
    EXPECT_EQ(stored->uploadedFileSize, 0u);

    stored->transStatus = TransStatus::Done;
    stored->fid = BigId + 1;
    ASSERT_TRUE(TransFileListDAO::update(stored.get()));
    EXPECT_EQ(file().value(QStringLiteral("select fid from transfilelist")), QStringLiteral("4398046511105"));
    EXPECT_TRUE(TransFileListDAO::deleteWithTransId(8589934593LL));
    EXPECT_TRUE(TransFileListDAO::getTransFileArrayByAssociateID(QStringLiteral("v1"))->empty());
    EXPECT_EQ(TransFileListDAO::getTransFileArrayByAssociateID(QString()), std::nullopt);
}

TEST_F(Tasks, BatchInsertGivesEachRowItsIdAndAFailedRowTheMarker)
{
    auto first = std::make_shared<TransFileModel>(photoRow(QStringLiteral("v1"), QStringLiteral("a")));
    auto broken = std::make_shared<TransFileModel>(photoRow(QStringLiteral("v1"), QStringLiteral("b")));
    broken->serverFullPath = QString(); // not null in the table
    auto third = std::make_shared<TransFileModel>(photoRow(QStringLiteral("v1"), QStringLiteral("c")));
    TransFileListDAO::insertTransArray({first, broken, third});
    EXPECT_GT(first->transId, 0);
    EXPECT_EQ(broken->transId, TransFileModel::FailedRowId);
    EXPECT_GT(third->transId, first->transId);
    EXPECT_FALSE(TransFileListDAO::insert(broken.get()));

    EXPECT_TRUE(TransFileListDAO::updateAssociate(QStringLiteral("v1"), QStringLiteral("v2")));
    EXPECT_FALSE(TransFileListDAO::updateAssociate(QStringLiteral("v2"), QString()));
    EXPECT_EQ(TransFileListDAO::getTransFileArrayByAssociateID(QStringLiteral("v2"))->size(), 2u);
    EXPECT_TRUE(TransFileListDAO::deleteWithTransIdArray({first->transId, third->transId}));
    EXPECT_FALSE(TransFileListDAO::deleteWithTransIdArray({}));
    EXPECT_TRUE(TransFileListDAO::getTransFileArrayByAssociateID(QStringLiteral("v2"))->empty());
}

TEST(TaskModel, LocalIdsKeepTheFractionAndCopiesAreIndependent)
{
    platform::ManualClock clock(std::chrono::system_clock::time_point(1419876543123456us));
    const QString first = VideoCreationFileModel::newLocalVideoId();
    clock.setWallTime(clock.wallNow() + 1us);
    EXPECT_TRUE(first.startsWith(QStringLiteral("local_1419876543.12")));
    EXPECT_NE(VideoCreationFileModel::newLocalVideoId(), first);

    VideoModel video;
    EXPECT_TRUE(video.isLocalVideoID());
    EXPECT_EQ(video.videoStatus, VideoStatus::New);
    video.shorturl = QStringLiteral("http://127.0.0.1/s");
    video.misStatus = 1;
    video.coverWidth = 3;
    video.likeCount = 4;
    video.setLocalImagesArray({QStringLiteral("a")});
    const auto copy = video.copyVideo();
    copy->insertLocalImage(1, QStringLiteral("b"));
    EXPECT_EQ(video.localImagesArray(), QStringList{"a"});
    EXPECT_EQ(copy->videoID, video.videoID);
    EXPECT_EQ(copy->coverWidth, 3);
    EXPECT_EQ(copy->likeCount, 4);
    EXPECT_TRUE(copy->shorturl.isNull());
    EXPECT_EQ(copy->misStatus, 0);

    EXPECT_EQ(video.convertToTransFile()->associateID, video.videoID);
    video.videoStatus = VideoStatus::LocalFailed;
    EXPECT_TRUE(video.isCreateFailVideo());
    video.videoStatus = VideoStatus::Published;
    EXPECT_FALSE(video.isCreateFailVideo());
}

TEST(TaskModel, ImageListsReportEachChangeToTheirObservers)
{
    VideoModel task;
    std::vector<ImagesChange> changes;
    {
        platform::Connection observing =
            task.observeImages([&](const ImagesChange& change) { changes.push_back(change); });
        task.insertNetImage(0, QVariant::fromValue<quint64>(BigId));
        task.insertLocalImage(0, QStringLiteral("a"));
        task.replaceLocalImage(0, QStringLiteral("b"));
        task.removeNetImage(0);
        const auto copy = task.copy();
        copy->setLocalImagesArray({}); // a copy has no observers
    }
    task.setNetImagesArray({}); // the observer is gone
    ASSERT_EQ(changes.size(), 4u);
    EXPECT_EQ(changes[0].key, QStringLiteral("netImagesArray"));
    EXPECT_EQ(changes[0].kind, ImagesChange::Kind::Insertion);
    EXPECT_EQ(changes[1].key, QStringLiteral("localImagesArray"));
    EXPECT_EQ(changes[2].kind, ImagesChange::Kind::Replacement);
    EXPECT_EQ(changes[3].kind, ImagesChange::Kind::Removal);
    EXPECT_EQ(task.localImagesArray(), QStringList{"b"});
}

TEST(TaskModel, ArchiveGivesBackEveryFieldAndMissingCodesAreZero)
{
    VideoModel video;
    video.themeID = QStringLiteral("t");
    video.setNetImagesArray({QVariant::fromValue<quint64>(BigId)});
    video.createTime = dateFromSeconds(1400000000.5);
    video.videoStatus = VideoStatus::Published;
    video.transReason = TransReason::TooFrequent;
    video.createType = VideoCreateType::NewVersion;
    video.fsID = QStringLiteral("f");
    video.desc = QStringLiteral("d");
    video.shorturl = QStringLiteral("s");
    video.tags = {QStringLiteral("x"), QStringLiteral("y")};
    video.misStatus = 1;
    video.playCount = 9;
    video.coverHeight = 5;
    video.nickName = QStringLiteral("n");
    video.liked = true;

    const auto archive = platform::archiveObject(video);
    ASSERT_TRUE(archive.ok());
    const auto restored = platform::unarchiveObject(archive.value());
    ASSERT_TRUE(restored.ok());
    const auto decoded = std::dynamic_pointer_cast<VideoModel>(restored.value());
    ASSERT_TRUE(decoded) << "comes back as the class that was stored";
    EXPECT_EQ(decoded->videoID, video.videoID);
    EXPECT_EQ(decoded->netImagesArray(), video.netImagesArray());
    EXPECT_EQ(decoded->createTime, video.createTime);
    EXPECT_FALSE(decoded->modifyTime.has_value());
    EXPECT_EQ(decoded->videoStatus, VideoStatus::Published);
    EXPECT_EQ(decoded->transReason, TransReason::TooFrequent);
    EXPECT_EQ(decoded->createType, VideoCreateType::NewVersion);
    EXPECT_EQ(decoded->tags, video.tags);
    EXPECT_EQ(decoded->shorturl, QStringLiteral("s"));
    EXPECT_EQ(decoded->misStatus, 1);
    EXPECT_EQ(decoded->playCount, 9);
    EXPECT_EQ(decoded->coverHeight, 5);
    EXPECT_EQ(decoded->nickName, QStringLiteral("n"));
    EXPECT_TRUE(decoded->liked);
    EXPECT_TRUE(decoded->uk.isNull());

    platform::KeyedArchiver older;
    older.encode(QStringLiteral("videoID"), QStringLiteral("v"));
    VideoCreationFileModel fromOlder;
    fromOlder.decodeWith(platform::KeyedUnarchiver(older.fields(), std::make_shared<std::optional<platform::Error>>()));
    EXPECT_EQ(fromOlder.videoID, QStringLiteral("v"));
    EXPECT_EQ(fromOlder.transReason, TransReason::None);
    EXPECT_EQ(fromOlder.createType, VideoCreateType::NewVideo);
    EXPECT_TRUE(fromOlder.netImagesArray().isEmpty());
}
