// Upload: 20 photos of 5 MB from the photo library through the app's block upload, against hashing the same files
// block by block and posting the blocks with bare libcurl to the same storage endpoint. Both send to a peer that
// checks each block against the one it expects and drops it; it forgets the blocks stored before each round, so that
// neither side finds blocks stored already. The two sides take turns, each first in every other round, and each
// side's figure is the median of its rounds.
#include "bench_service.h"
#include "bench_world.h"
#include "figures.h"
#include "memory_peer.h"

#include "core/data/video_creation_file_model.h"
#include "core/transfer/assets_library_manage.h"
#include "core/transfer/file_upload_down_engine.h"
#include "core/transfer/trans_notifications.h"
#include "core/transfer/upload_operation.h"

#include "platform/device/photo_library.h"
#include "platform/runtime/notification_center.h"
#include "platform/storage/deployment.h"

#include <curl/curl.h>

#include <QBuffer>
#include <QColor>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <random>
#include <variant>

namespace bench {

namespace {

constexpr int Photos = 20;
constexpr qint64 PhotoBytes = 5 * 1024 * 1024;
constexpr double UploadLimitSeconds = 300;
constexpr int BlocksPerRound =
    Photos * static_cast<int>((PhotoBytes + UploadOperation::BlockSize - 1) / UploadOperation::BlockSize);
/// Rounds of each side: a round takes well under a second, less than the ups and downs of a busy machine's load.
constexpr int UploadRounds = 7;

/// A small JPEG padded with noise to the photo size, different for every seed.
QByteArray photo(int seed)
{
    QImage image(640, 480, QImage::Format_RGB32);
    image.fill(QColor::fromHsv(seed * 17 % 360, 200, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    const qint64 picture = bytes.size();
    std::mt19937 noise(static_cast<unsigned>(seed));
    bytes.resize(PhotoBytes);
    for (qint64 i = picture; i < PhotoBytes; ++i) {
        bytes[i] = static_cast<char>(noise());
    }
    return bytes;
}

std::size_t discard(char*, std::size_t size, std::size_t count, void*)
{
    return size * count;
}

/// A block that libcurl reads from where it lies, into its upload buffer, instead of from a copy of its own.
struct BlockReader {
    QByteArrayView block;
    qint64 at = 0;
};

std::size_t readBlock(char* into, std::size_t size, std::size_t count, void* source)
{
    auto* reader = static_cast<BlockReader*>(source);
    const qint64 taken = std::min<qint64>(static_cast<qint64>(size * count), reader->block.size() - reader->at);
    std::memcpy(into, reader->block.data() + reader->at, static_cast<std::size_t>(taken));
    reader->at += taken;
    return static_cast<std::size_t>(taken);
}

int seekBlock(void* source, curl_off_t offset, int origin)
{
    auto* reader = static_cast<BlockReader*>(source);
    if (origin != SEEK_SET || offset < 0 || offset > reader->block.size()) {
        return CURL_SEEKFUNC_FAIL;
    }
    reader->at = offset;
    return CURL_SEEKFUNC_OK;
}

std::string storageAppId()
{
    return platform::Deployment::shared().value(QStringLiteral("cloud.storageAppId")).toStdString();
}

/// Hashes each block of each file and posts every block; false when a post failed.
bool barePost(const std::string& baseUrl, const std::string& token, const QStringList& files)
{
    const std::string url = baseUrl + "/rest/2.0/qbs/file?method=upload&type=tmpfile&app_id=" + storageAppId();
    const std::string cookie = "DOVEZ=" + token;
    CURL* curl = curl_easy_init();
    bool posted = true;
    for (const QString& path : files) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            posted = false;
            break;
        }
        const QByteArray bytes = file.readAll();
        QStringList blockMd5s;
        for (qint64 at = 0; at < bytes.size() && posted; at += UploadOperation::BlockSize) {
            const QByteArrayView block = QByteArrayView(bytes).sliced(
                at, std::min<qint64>(static_cast<qint64>(UploadOperation::BlockSize), bytes.size() - at));
            blockMd5s.append(UploadOperation::calucateDataMD5(block));
            curl_mime* form = curl_mime_init(curl);
            curl_mimepart* part = curl_mime_addpart(form);
            curl_mime_name(part, "file");
            curl_mime_filename(part, "blob");
            BlockReader reader{block};
            curl_mime_data_cb(part, block.size(), readBlock, seekBlock, nullptr, &reader);
            curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
            curl_easy_setopt(curl, CURLOPT_COOKIE, cookie.c_str());
            curl_easy_setopt(curl, CURLOPT_MIMEPOST, form);
            curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard);
            long status = 0;
            posted = curl_easy_perform(curl) == CURLE_OK &&
                     curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK && status == 200;
            curl_mime_free(form);
        }
        (void)UploadOperation::blockListMd5Of(blockMd5s);
    }
    curl_easy_cleanup(curl);
    return posted;
}

/// The asset URLs of the library's saved photos, or none when the library did not answer.
QStringList assetUrls(platform::PhotoLibrary& library)
{
    std::optional<QStringList> urls;
    std::vector<platform::Connection> asks;
    asks.push_back(library.groups(platform::AssetGroupType::SavedPhotos, [&](auto groups) {
        if (!groups.ok() || groups.value().empty()) {
            urls = QStringList();
            return;
        }
        asks.push_back(library.assets(groups.value().front(), [&](auto assets) {
            QStringList found;
            for (const auto& asset : assets.ok() ? assets.value() : std::vector<platform::Asset>{}) {
                found.append(asset.url);
            }
            urls = found;
        }));
    }));
    runUntil([&] { return urls.has_value(); }, 30);
    return urls.value_or(QStringList());
}

} // namespace

