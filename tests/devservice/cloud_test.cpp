#include "support/service_fixture.h"

#include "devservice/cloud/cloud.h"
#include "devservice/cloud/cloud_state.h"
#include "devservice/cloud/renderer.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include <httplib.h>

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string jpegOf(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_RGB888);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 80);
    return bytes.toStdString();
}

/// Lowers the image reader's memory limit for one test, so that a photo of a few megapixels stands for one of a
/// hundred (Qt refuses to decode either whole).
class AllocationLimit {
public:
    explicit AllocationLimit(int megabytes) : before_(QImageReader::allocationLimit())
    {
        QImageReader::setAllocationLimit(megabytes);
    }
    ~AllocationLimit() { QImageReader::setAllocationLimit(before_); }

private:
    int before_;
};

// Every photo of a video is decoded at the size the video needs, however large; a photo that does not decode
// fails the video instead of leaving it one photo short.
TEST(CloudRenderer, DecodesLargePhotosAtTheVideosSizeAndFailsAVideoWithAPhotoThatDoesNotDecode)
{
    AllocationLimit limit(8);
    const std::string large = jpegOf(QSize(4000, 3000), Qt::red); // 48 MB as decoded pixels
    EXPECT_TRUE(devservice::cloud::uprightImage(QByteArray::fromStdString(large)).isNull()) << "the limit holds";
    const QImage fitted = devservice::cloud::uprightImage(QByteArray::fromStdString(large), QSize(403, 717));
    ASSERT_FALSE(fitted.isNull());
    EXPECT_GE(fitted.height(), 403);
    EXPECT_GE(fitted.width(), 717);
    EXPECT_LT(fitted.width(), 4000);

    testsupport::ServiceFixture service;
    auto cloud = devservice::cloud::cloudOf(service.service());
    cloud->waitForSeed();
    const std::int64_t uk = cloud->userForUid("render-1", "render");
    const auto fileOf = [&](const std::string& name, const std::string& bytes) {
        const std::string md5 = cloud->putBlock(bytes);
        return cloud->commitFile(uk, "/photos/" + name, devservice::cloud::json::array({md5}), false).fsId;
    };
    const auto statusAfterRendering = [&](const std::vector<std::int64_t>& photos) {
        cloud->run("INSERT INTO cloud_videos (uk, theme_id, music_id, img_ids, status, tags, ctime, mtime)"
                   " VALUES (?, '1', '0', ?, 1, '[]', 1000, 1000)",
                   {uk, devservice::cloud::json(photos).dump()});
        const auto id = devservice::cloud::integer(cloud->run("SELECT last_insert_rowid()").at(0)[0]);
        cloud->render(std::to_string(id));
        return devservice::cloud::integer(
            cloud->run("SELECT status FROM cloud_videos WHERE video_id = ?", {id}).at(0)[0]);
    };
    const std::int64_t largePhoto = fileOf("large.jpg", large);
    const std::int64_t smallPhoto = fileOf("small.jpg", jpegOf(QSize(320, 240), Qt::blue));
    const std::int64_t brokenPhoto = fileOf("broken.jpg", "\xFF\xD8\xFF\xE0 no picture after the marker");
    EXPECT_EQ(statusAfterRendering({largePhoto, smallPhoto}), 2) << "produced";
    EXPECT_EQ(statusAfterRendering({smallPhoto, brokenPhoto}), 4) << "failed";
}

// While other threads store assets (a render in the background does), a committed file's id is still the id of
// the row that was written for it, never that of another row.
TEST(CloudStore, ACommittedFileNamesItsOwnRowWhileAssetsAreStored)
{
    testsupport::ServiceFixture service;
    auto cloud = devservice::cloud::cloudOf(service.service());
    cloud->waitForSeed();
    const std::int64_t uk = cloud->userForUid("store-1", "store");
    const std::string md5 = cloud->putBlock("the bytes of one photo");

    std::atomic_bool done = false;
    std::thread assets([&] {
        for (int i = 0; !done && i < 20000; ++i) {
            cloud->putAsset("asset-" + std::to_string(i % 50), "application/octet-stream", "x");
        }
    });
    int wrong = 0;
    for (int i = 0; i < 40; ++i) {
        const std::string path = "/photos/" + std::to_string(i) + ".jpg";
        const auto file = cloud->commitFile(uk, path, devservice::cloud::json::array({md5}), false);
        const auto stored = cloud->fileById(file.fsId);
        wrong += stored && stored->path == path && stored->uk == uk ? 0 : 1;
    }
    done = true;
    assets.join();
    EXPECT_EQ(wrong, 0) << "of 40 files";
}

