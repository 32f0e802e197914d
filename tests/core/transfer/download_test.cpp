// Video downloads into the caches folder: present files, resumed partial files and unsafe ids.
#include "transfer_world.h"

#include "core/transfer/video_down_operation.h"
#include "core/util/string_helper.h"

#include "devservice/core/reply.h"
#include "devservice/core/router.h"

#include "platform/runtime/operation_queue.h"

#include <httplib.h>

namespace {

QByteArray videoBytes()
{
    QByteArray bytes;
    for (int i = 0; i < 300000; ++i) {
        bytes.append(char(i * 31 % 253));
    }
    return bytes;
}

} // namespace

class DownloadTest : public TransferTest {
protected:
    DownloadTest()
    {
        world.service.router().add(devservice::ServiceGroup::Storage, "GET", "/theme/clip.mp4",
                                   [this](const httplib::Request& request, httplib::Response& response) {
                                       devservice::replyBytes(request, response, bytes.toStdString(), "video/mp4");
                                   });
    }

    /// Runs one download to its end; whether it reported, and the progress reports.
    bool download(const std::shared_ptr<VideoDownOperation>& operation)
    {
        reported = false;
        operation->setTransDoneBlock([this](const QVariant&, const QVariant&) { reported = true; });
        operation->setTransProgressBlock([this](std::int64_t done, std::int64_t total, std::int64_t) {
            progress.push_back({done, total});
        });
        queue.addOperation(operation);
        return testsupport::waitUntil([&] { return operation->isFinished(); });
    }

    QByteArray bytes = videoBytes();
    platform::OperationQueue queue{QStringLiteral("downloads"), 1};
    bool reported = false;
    std::vector<std::pair<std::int64_t, std::int64_t>> progress;
};

TEST_F(DownloadTest, ACutDownloadKeepsItsPartAndResumesWithRange)
{
    const QString url = world.service.url("/theme/clip.mp4");
    world.service.faults().add({.path = "/theme/clip.mp4", .cutAt = 100000});
    auto first = std::make_shared<VideoDownOperation>();
    first->setVideoUrl(url);
    ASSERT_TRUE(download(first));
    EXPECT_TRUE(reported);
    const QString path = first->downloadLocalPath().value();
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(first->tmpFileSizeWithPath(), 100000);

    progress.clear();
    auto second = std::make_shared<VideoDownOperation>();
    second->setVideoUrl(url);
    ASSERT_TRUE(download(second));
    const auto requests = world.service.journal().entries("/theme/clip.mp4");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].header("Range"), "bytes=100000-");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll() == bytes);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back().first, bytes.size());
    EXPECT_EQ(progress.back().second, bytes.size());

    // A complete file is not fetched again.
    progress.clear();
    auto third = std::make_shared<VideoDownOperation>();
    third->setVideoUrl(url);
    ASSERT_TRUE(download(third));
    EXPECT_TRUE(reported);
    EXPECT_TRUE(progress.empty());
    EXPECT_EQ(world.service.journal().count("/theme/clip.mp4"), 2u);
}

TEST_F(DownloadTest, VideoFilesAreNamedByTheHashOfTheirId)
{
    VideoModel unsafe;
    unsafe.videoID = QStringLiteral("../x");
    const QString root = VideoDownOperation::localVideoRootPath().value();
    const QString path = VideoDownOperation::localVideoPathForModel(unsafe).value();
    EXPECT_EQ(QFileInfo(path).absolutePath(), QDir(root).absolutePath());
    EXPECT_EQ(QFileInfo(path).fileName(), StringHelper::MD5("../x").value() + ".mp4");

    // Without an id there is no file, and the download fails without a request.
    VideoModel none;
    none.videoID.clear();
    EXPECT_FALSE(VideoDownOperation::localVideoPathForModel(none));
    auto nameless = std::make_shared<VideoModel>();
    nameless->videoID.clear();
    auto operation = std::make_shared<VideoDownOperation>();
    operation->setVideoModel(nameless);
    ASSERT_TRUE(download(operation));
    EXPECT_TRUE(reported);
    EXPECT_TRUE(world.service.journal().entries().empty());
}
