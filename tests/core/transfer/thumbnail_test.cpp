// The picker's thumbnails: from their files, through one shared download per key with cancellable fetches,
// and the table cache configured with the app's life.
#include "transfer_world.h"

#include "core/transfer/jx_image_manager.h"

#include "core/data/image_file_model.h"

#include "platform/device/application.h"

#include <QFileInfo>

namespace {

constexpr const char* ThumbnailPath = "/rest/2.0/qbs/thumbnail";

struct Answer {
    bool image = false;
    bool error = false;
};

} // namespace

class ThumbnailTest : public TransferTest {
protected:
    JXImageManager& manager() { return JXImageManager::sharedInstance(); }

    std::shared_ptr<ImageFileModel> cloudPhoto(const std::string& name, QColor colour)
    {
        const std::string md5 = cloud()->putBlock(photoBytes(colour).toStdString());
        const auto uk = cloud()->userForUid("uid-tester", "uid-tester");
        const auto record = cloud()->commitFile(uk, "/photos/" + name, devservice::cloud::json::array({md5}), true);
        auto photo = std::make_shared<ImageFileModel>();
        photo->fid = static_cast<quint64>(record.fsId);
        photo->serverFullPath = QString::fromStdString(record.path);
        photo->fileMd5 = QString::fromStdString(md5);
        QDir().mkpath(CacheFileMetaModel::thumbnailFolder());
        return photo;
    }

    /// Starts a fetch; its key (none when answered from the file) and where its answer lands.
    std::optional<unsigned long long> fetch(const std::shared_ptr<ImageFileModel>& photo, std::vector<Answer>& answers)
    {
        std::optional<unsigned long long> key;
        const bool fromFile = manager().asynchronouslyRetrieveThumbnailForCacheFileMeta(
            photo,
            [&answers](const ui::Image& image, const std::optional<platform::Error>& error) {
                answers.push_back({!image.isNull(), error.has_value()});
            },
            [&key](unsigned long long k) { key = k; });
        EXPECT_EQ(fromFile, !key.has_value());
        return key;
    }

    std::size_t requests() { return world.service.journal().count(ThumbnailPath); }
};

TEST_F(ThumbnailTest, AFetchGoesToTheNetworkOnceAndThenComesFromTheFile)
{
    const auto photo = cloudPhoto("a.jpg", Qt::red);
    EXPECT_FALSE(JXImageManager::imageExistsForCacheFileMeta(*photo));
    std::vector<Answer> answers;
    EXPECT_EQ(fetch(photo, answers), 0u);
    EXPECT_EQ(fetch(std::make_shared<ImageFileModel>(*photo), answers), 1u);
    WAIT_UNTIL(answers.size() == 2);
    EXPECT_TRUE(answers[0].image && !answers[0].error);
    EXPECT_TRUE(answers[1].image);
    EXPECT_EQ(requests(), 1u);
    const auto sent = world.service.journal().entries(ThumbnailPath).front();
    EXPECT_NE(sent.query.find("size=c300_u300"), std::string::npos);
    EXPECT_NE(sent.query.find("quality=70"), std::string::npos);
    EXPECT_EQ(QImage(photo->localThumbPath()).size(), QSize(300, 300));
    EXPECT_EQ(manager().pendingFetchCount(), 0u);

    EXPECT_FALSE(fetch(photo, answers).has_value());
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_TRUE(answers[2].image);
    EXPECT_EQ(requests(), 1u);

    // A thumbnail file that does not decode is answered empty once and fetched again afterwards.
    QFile broken(photo->localThumbPath());
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    broken.write("not a picture");
    broken.close();
    EXPECT_FALSE(fetch(photo, answers).has_value());
    EXPECT_TRUE(!answers.back().image && answers.back().error);
    EXPECT_TRUE(fetch(photo, answers).has_value());
    WAIT_UNTIL(answers.size() == 5);
    EXPECT_TRUE(answers.back().image);
}

