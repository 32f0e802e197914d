// Video downloads into the caches folder: present files, resumed partial files, only whole media kept, unsafe ids.
#include "transfer_world.h"

#include "core/transfer/video_down_operation.h"
#include "core/util/string_helper.h"

#include "devservice/core/reply.h"
#include "devservice/core/router.h"

#include "platform/runtime/operation_queue.h"

#include <httplib.h>

namespace {

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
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

    QByteArray bytes = clipBytes();
    platform::OperationQueue queue{QStringLiteral("downloads"), 1};
    bool reported = false;
    std::vector<std::pair<std::int64_t, std::int64_t>> progress;
};

TEST_F(DownloadTest, ACutDownloadKeepsItsPartAndResumesWithRange)
{
    const QString url = world.service.url("/theme/clip.mp4");
    const std::size_t cut = static_cast<std::size_t>(bytes.size() / 3);
    world.service.faults().add({.path = "/theme/clip.mp4", .cutAt = cut});
    auto first = std::make_shared<VideoDownOperation>();
    first->setVideoUrl(url);
    ASSERT_TRUE(download(first));
    EXPECT_TRUE(reported);
    const QString path = first->downloadLocalPath().value();
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(first->tmpFileSizeWithPath(), static_cast<std::int64_t>(cut));

    progress.clear();
    auto second = std::make_shared<VideoDownOperation>();
    second->setVideoUrl(url);
    ASSERT_TRUE(download(second));
    const auto requests = world.service.journal().entries("/theme/clip.mp4");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].header("Range"), "bytes=" + std::to_string(cut) + "-");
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

// A reply that is empty, shorter than it announced or no media, and a file of either kind kept from before, leave
// nothing in the cache that counts as downloaded: the next attempt fetches the real file, for previews and videos.
TEST_F(DownloadTest, OnlyWholeMediaCountsAsDownloadedAndAnythingElseIsFetchedAgain)
{
    const std::string media = "/theme/clip.mp4";
    // The service's download link of every video is the same clip.
    world.service.faults().add({.path = "/api/sharedownload",
                                .times = devservice::Fault::Always,
                                .text = R"({"errno":0,"list":[{"dlink":")" +
                                        world.service.url(QString::fromStdString(media)).toStdString() +
                                        R"(","fs_id":"1"}]})"});
    const std::string playlist = "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2.0,\nsegment0.ts\n#EXT-X-ENDLIST\n";
    struct Case {
        const char* what;
        std::optional<devservice::Fault> reply; // the first reply's fault, else the file kept from before
        QByteArray kept;
    };
    const Case cases[] = {
        {"an empty reply", devservice::Fault{.path = media, .text = ""}, {}},
        {"a short reply", devservice::Fault{.path = media, .cutAt = static_cast<std::size_t>(bytes.size() / 2)}, {}},
        {"a playlist's text", devservice::Fault{.path = media, .text = playlist}, {}},
        {"an empty file kept", std::nullopt, QByteArray()},
        {"a text kept", std::nullopt, QByteArray::fromStdString(playlist)},
    };
    int n = 0;
    for (const bool preview : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (preview ? " of a preview" : " of a video"));
            auto video = std::make_shared<VideoModel>();
            video->videoID = QString::number(++n);
            const auto operation = [&] {
                auto made = std::make_shared<VideoDownOperation>();
                if (preview) {
                    made->setVideoUrl(world.service.url(QString::fromStdString(media)) + "?n=" + video->videoID);
                } else {
                    made->setVideoModel(video);
                }
                return made;
            };
            const QString path = operation()->downloadLocalPath().value();
            const std::size_t before = world.service.journal().count(media);
            if (c.reply) {
                world.service.faults().add(*c.reply);
                ASSERT_TRUE(download(operation()));
                EXPECT_TRUE(reported);
                EXPECT_FALSE(QFile::exists(path)) << "what is no whole media is not kept as downloaded";
            } else {
                QDir().mkpath(QFileInfo(path).path());
                QFile file(path);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                file.write(c.kept);
            }
            ASSERT_TRUE(download(operation()));
            EXPECT_TRUE(readAll(path) == bytes) << "the cache does not end with the real file";
            EXPECT_EQ(world.service.journal().count(media) - before, c.reply ? 2u : 1u);
        }
    }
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
