#include "support/small_disk.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace testsupport {

namespace {

enum Exit { NoNamespace = 3, NoIdentity = 4, NoMount = 5 };
constexpr std::chrono::seconds HolderLimit{5};
const char* const FillerName = "filler";
const char* const FilesFolder = "files";

QString reasonFor(int exitCode)
{
    switch (exitCode) {
    case NoNamespace:
        return QStringLiteral("this machine gives this process no user namespace");
    case NoIdentity:
        return QStringLiteral("the user namespace takes no mapping of this user");
    case NoMount:
        return QStringLiteral("a memory file system cannot be mounted in a user namespace here");
    default:
        return QStringLiteral("the holding process ended with status %1").arg(exitCode);
    }
}

} // namespace

bool writeBeforeExec(const char* path, const char* text)
{
    const int file = ::open(path, O_WRONLY | O_CLOEXEC);
    if (file < 0) {
        return false;
    }
    const auto length = static_cast<ssize_t>(std::strlen(text));
    const bool written = ::write(file, text, std::size_t(length)) == length;
    ::close(file);
    return written;
}

SmallDisk::SmallDisk(const QString& folder, int megabytes, std::optional<int> files) : folder_(folder)
{
    // Made before the fork: the child may not allocate.
    const std::string uidMap = std::to_string(::getuid()) + ' ' + std::to_string(::getuid()) + " 1";
    const std::string gidMap = std::to_string(::getgid()) + ' ' + std::to_string(::getgid()) + " 1";
    const std::string target = QFile::encodeName(folder).toStdString();
    std::string options = "size=" + std::to_string(megabytes) + "m,mode=0700";
    if (files) {
        options += ",nr_inodes=" + std::to_string(*files);
    }
    holder_.setChildProcessModifier([uidMap, gidMap, target, options] {
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
            ::_exit(NoNamespace);
        }
        if (!writeBeforeExec("/proc/self/setgroups", "deny") ||
            !writeBeforeExec("/proc/self/uid_map", uidMap.c_str()) ||
            !writeBeforeExec("/proc/self/gid_map", gidMap.c_str())) {
            ::_exit(NoIdentity);
        }
        // Nothing mounted here reaches the namespace outside.
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
        if (::mount("tmpfs", target.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
            ::_exit(NoMount);
        }
    });
    // It waits for the end of its input, which comes at the latest when this process ends.
    holder_.start(QStringLiteral("cat"), {});
    if (!holder_.waitForStarted()) {
        failure_ = QStringLiteral("the holding process does not start");
    } else if (!isOtherFileSystem()) {
        failure_ = holder_.waitForFinished(int(std::chrono::milliseconds(HolderLimit).count()))
                       ? reasonFor(holder_.exitCode())
                       : QStringLiteral("the folder cannot be reached through the holding process's root");
    }
}

SmallDisk::~SmallDisk()
{
    const int limit = int(std::chrono::milliseconds(HolderLimit).count());
    holder_.closeWriteChannel();
    if (!holder_.waitForFinished(limit)) {
        holder_.kill();
        holder_.waitForFinished(limit);
    }
}

QString SmallDisk::view() const
{
    return QStringLiteral("/proc/%1/root%2").arg(holder_.processId()).arg(folder_);
}

std::function<void()> SmallDisk::entry() const
{
    const std::string prefix = "/proc/" + std::to_string(holder_.processId()) + "/ns/";
    const std::string users = prefix + "user";
    const std::string mounts = prefix + "mnt";
    const std::string workingFolder = QFile::encodeName(QDir::currentPath()).toStdString();
    return [users, mounts, workingFolder] {
        const int userSpace = ::open(users.c_str(), O_RDONLY | O_CLOEXEC);
        const int mountSpace = ::open(mounts.c_str(), O_RDONLY | O_CLOEXEC);
        // Entering the mounts moves to their root; the program starts where it would have.
        if (userSpace < 0 || mountSpace < 0 || ::setns(userSpace, CLONE_NEWUSER) != 0 ||
            ::setns(mountSpace, CLONE_NEWNS) != 0 || ::chdir(workingFolder.c_str()) != 0) {
            ::_exit(NoNamespace);
        }
        ::close(userSpace);
        ::close(mountSpace);
    };
}

bool SmallDisk::fill(qint64 room)
{
    QFile filler(view() + QLatin1Char('/') + QLatin1String(FillerName));
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Append)) {
        return false;
    }
    const QByteArray block(1 << 16, 'x');
    for (qint64 wanted = roomLeft() - room; wanted > 0; wanted = roomLeft() - room) {
        const qint64 size = std::min<qint64>(wanted, block.size());
        if (filler.write(block.constData(), size) != size || !filler.flush()) {
            break;
        }
    }
    const qint64 left = roomLeft();
    return left >= 0 && left <= room;
}

bool SmallDisk::fillFiles()
{
    const QString folder = view() + QLatin1Char('/') + QLatin1String(FilesFolder);
    if (!QDir().mkpath(folder)) {
        return false;
    }
    for (int n = 0;; ++n) {
        const QByteArray path = QFile::encodeName(folder + QStringLiteral("/%1").arg(n));
        const int file = ::open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (file < 0) {
            return errno == ENOSPC;
        }
        ::close(file);
    }
}

void SmallDisk::empty()
{
    QFile::remove(view() + QLatin1Char('/') + QLatin1String(FillerName));
    QDir(view() + QLatin1Char('/') + QLatin1String(FilesFolder)).removeRecursively();
}

qint64 SmallDisk::roomLeft() const
{
    struct statvfs room {};
    if (::statvfs(QFile::encodeName(view()).constData(), &room) != 0) {
        return -1;
    }
    return qint64(room.f_bavail) * qint64(room.f_frsize);
}

bool SmallDisk::isOtherFileSystem() const
{
    struct stat inside {};
    struct stat outside {};
    return ::stat(QFile::encodeName(view()).constData(), &inside) == 0 &&
           ::stat(QFile::encodeName(folder_).constData(), &outside) == 0 && inside.st_dev != outside.st_dev;
}

} // namespace testsupport
