#include "platform/device/photo_library.h"

#include "platform/device/photo_index.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/log.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/operation_queue.h"
#include "platform/runtime/timer.h"
#include "platform/storage/sandbox.h"

#include <QCache>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QImageReader>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QThread>
#include <QUrl>
#include <QUrlQuery>
#include <QUuid>

#include <algorithm>
#include <latch>
#include <map>
#include <mutex>
#include <set>

#include <cerrno>
#include <unistd.h>

namespace platform {

namespace {

constexpr const char* kCategory = "photos";
constexpr auto kChangeCoalescing = std::chrono::milliseconds(250);
constexpr const char* kSavedPhotosName = "Camera Roll";
constexpr int kSaveQuality = 92;
constexpr int kMaxNameAttempts = 10000;
constexpr qsizetype kThumbnailCacheBytes = 32 * 1024 * 1024; // some 300 thumbnails: a few screens of tiles
// A read of this many unknown files is long enough to show its progress; the first step comes after the first
// batch, and each later batch is twice the one before, so that the steps cost no more than the list itself.
constexpr std::size_t kLongRead = 256;
constexpr std::size_t kFirstBatch = 128;
constexpr std::size_t kReaders = 4; // files read at once: opening and parsing them waits for the disk

Error libraryError(PhotoLibraryError code, const QString& message)
{
    return makeError(QString::fromLatin1(kPhotoLibraryErrorDomain), static_cast<int>(code), message);
}

/// A UUID-shaped text derived from `key`, so that the same picture keeps its id across runs.
QString stableId(const QString& key)
{
    const QByteArray hex = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex().toUpper();
    return QString::fromLatin1(hex.left(8) + '-' + hex.mid(8, 4) + '-' + hex.mid(12, 4) + '-' + hex.mid(16, 4) + '-' +
                               hex.mid(20, 12));
}

QString assetUrl(const QString& id, const QString& extension)
{
    return QStringLiteral("assets-library://asset/asset.%1?id=%2&ext=%1").arg(extension, id);
}

QString groupUrl(const QString& id)
{
    return QStringLiteral("assets-library://group/?id=%1").arg(id);
}

/// Picture formats the album shows; anything else in the folder is not a photo.
bool isPhotoFormat(const QByteArray& format)
{
    static const std::set<QByteArray> formats{"jpeg", "jpg", "png", "gif", "bmp", "webp", "tiff", "tif"};
    return formats.count(format.toLower()) > 0;
}

QString extensionFor(const QFileInfo& info, const QByteArray& format)
{
    const QString suffix = info.suffix().toUpper();
    if (!suffix.isEmpty()) {
        return suffix;
    }
    const QString fromFormat = QString::fromLatin1(format).toUpper();
    return fromFormat == QLatin1String("JPEG") ? QStringLiteral("JPG") : fromFormat;
}

/// The uniform type identifier of a picture format, as the phone names it.
QString typeIdentifierFor(const QByteArray& format)
{
    static const std::map<QByteArray, const char*> identifiers{
        {"jpeg", "public.jpeg"},      {"jpg", "public.jpeg"},  {"png", "public.png"},  {"gif", "com.compuserve.gif"},
        {"bmp", "com.microsoft.bmp"}, {"tiff", "public.tiff"}, {"tif", "public.tiff"}, {"webp", "org.webmproject.webp"},
    };
    const auto found = identifiers.find(format.toLower());
    return found == identifiers.end() ? QString() : QString::fromLatin1(found->second);
}

bool isKnownTypeIdentifier(const QString& identifier)
{
    for (const char* format : {"jpeg", "png", "gif", "bmp", "tiff", "webp"}) {
        if (typeIdentifierFor(format) == identifier) {
            return true;
        }
    }
    return false;
}

struct Entry {
    qint64 modified = 0; // milliseconds since 1970
    qint64 size = -1;
    std::optional<Asset> asset; // none: the file is no picture
    QString id;                 // of the asset, for the index by id
    bool dateFromExif = false;
};

qint64 modifiedOf(const QFileInfo& info)
{
    return info.lastModified().toMSecsSinceEpoch();
}

/// Leaves out a file that claims to be a picture, by its name or its content, but does not read as one.
std::optional<Asset> skipUnreadable(const QString& relativePath, const QString& why)
{
    logWarning(kCategory, QStringLiteral("skipped %1: %2").arg(relativePath, why));
    return std::nullopt;
}

/// Probes a file by its content; none when it is no picture of a known kind.
std::optional<Asset> probe(const QFileInfo& info, const QString& relativePath, bool* dateFromExif = nullptr)
{
    QFile file(info.absoluteFilePath());
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    QImageReader reader(&file);
    reader.setDecideFormatFromContent(true);
    const QByteArray format = reader.format();
    if (!isPhotoFormat(format)) {
        if (isPhotoFormat(info.suffix().toLatin1())) {
            return skipUnreadable(relativePath, QStringLiteral("not a picture of its kind"));
        }
        return std::nullopt;
    }
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty()) {
        return skipUnreadable(relativePath, QStringLiteral("no readable picture size"));
    }
    file.seek(0);
    const PhotoMetadata metadata = readPhotoMetadata(file.read(std::min(info.size(), kMetadataHeadBytes)));

