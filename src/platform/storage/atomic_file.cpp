#include "platform/storage/atomic_file.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

QString systemReason()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

bool writeAll(int fd, const QByteArray& bytes)
{
    const char* at = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, at, static_cast<size_t>(left));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        at += written;
        left -= written;
    }
    return true;
}

// Read without changing it: umask() can only be read by setting it, which would race with other threads.
mode_t processUmask()
{
    static const mode_t mask = [] {
        QFile status(QStringLiteral("/proc/self/status"));
        if (status.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : status.readAll().split('\n')) {
                if (line.startsWith("Umask:")) {
                    return static_cast<mode_t>(line.mid(6).trimmed().toUInt(nullptr, 8));
                }
            }
        }
        return static_cast<mode_t>(022);
    }();
    return mask;
}

// The rename itself is only durable once the folder's entry is on disk.
void syncFolder(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

Error storageError(StorageError code, const QString& message)
{
    return makeError(QString::fromLatin1(storageErrorDomain), static_cast<int>(code), message);
}

Status makeFolder(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    int made = ::mkdir(native.constData(), 0700);
    if (made != 0 && errno == ENOENT) {
        const QString parent = QFileInfo(path).absolutePath();
        if (parent != path) {
            if (auto madeParent = makeFolder(parent); !madeParent) {
                return madeParent;
            }
        }
        made = ::mkdir(native.constData(), 0700);
    }
    if (made != 0 && errno != EEXIST) {
        return storageError(StorageError::NotWritable,
                            QStringLiteral("cannot make the folder %1: %2").arg(path, systemReason()));
    }
    struct stat info {};
    if (::stat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        return storageError(StorageError::NotWritable, QStringLiteral("%1 is not a folder").arg(path));
    }
    return {};
}

Status writeFileAtomically(const QString& path, const QByteArray& bytes, std::optional<unsigned> permissions,
                           DiskWait wait)
{
    const QFileInfo target(path);
    const QString folder = target.absolutePath();
    QByteArray pattern =
        QFile::encodeName(folder + QStringLiteral("/.") + target.fileName() + QStringLiteral(".XXXXXX"));
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
        return storageError(StorageError::NotWritable, QStringLiteral("cannot write %1: %2").arg(path, systemReason()));
    }
    const mode_t mode = permissions ? static_cast<mode_t>(*permissions) : static_cast<mode_t>(0666 & ~processUmask());
    const bool written = ::fchmod(fd, mode) == 0 && writeAll(fd, bytes) && ::fsync(fd) == 0;
    const QString reason = systemReason();
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || ::rename(pattern.constData(), QFile::encodeName(path).constData()) != 0) {
        const QString why = written && closed ? systemReason() : reason;
        ::unlink(pattern.constData());
        return storageError(StorageError::NotWritable, QStringLiteral("cannot write %1: %2").arg(path, why));
    }
    if (wait == DiskWait::Replacement) {
        syncFolder(folder);
    }
    return {};
}

std::optional<FileVersion> fileVersion(const QString& path)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0) {
        return std::nullopt;
    }
    const auto nanoseconds = [](const timespec& time) {
        return static_cast<qint64>(time.tv_sec) * 1'000'000'000 + static_cast<qint64>(time.tv_nsec);
    };
    return FileVersion{static_cast<quint64>(status.st_dev), static_cast<quint64>(status.st_ino),
                       static_cast<qint64>(status.st_size), nanoseconds(status.st_mtim), nanoseconds(status.st_ctim)};
}

Result<QByteArray> readFile(const QString& path)
{
    QFile file(path);
    if (!file.exists()) {
        return storageError(StorageError::NotFound, QStringLiteral("no file %1").arg(path));
    }
    if (!file.open(QIODevice::ReadOnly)) {
        return storageError(StorageError::NotWritable,
                            QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    }
    return file.readAll();
}

} // namespace platform
