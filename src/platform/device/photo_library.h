#pragma once
/// The phone's photo album over a folder: every picture below it is an asset with a stable URL, sub-folders are albums.

#include "platform/device/photo_metadata.h"
#include "platform/runtime/connection.h"
#include "platform/runtime/result.h"

#include <QDateTime>
#include <QImage>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace platform {

/// Error domain of every photo library failure.
inline constexpr const char* kPhotoLibraryErrorDomain = "PhotoLibraryErrorDomain";
/// Posted on the main thread, coalesced, after pictures appear, change or go away; the sender is the library.
inline constexpr const char* kPhotoLibraryChangedNotification = "PhotoLibraryChangedNotification";

enum class PhotoLibraryError : int {
    WriteFailed = -3300,
    WriteInvalidData = -3302,
    WriteDiskSpace = -3305,
    DataUnavailable = -3310,
    AccessUserDenied = -3311,
    AccessGloballyDenied = -3312,
};

enum class PhotoAuthorization : int { NotDetermined = 0, Restricted = 1, Denied = 2, Authorized = 3 };

enum class AssetGroupType : unsigned { Album = 1u << 1, SavedPhotos = 1u << 4, All = 0xFFFFFFFFu };

struct AssetGroup {
    QString name;
    AssetGroupType type = AssetGroupType::Album;
    QString url;          // assets-library://group/?id=<stable id>
    QString relativePath; // of its folder below the library's root; "" for the saved photos
    int count = 0;
};

struct Asset {
    QString url; // assets-library://asset/asset.JPG?id=<stable id>&ext=JPG
    QString fileName;
    QString path; // absolute path of the original file
    QString relativePath;
    QString extension;      // upper case, e.g. "JPG"
    QString typeIdentifier; // of the content, e.g. "public.jpeg" or "public.png"
    QDateTime date;         // when it was taken, else when the file was last written
    QSize pixelSize;        // as stored, before the orientation is applied
    ExifOrientation orientation = ExifOrientation::Up;
    qint64 byteSize = 0;

    /// The size of the picture as it is meant to be seen.
    QSize uprightSize() const { return swapsAxes(orientation) ? pixelSize.transposed() : pixelSize; }
    friend bool operator==(const Asset& a, const Asset& b) { return a.url == b.url; }
};

/// One step of a listing of every picture, newest first.
struct PhotoListing {
    std::vector<Asset> assets; // newest first
    bool complete = false;     // the whole library; otherwise more steps follow
    bool reading = false;      // the folder is read for the first time, or many new files are, which takes a while
};

class PhotoLibrary {
public:
    template <class T> using Reply = std::function<void(Result<T>)>;

    /// Side in pixels of the square thumbnails the pickers show.
    static constexpr int kThumbnailSide = 160;
    /// Name of the album that saved pictures go to.
    static constexpr const char* kSavedAlbumName = "Reelix";

    /// A library over `root`, which need not exist yet, that keeps what it read of the folder in `indexFile` for
    /// the next launch (empty: in memory only). Make and end it on the main thread: it watches the folder from there.
    explicit PhotoLibrary(QString root, QString indexFile = {});
    ~PhotoLibrary();
    PhotoLibrary(const PhotoLibrary&) = delete;
    PhotoLibrary& operator=(const PhotoLibrary&) = delete;

    /// The user's Pictures folder, as the desktop names it.
    static QString defaultRoot();
    /// Where the app keeps the index: in the current sandbox's Library folder; empty without a sandbox.
    static QString defaultIndexFile();
    QString root() const;

    PhotoAuthorization authorization() const;
    /// Test port: stands for the user (Denied, error -3311) or a policy (Restricted, error -3312) refusing access.
    void setAuthorization(PhotoAuthorization status);

    // Asynchronous forms: the work runs off the main thread, the reply comes on the main queue unless the
    // connection has been dropped.

    /// A URL that names no picture (any more) answers a success with nothing.
    Connection assetForUrl(const QString& url, Reply<std::optional<Asset>> reply);
    /// The saved-photos group (every picture) and one album per sub-folder, as `types` selects.
    Connection groups(AssetGroupType types, Reply<std::vector<AssetGroup>> reply);
    /// The pictures of a group, oldest first.
    Connection assets(const AssetGroup& group, Reply<std::vector<Asset>> reply);
    Connection thumbnail(const Asset& asset, Reply<QImage> reply);
    Connection fullScreenImage(const Asset& asset, QSize bounds, Reply<QImage> reply);
    /// Writes a new picture into the album "Reelix"; nothing existing is replaced.
    Connection saveImage(const QImage& image, ExifOrientation orientation, Reply<Asset> reply);

    // Blocking forms for worker threads and serial queues; never call them on the main thread.

    Result<std::optional<Asset>> findAsset(const QString& url) const;
    Result<std::vector<AssetGroup>> findGroups(AssetGroupType types) const;
    Result<std::vector<Asset>> findAssets(const AssetGroup& group) const;
    /// Every picture, newest first, in steps on the calling thread: at once the newest `firstCount` that the index
    /// holds, each checked against its file; while many files are read, those known so far; last the whole list.
    /// `step` must not call the library: the later steps come while it reads the folder.
    Status listPictures(int firstCount, const std::function<void(const PhotoListing&)>& step) const;
    /// A square of `side` pixels cut from the middle of the upright picture.
    Result<QImage> makeThumbnail(const Asset& asset, int side = kThumbnailSide) const;
    /// The upright picture, scaled down (never up) to fit `bounds` in pixels, decoded at that size.
    Result<QImage> makeFullScreenImage(const Asset& asset, QSize bounds) const;
    /// Up to `length` bytes of the original file from `offset`; fewer at its end, none past it.
    Result<QByteArray> readBytes(const Asset& asset, qint64 offset, qint64 length) const;
    /// The same into the caller's buffer of at least `length` bytes; the count of bytes read.
    Result<qint64> readBytes(const Asset& asset, qint64 offset, qint64 length, char* into) const;
    Result<Asset> writeImage(const QImage& image, ExifOrientation orientation);

private:
    struct Core;
    struct Watch;
    std::shared_ptr<Core> core_;
    std::unique_ptr<Watch> watch_;
};

} // namespace platform