Measurement measureUpload()
{
    Measurement m;
    m.unit = QStringLiteral("s");
    BenchWorld world;
    if (!world.failure().isEmpty()) {
        m.missing = world.failure();
        return m;
    }
    const QString photos = world.file(QStringLiteral("photos"));
    QDir().mkpath(photos);
    QStringList files;
    for (int i = 0; i < Photos; ++i) {
        files.append(QDir(photos).filePath(QStringLiteral("IMG_%1.jpg").arg(i)));
        QFile file(files.back());
        if (!file.open(QIODevice::WriteOnly) || file.write(photo(i)) != PhotoBytes) {
            m.missing = QStringLiteral("the photos could not be written");
            return m;
        }
    }

    MemoryPeer peer(storageAppId());
    // What the peer expects is ready before it listens: its threads read it without a lock.
    if (!peer.expectFiles(files, UploadOperation::BlockSize)) {
        m.missing = QStringLiteral("the peer could not read the photos");
        return m;
    }
    if (const std::string failed = peer.start(); !failed.empty()) {
        m.missing = QString::fromStdString(failed);
        return m;
    }
    BenchService local(world.file(QStringLiteral("service")), "uid-bench", &peer);
    if (!local.failure().isEmpty()) {
        m.missing = local.failure();
        return m;
    }
    auto library = std::make_shared<platform::PhotoLibrary>(photos);
    ALAssetsLibraryManage::useLibrary(library);
    const QStringList assets = assetUrls(*library);
    if (assets.size() != Photos) {
        m.missing = QStringLiteral("the photo library lists %1 of %2 photos").arg(assets.size()).arg(Photos);
        return m;
    }
    // One engine for all the app's rounds, as the app keeps one.
    FileUploadDownEngine engine;
    const Round appRound = [&]() -> std::variant<double, QString> {
        peer.forgetUploads();
        auto task = std::make_shared<VideoModel>();
        task->themeID = QStringLiteral("2");
        task->musicID = QStringLiteral("3");
        task->videoStatus = VideoStatus::Uploading;
        task->setLocalImagesArray(assets);
        const int takenBefore = peer.comparedBlocks() + peer.hashedBlocks();
        const int videosBefore = peer.videosMade();
        std::atomic<int> completed = 0;
        auto onCompleted = platform::NotificationCenter::defaultCenter().addObserver(
            ZQVideoCreateCompletedNotification, [&](const platform::Notification&) { ++completed; });
        QElapsedTimer elapsed;
        elapsed.start();
        engine.uploadFileToServerPath(QStringLiteral("/_qbs_.appdata/reelix/tmp/"), {task},
                                      [](const FileUploadDownEngine::Tasks&) {});
        const bool done = runUntil([&] { return completed > 0; }, UploadLimitSeconds);
        const double seconds = elapsed.nsecsElapsed() / 1e9;
        engine.waitForBookkeeping();
        const int taken = peer.comparedBlocks() + peer.hashedBlocks() - takenBefore;
        const int videos = peer.videosMade() - videosBefore;
        if (!done || videos != 1 || taken != BlocksPerRound) {
            return QStringLiteral("the app's upload ended %1 with %2 of %3 blocks taken and %4 videos made")
                .arg(done ? QStringLiteral("well") : QStringLiteral("unfinished"))
                .arg(taken)
                .arg(BlocksPerRound)
                .arg(videos);
        }
        return seconds;
    };
    const Round bareRound = [&]() -> std::variant<double, QString> {
        peer.forgetUploads();
        QElapsedTimer elapsed;
        elapsed.start();
        if (!barePost(peer.baseUrl(), local.token(), files)) {
            return QStringLiteral("the bare posts failed");
        }
        const double seconds = elapsed.nsecsElapsed() / 1e9;
        return seconds;
    };

    return alternateRounds(peer, UploadRounds, appRound, bareRound);
}

} // namespace bench
