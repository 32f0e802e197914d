#pragma once
/// The photo library's index in an SQLite file: what each file of the album was when it was last read, so that a
/// launch reads only the files that are new or changed.

#include "platform/device/photo_metadata.h"

#include <QDateTime>
#include <QSize>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

struct sqlite3;

namespace platform {

/// What a picture held when it was read.
struct IndexedPicture {
    QString id; // of its asset
    QString extension;
    QString typeIdentifier;
    QDateTime date;
    bool dateFromExif = false; // otherwise the date is the file's modification time
    QSize pixelSize;
    ExifOrientation orientation = ExifOrientation::Up;
};

/// One file of the album as it was read: its key (path, size, modification time) and, for a picture, what it held.
struct IndexedFile {
    QString relativePath;
    qint64 size = -1;
    qint64 modified = 0; // milliseconds since 1970
    std::optional<IndexedPicture> picture;
};

class PhotoIndex {
public:
    /// The index in `file` of the album at `root`, opened on first use; an empty name keeps it in memory. A damaged
    /// file, or one of another album or version, is started afresh: the album is read again rather than trusted.
    PhotoIndex(const QString& file, const QString& root);
    ~PhotoIndex();
    PhotoIndex(const PhotoIndex&) = delete;
    PhotoIndex& operator=(const PhotoIndex&) = delete;

    /// Every file recorded.
    std::vector<IndexedFile> all();
    /// The `count` pictures taken last, newest first.
    std::vector<IndexedFile> newest(int count);
    /// The recorded file of the picture whose asset has this id.
    std::optional<IndexedFile> picture(const QString& id);
    /// Records the files read and forgets the files gone, in one transaction.
    void update(const std::vector<IndexedFile>& read, const std::vector<QString>& gone);

private:
    bool open();
    void startAfresh(const QString& why);
    /// Runs `work` on the open database; damage found on the way starts the index afresh.
    template <class Work> void run(Work&& work);

    QString file_;
    QString root_;
    std::mutex mutex_;
    bool opened_ = false;
    sqlite3* db_ = nullptr;
};

} // namespace platform
