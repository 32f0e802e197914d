#include "platform/ui/web_image_loader.h"

#include "platform/net/http_client.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/log.h"
#include "platform/runtime/registry.h"
#include "platform/storage/sandbox.h"
#include "platform/ui/screen.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSaveFile>

#include <list>
#include <mutex>
#include <unordered_map>

namespace ui {

struct WebImageLoader::State {
    mutable std::mutex mutex;
    std::shared_ptr<ImageFetcher> fetcher;
    QString folder;
    qint64 memoryLimit = DefaultMemoryLimit;
    qint64 diskLimit = DefaultDiskLimit;
    // Most recently used first.
    std::list<std::pair<QString, Image>> memory;
    std::unordered_map<QString, std::list<std::pair<QString, Image>>::iterator> index;
    qint64 memoryUsed = 0;

    static qint64 bytesOf(const Image& image) { return image.pixels().sizeInBytes(); }

    void remember(const QString& key, const Image& image)
    {
        std::lock_guard lock(mutex);
        if (auto it = index.find(key); it != index.end()) {
            memoryUsed -= bytesOf(it->second->second);
            memory.erase(it->second);
            index.erase(it);
        }
        const qint64 size = bytesOf(image);
        if (size > memoryLimit) {
            return;
        }
        memory.emplace_front(key, image);
        index[key] = memory.begin();
        memoryUsed += size;
        while (memoryUsed > memoryLimit && !memory.empty()) {
            memoryUsed -= bytesOf(memory.back().second);
            index.erase(memory.back().first);
            memory.pop_back();
        }
    }

    Image recall(const QString& key)
    {
        std::lock_guard lock(mutex);
        auto it = index.find(key);
        if (it == index.end()) {
            return {};
        }
        memory.splice(memory.begin(), memory, it->second);
        return it->second->second;
    }