    Asset asset;
    asset.path = info.absoluteFilePath();
    asset.relativePath = relativePath;
    asset.fileName = info.fileName();
    asset.extension = extensionFor(info, format);
    asset.typeIdentifier = typeIdentifierFor(format);
    asset.url = assetUrl(stableId(QStringLiteral("asset:") + relativePath), asset.extension);
    asset.date = metadata.dateTimeOriginal.value_or(info.lastModified());
    if (dateFromExif) {
        *dateFromExif = metadata.dateTimeOriginal.has_value();
    }
    asset.pixelSize = size;
    asset.orientation = metadata.orientation;
    asset.byteSize = info.size();
    return asset;
}

QString idOfAssetUrl(const QString& text)
{
    const QUrl url(text);
    if (url.scheme() != QLatin1String("assets-library") || url.host() != QLatin1String("asset")) {
        return {};
    }
    return QUrlQuery(url).queryItemValue(QStringLiteral("id")).toUpper();
}

QString albumOf(const QString& relativePath)
{
    const qsizetype slash = relativePath.indexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : relativePath.left(slash);
}

/// Decodes the upright picture at the given stored-axes size (invalid: natural size).
Result<QImage> decode(const Asset& asset, QSize storedSize)
{
    QImageReader reader(asset.path);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    if (storedSize.isValid() && !storedSize.isEmpty()) {
        reader.setScaledSize(storedSize);
    }
    QImage image = reader.read();
    if (image.isNull()) {
        return libraryError(PhotoLibraryError::DataUnavailable,
                            QStringLiteral("cannot decode %1: %2").arg(asset.fileName, reader.errorString()));
    }
    return image;
}

QSize toStoredAxes(const Asset& asset, QSize upright)
{
    return swapsAxes(asset.orientation) ? upright.transposed() : upright;
}

} // namespace

/// Everything the blocking calls share; worker tasks hold it, so it outlives a library that is gone.
struct PhotoLibrary::Core {
    QString root;
    std::unique_ptr<PhotoIndex> index;
    mutable std::mutex reading; // one read of the folder at a time
    mutable std::mutex mutex;
    mutable bool loaded = false;              // the entries hold what the index held
    mutable std::map<QString, Entry> entries; // by relative path
    mutable std::map<QString, QString> byId;  // asset id -> relative path
    mutable std::mutex thumbnailMutex;
    mutable QCache<QString, QImage> thumbnails{kThumbnailCacheBytes}; // cost: bytes
    PhotoAuthorization authorization = PhotoAuthorization::Authorized;

    using Progress = std::function<void(const std::vector<Asset>&)>;
    /// Files to read, each with its modification time, by relative path.
    using Unknown = std::vector<std::pair<qint64, const std::pair<const QString, QFileInfo>*>>;