// Uploads committed at one moment, while a video marks its photos and a library is added, each take a photo-list
// sequence number of their own: the app's diff reads the list by that number and would skip a shared one.
TEST(CloudStore, ConcurrentUploadsTakeDistinctSequenceNumbers)
{
    testsupport::ServiceFixture service;
    auto cloud = devservice::cloud::cloudOf(service.service());
    cloud->waitForSeed();
    const std::int64_t uk = cloud->userForUid("sequence-1", "sequence");
    const std::string md5 = cloud->putBlock("the bytes of one photo");
    std::vector<std::int64_t> toMark;
    for (int i = 0; i < 50; ++i) {
        const std::string path = "/photos/for-video-" + std::to_string(i) + ".jpg";
        toMark.push_back(cloud->commitFile(uk, path, devservice::cloud::json::array({md5}), false).fsId);
    }

    constexpr int Uploaders = 4;
    constexpr int UploadsEach = 50;
    constexpr int Libraries = 20;
    constexpr int LibraryPhotos = 50;
    std::latch start(Uploaders + 2);
    std::vector<std::thread> threads;
    for (int t = 0; t < Uploaders; ++t) {
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            for (int i = 0; i < UploadsEach; ++i) {
                const std::string path = "/photos/" + std::to_string(t) + "-" + std::to_string(i) + ".jpg";
                cloud->commitFile(uk, path, devservice::cloud::json::array({md5}), false);
            }
        });
    }
    threads.emplace_back([&] {
        start.arrive_and_wait();
        for (const auto fsId : toMark) {
            cloud->markForVideo({fsId});
        }
    });
    threads.emplace_back([&] {
        start.arrive_and_wait();
        for (int i = 0; i < Libraries; ++i) {
            devservice::cloud::addPhotoEntries(service.service(), "sequence-1", LibraryPhotos, 60, 0);
        }
    });
    for (auto& thread : threads) {
        thread.join();
    }

    const auto shared = cloud->run("SELECT seq FROM cloud_files WHERE uk = ? GROUP BY seq HAVING COUNT(*) > 1", {uk});
    EXPECT_TRUE(shared.empty()) << shared.size() << " sequence numbers were given to more than one file";
    const auto files = cloud->run("SELECT COUNT(*) FROM cloud_files WHERE uk = ?", {uk});
    EXPECT_EQ(std::get<std::int64_t>(files[0][0]), 50 + Uploaders * UploadsEach + Libraries * LibraryPhotos);
}

// A link in a reply leads back the way the request came: over the TLS port every link is https.
TEST(CloudLinks, FollowTheSchemeTheyWereAskedWith)
{
    testsupport::ServiceFixture service;
    devservice::cloud::startStarterContent(service.service()); // the hot feed's videos
    devservice::cloud::waitForStarterContent(service.service());
    httplib::Client plain(service.baseUrl().toStdString());
    httplib::SSLClient tls("127.0.0.1", service.service().tlsPort());
    tls.set_ca_cert_path(service.certificateFile().toStdString());
    const std::string page = service.baseUrl().toStdString() + "/player/page/media";
    for (const std::string& target : {std::string("/reelix/hotlist?start=0&limit=30&type=1"),
                                      "/tc?src=" + httplib::detail::encode_query_param(page)}) {
        const auto overTls = tls.Get(target);
        ASSERT_TRUE(overTls) << target << " " << httplib::to_string(overTls.error());
        EXPECT_NE(overTls->body.find(service.tlsBaseUrl().toStdString() + "/"), std::string::npos)
            << target << " " << overTls->body;
        EXPECT_EQ(overTls->body.find("http://"), std::string::npos) << target << " " << overTls->body;
        const auto overPlain = plain.Get(target);
        ASSERT_TRUE(overPlain) << target;
        EXPECT_NE(overPlain->body.find(service.baseUrl().toStdString() + "/"), std::string::npos) << target;
    }
}

} // namespace