    QString diskPath(const QString& key) const
    {
        // The URL comes from outside: it names a file only through its digest.
        return folder + u'/' +
               QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Md5).toHex());
    }

    void store(const QString& key, const QByteArray& bytes)
    {
        QString dir;
        qint64 limit;
        {
            std::lock_guard lock(mutex);
            dir = folder;
            limit = diskLimit;
        }
        if (dir.isEmpty()) {
            return;
        }
        if (bytes.size() > limit) {
            trimDisk(dir, limit);
            return;
        }
        QDir().mkpath(dir);
        QSaveFile file(diskPath(key));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
            platform::logWarning("ui", QStringLiteral("image cache: cannot write %1").arg(file.fileName()));
            return;
        }
        trimDisk(dir, limit);
    }

    static void trimDisk(const QString& dir, qint64 limit)
    {
        QFileInfoList files = QDir(dir).entryInfoList(QDir::Files, QDir::Time | QDir::Reversed); // oldest first
        qint64 total = 0;
        for (const auto& f : files) {
            total += f.size();
        }
        for (const auto& f : files) {
            if (total <= limit) {
                break;
            }
            total -= f.size();
            QFile::remove(f.absoluteFilePath());
        }
    }

    QByteArray read(const QString& key) const
    {
        QString dir;
        {
            std::lock_guard lock(mutex);
            dir = folder;
        }
        if (dir.isEmpty()) {
            return {};
        }
        QFile file(diskPath(key));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

namespace {

constexpr qint64 MaxImageBytes = 20 * 1024 * 1024; // larger answers are no image we show
const char* const ImageErrorDomain = "ui.image";

/// Fetches with the app's HTTP client; the reports come on the main queue, so the tasks are kept there.
class HttpImageFetcher final : public ImageFetcher {
public:
    ~HttpImageFetcher() override { *alive_ = false; }

    platform::Connection fetch(const QUrl& url, std::function<void(platform::Result<QByteArray>)> done) override
    {
        auto link = std::make_shared<platform::detail::Link>();
        auto answer = [link, done](platform::Result<QByteArray> result) {
            link->invoke([&] { done(std::move(result)); });
        };
        const quint64 id = ++lastId_;
        platform::HttpReports reports;
        reports.bytesReceived = [this, id](const platform::HttpProgress& progress) {
            if (progress.totalReceived() > MaxImageBytes) {
                if (auto it = tasks_.find(id); it != tasks_.end()) {
                    it->second.cancel();
                }
            }
        };
        reports.finished = [this, id, answer](const platform::HttpReply& reply) {
            if (reply.status < 200 || reply.status > 299) {
                answer(platform::makeError(QString::fromLatin1(ImageErrorDomain), reply.status,
                                           QStringLiteral("HTTP status %1").arg(reply.status)));
            } else {
                answer(reply.body);
            }
            forget(id);
        };
        reports.failed = [this, id, answer](const platform::Error& error, const platform::HttpReply&) {
            answer(error);
            forget(id);
        };
        tasks_.emplace(id, platform::HttpClient::shared().start(platform::HttpRequest(url.toString(QUrl::FullyEncoded)),
                                                                std::move(reports)));
        return platform::Connection(link);
    }

private:
    // A task is not ended from inside its own report.
    void forget(quint64 id)
    {
        platform::mainQueue().async([this, id, alive = alive_] {
            if (*alive) {
                tasks_.erase(id);
            }
        });
    }

    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    quint64 lastId_ = 0;
    std::unordered_map<quint64, platform::HttpTask> tasks_;
};

QString memoryKey(const QString& key, double maxPointSize)
{
    return key + QStringLiteral("@") + QString::number(maxPointSize);
}

} // namespace

std::shared_ptr<ImageFetcher> makeDefaultImageFetcher()
{
    return std::make_shared<HttpImageFetcher>();
}

WebImageLoader::WebImageLoader() : state_(std::make_shared<State>())
{
    if (platform::Sandbox::hasCurrent()) {
        state_->folder = platform::Sandbox::current().caches() + QStringLiteral("/ImageCache");
    }
}

WebImageLoader::~WebImageLoader() = default;

WebImageLoader& WebImageLoader::shared()
{
    // The client is made first so that it ends after the loader, whose fetches it still runs.
    platform::HttpClient::shared();
    return platform::shared<WebImageLoader>();
}

void WebImageLoader::setFetcher(std::shared_ptr<ImageFetcher> fetcher)
{
    std::lock_guard lock(state_->mutex);
    state_->fetcher = std::move(fetcher);
}

void WebImageLoader::setDiskFolder(const QString& folder)
{
    std::lock_guard lock(state_->mutex);
    state_->folder = folder;
}

void WebImageLoader::setLimits(qint64 memoryBytes, qint64 diskBytes)
{
    QString dir;
    {
        std::lock_guard lock(state_->mutex);
        state_->memoryLimit = memoryBytes;
        state_->diskLimit = diskBytes;
        dir = state_->folder;
    }
    if (!dir.isEmpty()) {
        State::trimDisk(dir, diskBytes);
    }
}

Image WebImageLoader::cached(const QString& key, double maxPointSize) const
{
    return state_->recall(memoryKey(key, maxPointSize));
}

platform::Connection WebImageLoader::load(const QUrl& url, const QString& cacheKey, double maxPointSize,
                                          std::function<void(const Image&)> done)
{
    const QString urlText = url.toString();
    const QString key = cacheKey.isEmpty() ? urlText : cacheKey;
    const QString inMemory = memoryKey(key, maxPointSize);
    auto link = std::make_shared<platform::detail::Link>();
    auto finish = [link, done](const Image& image) {
        platform::mainQueue().async([link, done, image] { link->invoke([&] { done(image); }); });
    };
    if (Image hit = state_->recall(inMemory); !hit.isNull()) {
        finish(hit);
        return platform::Connection(link);
    }
    const double scale = displayScale();
    std::weak_ptr<State> weak = state_;
    auto decodeAndKeep = [weak, inMemory, urlText, scale, maxPointSize, finish](const QByteArray& bytes,
                                                                                bool fromDisk) {
        const Image image = Image::decode(bytes, scale, maxPointSize);
        if (auto state = weak.lock(); state && !image.isNull()) {
            state->remember(inMemory, image);
            if (!fromDisk) {
                state->store(urlText, bytes);
            }
        }
        finish(image);
    };
    std::shared_ptr<ImageFetcher> fetcher;
    {
        std::lock_guard lock(state_->mutex);
        if (!state_->fetcher) {
            state_->fetcher = makeDefaultImageFetcher();
        }
        fetcher = state_->fetcher;
    }
    // Disk and decoding stay off the main thread; the fetch (if needed) is started from the main queue.
    auto holder = std::make_shared<platform::Connection>();
    platform::globalQueue().async([weak, urlText, url, decodeAndKeep, fetcher, link, holder, finish] {
        auto state = weak.lock();
        if (!state || !link->alive()) {
            return;
        }
        const QByteArray bytes = state->read(urlText);
        if (!bytes.isEmpty()) {
            decodeAndKeep(bytes, true);
            return;
        }
        platform::mainQueue().async([url, decodeAndKeep, fetcher, link, holder, finish] {
            if (!link->alive()) {
                return;
            }
            // The fetch's own callback keeps its connection, so the fetch lives until it answers.
            *holder = fetcher->fetch(url, [decodeAndKeep, finish, holder](platform::Result<QByteArray> result) {
                if (!result.ok()) {
                    finish(Image());
                    return;
                }
                const QByteArray bytes = result.value();
                platform::globalQueue().async([decodeAndKeep, bytes] { decodeAndKeep(bytes, false); });
            });
        });
    });
    // Dropping the returned connection cuts the callback: a reused view never sees its earlier image.
    return platform::Connection(link);
}

void WebImageLoader::clearMemory()
{
    std::lock_guard lock(state_->mutex);
    state_->memory.clear();
    state_->index.clear();
    state_->memoryUsed = 0;
}

void WebImageLoader::clearDisk()
{
    QString dir;
    {
        std::lock_guard lock(state_->mutex);
        dir = state_->folder;
    }
    if (!dir.isEmpty()) {
        for (const QFileInfo& f : QDir(dir).entryInfoList(QDir::Files)) {
            QFile::remove(f.absoluteFilePath());
        }
    }
}

qint64 WebImageLoader::memoryBytes() const
{
    std::lock_guard lock(state_->mutex);
    return state_->memoryUsed;
}

qint64 WebImageLoader::diskBytes() const
{
    QString dir;
    {
        std::lock_guard lock(state_->mutex);
        dir = state_->folder;
    }
    qint64 total = 0;
    if (!dir.isEmpty()) {
        for (const QFileInfo& f : QDir(dir).entryInfoList(QDir::Files)) {
            total += f.size();
        }
    }
    return total;
}

} // namespace ui
