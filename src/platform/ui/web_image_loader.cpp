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

#include <algorithm>
#include <list>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace ui {

struct WebImageLoader::State {
    mutable std::mutex mutex;
    std::shared_ptr<ImageFetcher> fetcher;
    CacheKeyFilter keyFilter;
    QString folder;
    qint64 memoryLimit = DefaultMemoryLimit;
    qint64 diskLimit = DefaultDiskLimit;
    // Most recently used first.
    std::list<std::pair<QString, Image>> memory;
    std::unordered_map<QString, std::list<std::pair<QString, Image>>::iterator> index;
    qint64 memoryUsed = 0;

    // The fetches on their way, one per URL, with the requests that wait for it.
    struct Waiting {
        std::shared_ptr<platform::detail::Link> link;
        std::function<void(platform::Result<QByteArray>)> answer;
    };
    struct Flight {
        platform::Connection fetch;
        std::vector<Waiting> requests;
    };
    std::unordered_map<QString, Flight> flights;
    std::mutex flightMutex;

    /// A fetch goes with the last live request for its URL (a reused view has dropped its own).
    void dropDeadFlights()
    {
        std::vector<Flight> dropped; // cancelled outside the lock
        std::lock_guard lock(flightMutex);
        for (auto it = flights.begin(); it != flights.end();) {
            const auto& requests = it->second.requests;
            if (std::none_of(requests.begin(), requests.end(), [](const Waiting& w) { return w.link->alive(); })) {
                dropped.push_back(std::move(it->second));
                it = flights.erase(it);
            } else {
                ++it;
            }
        }
    }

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

    /// A memory entry of the key at any decoded size ("key@side...").
    static bool isEntryOf(const QString& entry, const QString& key)
    {
        return entry.size() > key.size() && entry.startsWith(key) && entry.at(key.size()) == u'@' &&
               !entry.mid(key.size() + 1).contains(u'@');
    }

    bool remembers(const QString& key) const
    {
        std::lock_guard lock(mutex);
        return std::any_of(memory.begin(), memory.end(),
                           [&](const auto& entry) { return isEntryOf(entry.first, key); });
    }

    void forget(const QString& key)
    {
        QString dir;
        {
            std::lock_guard lock(mutex);
            for (auto it = memory.begin(); it != memory.end();) {
                if (isEntryOf(it->first, key)) {
                    memoryUsed -= bytesOf(it->second);
                    index.erase(it->first);
                    it = memory.erase(it);
                } else {
                    ++it;
                }
            }
            dir = folder;
        }
        if (!dir.isEmpty()) {
            QFile::remove(diskPath(key));
        }
    }

    bool onDisk(const QString& key) const
    {
        std::lock_guard lock(mutex);
        return !folder.isEmpty() && QFileInfo::exists(diskPath(key));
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
    explicit HttpImageFetcher(QString userAgent) : userAgent_(std::move(userAgent)) {}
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
        platform::HttpRequest request(url.toString(QUrl::FullyEncoded));
        request.userAgent = userAgent_;
        request.useCookieStore = false; // a cover or portrait host gets none of the stored cookies
        tasks_.emplace(id, platform::HttpClient::shared().start(std::move(request), std::move(reports)));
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

    QString userAgent_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    quint64 lastId_ = 0;
    std::unordered_map<quint64, platform::HttpTask> tasks_;
};

Image::DecodeBox squareBox(double maxPointSize)
{
    return Image::DecodeBox{Size{maxPointSize, maxPointSize}, false};
}

/// One entry per image and decoded size: "key@side" for a fitted square, as before boxes came.
QString memoryKey(const QString& key, const Image::DecodeBox& box)
{
    QString text = key + QStringLiteral("@") + QString::number(box.points.width);
    if (box.points.height != box.points.width) {
        text += QStringLiteral("x") + QString::number(box.points.height);
    }
    if (box.cover) {
        text += QStringLiteral("+cover");
    }
    return text;
}

} // namespace

std::shared_ptr<ImageFetcher> makeDefaultImageFetcher(const QString& userAgent)
{
    return std::make_shared<HttpImageFetcher>(userAgent);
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
    return state_->recall(memoryKey(key, squareBox(maxPointSize)));
}

platform::Connection WebImageLoader::load(const QUrl& url, const QString& cacheKey, double maxPointSize,
                                          std::function<void(const Image&)> done)
{
    return load(url, cacheKey, squareBox(maxPointSize), std::move(done));
}

