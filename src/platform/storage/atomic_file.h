#pragma once
/// Atomic replacement of a file: the one way files are written, so a reader sees the old bytes or the new, never half.

#include "platform/runtime/result.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace platform {

inline constexpr const char* storageErrorDomain = "platform.storage";

enum class StorageError : int {
    NotWritable = 1, // a folder or file could not be made or written
    Damaged = 2,     // stored data that does not read back
    NotFound = 3,    // no file or entry of that name
    BadName = 4,     // a name from outside that would leave its folder
    Locked = 5,      // the data folder is in use by another process
    Unsupported = 6, // a value of a type that cannot be stored
    Unavailable = 7, // a service that does not answer
};

Error storageError(StorageError code, const QString& message);

/// What a replacement waits for before it returns. Either way a crash of the machine leaves the old bytes or the
/// new, never part of either; with Bytes it may leave the old ones after the call has returned.
enum class DiskWait : int { Replacement = 0, Bytes = 1 };

/// Writes `bytes` to a temporary file beside `path`, flushes it to disk and renames it over `path`.
/// On failure `path` keeps its old content and no temporary file is left; the error names `path` and the system's
/// reason (a full disk, say). `permissions` are the file's mode bits (e.g. 0600); without them the file gets the
/// process's default mode.
Status writeFileAtomically(const QString& path, const QByteArray& bytes,
                           std::optional<unsigned> permissions = std::nullopt, DiskWait wait = DiskWait::Replacement);

/// Makes the folder, owner-only (mode 0700), and the parents it lacks; an existing folder is left as it is. The error
/// names the folder and the system's reason (a full disk, say).
Status makeFolder(const QString& path);

/// The whole file, or NotFound / NotWritable (for a file that exists but cannot be read).
Result<QByteArray> readFile(const QString& path);

/// Tells one version of a file from another: an atomic replacement always makes a new one; a write in place is told
/// by its size and times, to the file system's clock.
struct FileVersion {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNanoseconds = 0;
    qint64 changedNanoseconds = 0;

    bool operator==(const FileVersion&) const = default;
};

/// The file's version now; nothing when there is no file at `path`.
std::optional<FileVersion> fileVersion(const QString& path);

} // namespace platform