    Status checkAccess() const
    {
        PhotoAuthorization status;
        {
            std::lock_guard lock(mutex);
            status = authorization;
        }
        if (status == PhotoAuthorization::Restricted) {
            return libraryError(PhotoLibraryError::AccessGloballyDenied,
                                QStringLiteral("access to photos is restricted"));
        }
        if (status == PhotoAuthorization::Denied) {
            return libraryError(PhotoLibraryError::AccessUserDenied, QStringLiteral("access to photos was refused"));
        }
        const QFileInfo info(root);
        if (info.exists() && (!info.isDir() || !info.isReadable() || !info.isExecutable())) {
            return libraryError(PhotoLibraryError::AccessUserDenied, QStringLiteral("cannot read ") + root);
        }
        return {};
    }

    /// Brings the index up to date with the folder and returns every picture, oldest first. Only files that are
    /// new or whose size or modification time changed are read; while many are, `progress` hears of those known.
    std::vector<Asset> scan(const Progress& progress = {}) const
    {
        std::lock_guard once(reading);
        loadIndex();
        const std::map<QString, QFileInfo> seen = walk();
        std::vector<QString> gone;
        Unknown unknown;
        {
            std::lock_guard lock(mutex);
            for (auto entry = entries.begin(); entry != entries.end();) {
                if (seen.count(entry->first)) {
                    ++entry;
                    continue;
                }
                gone.push_back(entry->first);
                byId.erase(entry->second.id);
                entry = entries.erase(entry);
            }
            for (const auto& file : seen) {
                const auto known = entries.find(file.first);
                if (known != entries.end() && known->second.size == file.second.size() &&
                    known->second.modified == modifiedOf(file.second)) {
                    continue;
                }
                if (known != entries.end()) {
                    // Changed: what it held is shown again only once it has been read again.
                    byId.erase(known->second.id);
                    entries.erase(known);
                }
                unknown.emplace_back(modifiedOf(file.second), &file);
            }
        }
        // The files written last are most likely the pictures taken last, which the album shows first.
        std::stable_sort(unknown.begin(), unknown.end(),
                         [](const auto& a, const auto& b) { return a.first > b.first; });
        const bool longRead = progress && unknown.size() >= kLongRead;
        if (longRead) {
            progress(sorted());
        }
        index->update({}, gone);
        for (std::size_t from = 0, batch = kFirstBatch; from < unknown.size(); from += batch, batch *= 2) {
            const std::size_t to = std::min(unknown.size(), from + batch);
            index->update(readBatch(unknown, from, to), {});
            if (longRead && to < unknown.size()) {
                progress(sorted());
            }
        }
        return sorted();
    }

    /// The newest `count` pictures the index holds whose files are as they were when read, newest first;
    /// `firstRead`: the folder has not been read yet and the index holds no picture, so all of it is to be read.
    std::vector<Asset> newestIndexed(int count, bool& firstRead) const
    {
        std::vector<Asset> assets;
        const std::vector<IndexedFile> newest = index->newest(count);
        {
            std::lock_guard lock(mutex);
            firstRead = !loaded && newest.empty();
        }
        for (const IndexedFile& file : newest) {
            if (auto entry = entryOf(file); entry && entry->asset && matchesFile(*entry)) {
                assets.push_back(*entry->asset);
            }
        }
        return assets;
    }

    /// The picture with this id as last read, if its file is still as it was then.
    std::optional<Asset> cached(const QString& id) const
    {
        std::optional<Entry> entry;
        {
            std::lock_guard lock(mutex);
            if (const auto found = byId.find(id); found != byId.end()) {
                entry = entries.at(found->second);
            } else if (loaded) {
                return std::nullopt;
            }
        }
        if (!entry) {
            if (auto file = index->picture(id)) {
                entry = entryOf(*file);
            }
        }
        if (!entry || !entry->asset || entry->id != id || !matchesFile(*entry)) {
            return std::nullopt;
        }
        return entry->asset;
    }

private:
    void loadIndex() const
    {
        std::vector<IndexedFile> files;
        {
            std::lock_guard lock(mutex);
            if (loaded) {
                return;
            }
        }
        files = index->all();
        std::vector<QString> refused;
        {
            std::lock_guard lock(mutex);
            for (const IndexedFile& file : files) {
                if (auto entry = entryOf(file)) {
                    if (entry->asset) {
                        byId[entry->id] = file.relativePath;
                    }
                    entries[file.relativePath] = std::move(*entry);
                } else {
                    refused.push_back(file.relativePath);
                }
            }
            loaded = true;
        }
        // A record that does not hold together would otherwise stay, and take a place among the newest.
        if (!refused.empty()) {
            index->update({}, refused);
        }
    }