void WebImageLoader::setCacheKeyFilter(CacheKeyFilter filter)
{
    std::lock_guard lock(state_->mutex);
    state_->keyFilter = std::move(filter);
}

bool WebImageLoader::hasCacheKeyFilter() const
{
    std::lock_guard lock(state_->mutex);
    return static_cast<bool>(state_->keyFilter);
}

QString WebImageLoader::cacheKeyFor(const QUrl& url, const QString& requestedKey) const
{
    CacheKeyFilter filter;
    {
        std::lock_guard lock(state_->mutex);
        filter = state_->keyFilter;
    }
    if (filter) {
        return filter(url, requestedKey);
    }
    return requestedKey.isEmpty() ? url.toString() : requestedKey;
}

bool WebImageLoader::isCached(const QString& key) const
{
    return state_->remembers(key) || state_->onDisk(key);
}

void WebImageLoader::removeImage(const QString& key)
{
    state_->forget(key);
}

platform::Connection WebImageLoader::load(const QUrl& url, const QString& cacheKey, const Image::DecodeBox& box,
                                          std::function<void(const Image&)> done)
{
    return load(url, cacheKey, box, 0, std::move(done));
}

platform::Connection WebImageLoader::load(const QUrl& url, const QString& cacheKey, const Image::DecodeBox& box,
                                          unsigned options, std::function<void(const Image&)> done)
{
    const QString urlText = url.toString();
    const QString key = cacheKeyFor(url, cacheKey);
    const bool refresh = (options & RefreshCached) != 0;
    const QString inMemory = memoryKey(key, box);
    auto link = std::make_shared<platform::detail::Link>();
    auto finish = [link, done](const Image& image) {
        beforeNextFrame([link, done, image] { link->invoke([&] { done(image); }); });
    };
    if (Image hit = refresh ? Image() : state_->recall(inMemory); !hit.isNull()) {
        finish(hit);
        return platform::Connection(link);
    }
    const double scale = displayScale();
    std::weak_ptr<State> weak = state_;
    auto decodeAndKeep = [weak, inMemory, key, scale, box, finish](const QByteArray& bytes, bool fromDisk) {
        const Image image = Image::decode(bytes, scale, box);
        if (auto state = weak.lock(); state && !image.isNull()) {
            state->remember(inMemory, image);
            if (!fromDisk) {
                state->store(key, bytes);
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
    state_->dropDeadFlights();
    platform::globalQueue().async([weak, urlText, key, refresh, url, decodeAndKeep, fetcher, link, finish] {
        auto state = weak.lock();
        if (!state || !link->alive()) {
            return;
        }
        const QByteArray bytes = refresh ? QByteArray() : state->read(key);
        if (!bytes.isEmpty()) {
            decodeAndKeep(bytes, true);
            return;
        }
        platform::mainQueue().async([weak, urlText, url, decodeAndKeep, fetcher, link, finish] {
            auto state = weak.lock();
            if (!state || !link->alive()) {
                return;
            }
            state->dropDeadFlights();
            std::unique_lock lock(state->flightMutex);
            State::Flight& flight = state->flights[urlText];
            flight.requests.push_back({link, [decodeAndKeep, finish](platform::Result<QByteArray> result) {
                                           if (!result.ok()) {
                                               finish(Image());
                                               return;
                                           }
                                           const QByteArray bytes = result.value();
                                           platform::globalQueue().async(
                                               [decodeAndKeep, bytes] { decodeAndKeep(bytes, false); });
                                       }});
            if (flight.requests.size() > 1) {
                return; // joins the fetch on its way
            }
            lock.unlock();
            platform::Connection fetch = fetcher->fetch(url, [weak, urlText](platform::Result<QByteArray> result) {
                auto state = weak.lock();
                if (!state) {
                    return;
                }
                State::Flight answered;
                {
                    std::lock_guard lock(state->flightMutex);
                    auto node = state->flights.extract(urlText);
                    if (node.empty()) {
                        return;
                    }
                    answered = std::move(node.mapped()); // lives until the answers are out
                }
                for (const State::Waiting& w : answered.requests) {
                    w.link->invoke([&] { w.answer(result); });
                }
            });
            lock.lock();
            if (auto it = state->flights.find(urlText); it != state->flights.end()) {
                it->second.fetch = std::move(fetch);
            }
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