TEST_F(ThumbnailTest, CancellingTheFirstCallerFailsTheSharedDownloadAndTheSecondOnlyItself)
{
    const auto photo = cloudPhoto("b.jpg", Qt::green);
    world.service.faults().add({.path = ThumbnailPath, .times = 2, .stallAt = 0});

    std::vector<Answer> first;
    std::vector<Answer> second;
    const auto one = fetch(photo, first);
    EXPECT_TRUE(fetch(photo, second).has_value());
    WAIT_UNTIL(world.service.faults().stalledCount() == 1);
    testsupport::processEvents();
    manager().cancelDownloaderOperation(*one);
    WAIT_UNTIL(first.size() == 1 && second.size() == 1);
    EXPECT_FALSE(first[0].image);
    EXPECT_FALSE(second[0].image);
    world.service.faults().resumeStalled();
    WAIT_UNTIL(world.service.faults().stalledCount() == 0);
    manager().cancelDownloaderOperation(*one); // gone already: nothing

    std::vector<Answer> third;
    std::vector<Answer> fourth;
    fetch(photo, third);
    const auto cancelled = fetch(photo, fourth);
    ASSERT_TRUE(cancelled.has_value());
    WAIT_UNTIL(world.service.faults().stalledCount() == 1);
    testsupport::processEvents(); // both fetches have their handles
    manager().cancelDownloaderOperation(*cancelled);
    world.service.faults().resumeStalled();
    WAIT_UNTIL(third.size() == 1 && fourth.size() == 1);
    EXPECT_TRUE(third[0].image);
    EXPECT_TRUE(!fourth[0].image && fourth[0].error);
    testsupport::processEvents();
    EXPECT_EQ(fourth.size(), 1u);
    EXPECT_EQ(manager().pendingFetchCount(), 0u);
}

TEST_F(ThumbnailTest, PhotosWithoutAHashDoNotShareAPicture)
{
    auto first = cloudPhoto("c.jpg", Qt::blue);
    auto second = cloudPhoto("d.jpg", Qt::yellow);
    first->fileMd5.clear();
    second->fileMd5.clear();
    const QSizeF size(300, 300);
    EXPECT_NE(JXImageDownloader::requestKey(*first, size, 70), JXImageDownloader::requestKey(*second, size, 70));
    EXPECT_EQ(JXImageDownloader::requestKey(*cloudPhoto("e.jpg", Qt::white), size, 70).section('&', 1),
              "size=300.000000_300.000000&quality=70.000000");
    std::vector<Answer> answers;
    fetch(first, answers);
    fetch(second, answers);
    WAIT_UNTIL(answers.size() == 2);
    EXPECT_EQ(requests(), 2u);
}

TEST_F(ThumbnailTest, TheTableCacheFollowsFreeSpaceLogoutAndTheBackground)
{
    struct Case {
        std::int64_t freeBytes;
        unsigned count;
    };
    for (const Case& c : {Case{300LL * 1024 * 1024, 148}, Case{2LL * 1024 * 1024 * 1024, 512}, Case{0, 0},
                          Case{1022LL * 1024 * 1024, 508}}) {
        EXPECT_EQ(JXImageManager::maximumCountForFreeBytes(c.freeBytes), c.count) << c.freeBytes;
    }
    EXPECT_GE(JXImageDownloader::sharedInstance().maxConcurrent(), 2);

    const auto& table = manager().tableCache();
    auto& center = platform::NotificationCenter::defaultCenter();
    center.post(platform::kApplicationWillEnterForegroundNotification);
    ASSERT_EQ(table.formats().size(), 1u);
    EXPECT_TRUE(table.formats()[0].name.endsWith("JXThumbFormat"));
    EXPECT_EQ(table.formats()[0].family, "JXThumbFamily");
    EXPECT_EQ(table.formats()[0].entryWidth, 80);
    EXPECT_TRUE(QFileInfo(table.folder()).isDir());

    QFile entry(table.folder() + "/entries");
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.close();
    center.post(ZQUserLoginOutNotification);
    EXPECT_FALSE(QFileInfo::exists(table.folder() + "/entries"));
    center.post(platform::kApplicationDidEnterBackgroundNotification);
    EXPECT_FALSE(QFileInfo::exists(table.folder()));
}