    /// Every file below the root that may be a picture, by relative path.
    std::map<QString, QFileInfo> walk() const
    {
        const QDir rootDir(root);
        std::map<QString, QFileInfo> seen;
        QDirIterator it(root, QDir::Files | QDir::Readable | QDir::NoSymLinks, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            const QFileInfo info = it.fileInfo();
            const QString relative = rootDir.relativeFilePath(info.absoluteFilePath());
            if (isHidden(relative)) {
                continue; // hidden files and folders, and our own files being written
            }
            seen.emplace(relative, info);
        }
        return seen;
    }

    static bool isHidden(const QString& relative)
    {
        return relative.startsWith(QLatin1Char('.')) || relative.contains(QLatin1String("/."));
    }

    /// Reads unknown[from, to) on a few threads of the global queue at once.
    std::vector<IndexedFile> readBatch(const Unknown& unknown, std::size_t from, std::size_t to) const
    {
        std::vector<IndexedFile> read(to - from);
        const std::size_t readers = std::min(kReaders, to - from);
        std::latch done(static_cast<std::ptrdiff_t>(readers));
        for (std::size_t reader = 0; reader < readers; ++reader) {
            globalQueue().async([&, reader] {
                for (std::size_t i = from + reader; i < to; i += readers) {
                    read[i - from] = readFile(unknown[i].second->first, unknown[i].second->second);
                }
                done.count_down();
            });
        }
        done.wait();
        return read;
    }

    /// Probes one file into the entries; what the index is to keep of it.
    IndexedFile readFile(const QString& relative, const QFileInfo& info) const
    {
        Entry entry;
        entry.size = info.size();
        entry.modified = modifiedOf(info);
        entry.asset = probe(info, relative, &entry.dateFromExif);
        entry.id = entry.asset ? idOfAssetUrl(entry.asset->url) : QString();
        IndexedFile file{relative, entry.size, entry.modified, std::nullopt};
        if (const auto& asset = entry.asset) {
            file.picture = IndexedPicture{entry.id,           asset->extension, asset->typeIdentifier, asset->date,
                                          entry.dateFromExif, asset->pixelSize, asset->orientation};
        }
        std::lock_guard lock(mutex);
        if (auto old = entries.find(relative); old != entries.end()) {
            byId.erase(old->second.id);
        }
        if (entry.asset) {
            byId[entry.id] = relative;
        }
        entries[relative] = std::move(entry);
        return file;
    }

    /// The entry a record of the index stands for; none when the record does not hold together (a damaged index
    /// is read again, never trusted).
    std::optional<Entry> entryOf(const IndexedFile& file) const
    {
        const auto path = joinRelativePath(root, file.relativePath);
        if (!path || isHidden(file.relativePath) || file.size < 0) {
            return std::nullopt;
        }
        Entry entry;
        entry.size = file.size;
        entry.modified = file.modified;
        if (!file.picture) {
            return entry;
        }
        const IndexedPicture& picture = *file.picture;
        const QFileInfo info(path.value());
        const QString suffix = info.suffix().toUpper();
        const bool knownExtension =
            suffix.isEmpty() ? isPhotoFormat(picture.extension.toLatin1()) : picture.extension == suffix;
        const int orientation = static_cast<int>(picture.orientation);
        if (picture.id != stableId(QStringLiteral("asset:") + file.relativePath) || !knownExtension ||
            !isKnownTypeIdentifier(picture.typeIdentifier) || !picture.date.isValid() || picture.pixelSize.isEmpty() ||
            orientation < 1 || orientation > 8) {
            return std::nullopt;
        }
        Asset asset;
        asset.path = info.absoluteFilePath();
        asset.relativePath = file.relativePath;
        asset.fileName = info.fileName();
        asset.extension = picture.extension;
        asset.typeIdentifier = picture.typeIdentifier;
        asset.url = assetUrl(picture.id, picture.extension);
        asset.date = picture.date;
        asset.pixelSize = picture.pixelSize;
        asset.orientation = picture.orientation;
        asset.byteSize = file.size;
        entry.asset = asset;
        entry.id = picture.id;
        entry.dateFromExif = picture.dateFromExif;
        return entry;
    }

    bool matchesFile(const Entry& entry) const
    {
        const QFileInfo info(entry.asset->path);
        return info.isFile() && info.size() == entry.size && modifiedOf(info) == entry.modified;
    }

    std::vector<Asset> sorted() const
    {
        // Each date is reckoned once, not at every comparison: a local time costs a time zone lookup.
        std::vector<std::pair<qint64, const Asset*>> dated;
        std::vector<Asset> assets;
        std::lock_guard lock(mutex);
        dated.reserve(entries.size());
        for (const auto& [relative, entry] : entries) {
            if (entry.asset) {
                dated.emplace_back(entry.asset->date.toMSecsSinceEpoch(), &*entry.asset);
            }
        }
        std::stable_sort(dated.begin(), dated.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        assets.reserve(dated.size());
        for (const auto& [date, asset] : dated) {
            assets.push_back(*asset);
        }
        return assets;
    }
};

/// The folder watch; lives on the main thread.
struct PhotoLibrary::Watch {
    QFileSystemWatcher watcher;
    Timer pending;
    std::shared_ptr<detail::Link> link = std::make_shared<detail::Link>();
    Connection alive{link};
    OperationQueue work{QStringLiteral("photo library"), std::max(2, QThread::idealThreadCount())};
};

PhotoLibrary::PhotoLibrary(QString root, QString indexFile)
    : core_(std::make_shared<Core>()), watch_(std::make_unique<Watch>())
{
    core_->root = QDir::cleanPath(QFileInfo(root).absoluteFilePath());
    core_->index = std::make_unique<PhotoIndex>(indexFile, core_->root);

    auto rewatch = [this] {
        const QStringList old = watch_->watcher.directories();
        if (!old.isEmpty()) {
            watch_->watcher.removePaths(old);
        }
        QStringList folders;
        QDir parent = QFileInfo(core_->root).dir();
        if (parent.exists()) {
            folders << parent.absolutePath(); // to see the root itself appear
        }
        if (QFileInfo(core_->root).isDir()) {
            folders << core_->root;
            QDirIterator it(core_->root, QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                            QDirIterator::Subdirectories);
            while (it.hasNext()) {
                folders << it.next();
            }
        }
        watch_->watcher.addPaths(folders);
    };
    rewatch();

    QObject::connect(&watch_->watcher, &QFileSystemWatcher::directoryChanged, &watch_->watcher,
                     [this, rewatch](const QString& changed) {
                         // The parent is watched only to see the root come or go; its other changes are not ours.
                         const bool rootWatched = watch_->watcher.directories().contains(core_->root);
                         if (changed != core_->root && !changed.startsWith(core_->root + QLatin1Char('/')) &&
                             rootWatched == QFileInfo(core_->root).isDir()) {
                             return;
                         }
                         if (watch_->pending.isActive()) {
                             return; // one notification for a burst of changes
                         }
                         watch_->pending = Timer::after(kChangeCoalescing, [this, rewatch] {
                             rewatch();
                             auto core = core_;
                             auto link = watch_->link;
                             const void* sender = this;
                             watch_->work.addBlock([core, link, sender] {
                                 core->scan();
                                 mainQueue().async([link, sender] {
                                     link->invoke([&] {
                                         NotificationCenter::defaultCenter().post(
                                             QString::fromLatin1(kPhotoLibraryChangedNotification), {}, {}, sender);
                                     });
                                 });
                             });
                         });
                     });
}

PhotoLibrary::~PhotoLibrary() = default;

QString PhotoLibrary::defaultRoot()
{
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    return pictures.isEmpty() ? QDir::home().filePath(QStringLiteral("Pictures")) : pictures;
}

QString PhotoLibrary::defaultIndexFile()
{
    return Sandbox::hasCurrent() ? Sandbox::current().library() + QStringLiteral("/Photos/index.sqlite") : QString();
}

QString PhotoLibrary::root() const
{
    return core_->root;
}

PhotoAuthorization PhotoLibrary::authorization() const
{
    std::lock_guard lock(core_->mutex);
    return core_->authorization;
}

void PhotoLibrary::setAuthorization(PhotoAuthorization status)
{
    std::lock_guard lock(core_->mutex);
    core_->authorization = status;
}

namespace {

template <class T>
Connection runAsync(OperationQueue& queue, std::function<Result<T>()> work, std::function<void(Result<T>)> reply)
{
    auto link = std::make_shared<detail::Link>();
    queue.addBlock([link, work = std::move(work), reply = std::move(reply)] {
        if (!link->alive()) {
            return;
        }
        auto result = std::make_shared<Result<T>>(work());
        mainQueue().async([link, result, reply] { link->invoke([&] { reply(std::move(*result)); }); });
    });
    return Connection(link);
}

} // namespace

Connection PhotoLibrary::assetForUrl(const QString& url, Reply<std::optional<Asset>> reply)
{
    return runAsync<std::optional<Asset>>(
        watch_->work, [this, core = core_, url] { return findAsset(url); }, std::move(reply));
}

Connection PhotoLibrary::groups(AssetGroupType types, Reply<std::vector<AssetGroup>> reply)
{
    return runAsync<std::vector<AssetGroup>>(
        watch_->work, [this, core = core_, types] { return findGroups(types); }, std::move(reply));
}

Connection PhotoLibrary::assets(const AssetGroup& group, Reply<std::vector<Asset>> reply)
{
    return runAsync<std::vector<Asset>>(
        watch_->work, [this, core = core_, group] { return findAssets(group); }, std::move(reply));
}

Connection PhotoLibrary::thumbnail(const Asset& asset, Reply<QImage> reply)
{
    return runAsync<QImage>(
        watch_->work, [this, core = core_, asset] { return makeThumbnail(asset); }, std::move(reply));
}

Connection PhotoLibrary::fullScreenImage(const Asset& asset, QSize bounds, Reply<QImage> reply)
{
    return runAsync<QImage>(
        watch_->work, [this, core = core_, asset, bounds] { return makeFullScreenImage(asset, bounds); },
        std::move(reply));
}

Connection PhotoLibrary::saveImage(const QImage& image, ExifOrientation orientation, Reply<Asset> reply)
{
    return runAsync<Asset>(
        watch_->work, [this, core = core_, image, orientation] { return writeImage(image, orientation); },
        std::move(reply));
}

Result<std::optional<Asset>> PhotoLibrary::findAsset(const QString& url) const
{
    if (auto access = core_->checkAccess(); !access) {
        return access.error();
    }
    const QString id = idOfAssetUrl(url);
    if (id.isEmpty()) {
        return std::optional<Asset>();
    }
    // The index may lag behind the folder: an entry whose file is not as it was read, or a miss, rescans.
    if (auto found = core_->cached(id)) {
        return found;
    }
    core_->scan();
    return core_->cached(id);
}

Result<std::vector<AssetGroup>> PhotoLibrary::findGroups(AssetGroupType types) const
{
    if (auto access = core_->checkAccess(); !access) {
        return access.error();
    }
    const std::vector<Asset> all = core_->scan();
    std::vector<AssetGroup> groups;
    const auto wants = [types](AssetGroupType type) {
        return (static_cast<unsigned>(types) & static_cast<unsigned>(type)) != 0;
    };
    if (wants(AssetGroupType::SavedPhotos)) {
        groups.push_back(AssetGroup{QString::fromLatin1(kSavedPhotosName), AssetGroupType::SavedPhotos,
                                    groupUrl(stableId(QStringLiteral("group:"))), QString(),
                                    static_cast<int>(all.size())});
    }
    if (wants(AssetGroupType::Album)) {
        std::map<QString, int> albums;
        for (const Asset& asset : all) {
            if (const QString album = albumOf(asset.relativePath); !album.isEmpty()) {
                ++albums[album];
            }
        }
        for (const auto& [album, count] : albums) {
            groups.push_back(AssetGroup{album, AssetGroupType::Album,
                                        groupUrl(stableId(QStringLiteral("group:") + album)), album, count});
        }
    }
    return groups;
}

Result<std::vector<Asset>> PhotoLibrary::findAssets(const AssetGroup& group) const
{
    if (auto access = core_->checkAccess(); !access) {
        return access.error();
    }
    std::vector<Asset> assets = core_->scan();
    if (group.type == AssetGroupType::Album) {
        std::erase_if(assets, [&](const Asset& asset) { return albumOf(asset.relativePath) != group.relativePath; });
    }
    return assets;
}

Status PhotoLibrary::listPictures(int firstCount, const std::function<void(const PhotoListing&)>& step) const
{
    if (auto access = core_->checkAccess(); !access) {
        return access.error();
    }
    bool firstRead = false;
    std::vector<Asset> newest = core_->newestIndexed(firstCount, firstRead);
    step(PhotoListing{std::move(newest), false, firstRead});
    std::vector<Asset> all = core_->scan([&](const std::vector<Asset>& known) {
        step(PhotoListing{std::vector<Asset>(known.rbegin(), known.rend()), false, true});
    });
    std::reverse(all.begin(), all.end());
    step(PhotoListing{std::move(all), true, false});
    return {};
}

Result<QImage> PhotoLibrary::makeThumbnail(const Asset& asset, int side) const
{
    if (auto access = core_->checkAccess(); !access) {
        return access.error();
    }
    const QSize upright = asset.uprightSize();
    if (side <= 0 || upright.isEmpty()) {
        return libraryError(PhotoLibraryError::DataUnavailable, QStringLiteral("no thumbnail for ") + asset.fileName);
    }
    // Keyed by what the picture was when it was listed, so that a changed file is never served stale.
    const QString key = QStringLiteral("%1|%2|%3|%4")
                            .arg(asset.path)
                            .arg(asset.byteSize)
                            .arg(QFileInfo(asset.path).lastModified().toMSecsSinceEpoch())
                            .arg(side);
    {
        std::lock_guard lock(core_->thumbnailMutex);
        if (const QImage* cached = core_->thumbnails.object(key)) {
            return *cached;
        }
    }
    // Decode with the shorter side at the thumbnail's side (never larger than stored), then cut the middle.
    const double scale = std::min(1.0, double(side) / std::min(upright.width(), upright.height()));
    const QSize decoded(std::max(1, qCeil(upright.width() * scale)), std::max(1, qCeil(upright.height() * scale)));
    auto image = decode(asset, toStoredAxes(asset, decoded));
    if (!image) {
        return image.error();
    }
    const QImage& picture = image.value();
    const int square = std::min(picture.width(), picture.height());
    QImage cut = picture.copy((picture.width() - square) / 2, (picture.height() - square) / 2, square, square);
    if (square != side) {
        cut = cut.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    std::lock_guard lock(core_->thumbnailMutex);
    core_->thumbnails.insert(key, new QImage(cut), cut.sizeInBytes());
    return cut;
}

Result<QImage> PhotoLibrary::makeFullScreenImage(const Asset& asset, QSize bounds) const
{
    if (auto access = core_->checkAccess(); !access) {
        return access.error();
    }
    const QSize upright = asset.uprightSize();
    QSize target = upright;
    if (bounds.isValid() && !bounds.isEmpty() &&
        (upright.width() > bounds.width() || upright.height() > bounds.height())) {
        target = upright.scaled(bounds, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    }
    return decode(asset, toStoredAxes(asset, target));
}

namespace {

/// Opens the asset's original file at `offset`; how many of `length` bytes it holds from there (none past its end).
Result<qint64> openRange(QFile& file, const Asset& asset, qint64 offset, qint64 length)
{
    if (offset < 0 || length < 0) {
        return libraryError(PhotoLibraryError::DataUnavailable, QStringLiteral("bad range"));
    }
    file.setFileName(asset.path);
    if (!file.open(QIODevice::ReadOnly)) {
        return libraryError(PhotoLibraryError::DataUnavailable,
                            QStringLiteral("cannot read %1: %2").arg(asset.fileName, file.errorString()));
    }
    if (offset >= file.size()) {
        return qint64(0);
    }
    if (!file.seek(offset)) {
        return libraryError(PhotoLibraryError::DataUnavailable, file.errorString());
    }
    return std::min(length, file.size() - offset);
}

} // namespace

Result<QByteArray> PhotoLibrary::readBytes(const Asset& asset, qint64 offset, qint64 length) const
{
    if (auto access = core_->checkAccess(); !access) {
        return access.error();
    }
    QFile file;
    const auto count = openRange(file, asset, offset, length);
    if (!count) {
        return count.error();
    }
    if (count.value() == 0) {
        return QByteArray();
    }
    QByteArray bytes = file.read(count.value());
    if (bytes.isNull() && file.error() != QFileDevice::NoError) {
        return libraryError(PhotoLibraryError::DataUnavailable, file.errorString());
    }
    return bytes;
}

Result<qint64> PhotoLibrary::readBytes(const Asset& asset, qint64 offset, qint64 length, char* into) const
{
    if (auto access = core_->checkAccess(); !access) {
        return access.error();
    }
    QFile file;
    const auto count = openRange(file, asset, offset, length);
    if (!count || count.value() == 0) {
        return count;
    }
    const qint64 read = file.read(into, count.value());
    if (read < 0) {
        return libraryError(PhotoLibraryError::DataUnavailable, file.errorString());
    }
    return read;
}

Result<Asset> PhotoLibrary::writeImage(const QImage& image, ExifOrientation orientation)
{
    if (auto access = core_->checkAccess(); !access) {
        return access.error();
    }
    if (image.isNull()) {
        return libraryError(PhotoLibraryError::WriteInvalidData, QStringLiteral("no image to save"));
    }
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(
        std::chrono::duration_cast<std::chrono::milliseconds>(clock().wallNow().time_since_epoch()).count());
    const QByteArray jpeg = encodeJpeg(image, PhotoMetadata{now, orientation}, kSaveQuality);
    if (jpeg.isEmpty()) {
        return libraryError(PhotoLibraryError::WriteInvalidData, QStringLiteral("cannot encode the image"));
    }

    const QDir album(QDir(core_->root).filePath(QString::fromLatin1(kSavedAlbumName)));
    if (!QDir().mkpath(album.path())) {
        return libraryError(PhotoLibraryError::WriteFailed, QStringLiteral("cannot create ") + album.path());
    }
    if (auto storage = QStorageInfo(album.path()); storage.isValid() && storage.bytesAvailable() < jpeg.size()) {
        return libraryError(PhotoLibraryError::WriteDiskSpace, QStringLiteral("no room for the picture"));
    }

    // Written under a hidden name first, then linked to a free final name: link never replaces a file.
    const QString temporary =
        album.filePath(QStringLiteral(".saving-%1.tmp").arg(QUuid::createUuid().toString(QUuid::WithoutBraces)));
    {
        QFile file(temporary);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || file.write(jpeg) != jpeg.size() || !file.flush()) {
            file.remove();
            return libraryError(PhotoLibraryError::WriteFailed, QStringLiteral("cannot write ") + temporary);
        }
    }
    const QString stem = QStringLiteral("IMG_") + now.toString(QStringLiteral("yyyyMMdd_HHmmss"));
    QString finalPath;
    for (int attempt = 0; attempt < kMaxNameAttempts && finalPath.isEmpty(); ++attempt) {
        const QString name =
            attempt == 0 ? stem + QStringLiteral(".JPG") : QStringLiteral("%1_%2.JPG").arg(stem).arg(attempt);
        const QString candidate = album.filePath(name);
        if (::link(QFile::encodeName(temporary).constData(), QFile::encodeName(candidate).constData()) == 0) {
            finalPath = candidate;
        } else if (errno != EEXIST) {
            break;
        }
    }
    QFile::remove(temporary);
    if (finalPath.isEmpty()) {
        return libraryError(PhotoLibraryError::WriteFailed,
                            QStringLiteral("cannot name the picture in ") + album.path());
    }
    logInfo(kCategory, QStringLiteral("saved ") + QDir(core_->root).relativeFilePath(finalPath));

    const QString relative = QDir(core_->root).relativeFilePath(finalPath);
    auto asset = probe(QFileInfo(finalPath), relative);
    if (!asset) {
        return libraryError(PhotoLibraryError::WriteFailed, QStringLiteral("the saved picture cannot be read back"));
    }
    return *asset;
}

} // namespace platform
