#include "platform/storage/sandbox.h"

#include "platform/runtime/registry.h"
#include "platform/storage/atomic_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr mode_t ownerOnly = 0700;
const char* const lockName = ".lock";

struct CurrentSandbox {
    std::mutex mutex;
    std::shared_ptr<Sandbox> sandbox;
};

} // namespace

Sandbox::Sandbox(QString root, int lockFd) : root_(std::move(root)), lockFd_(lockFd) {}

Sandbox::~Sandbox()
{
    if (lockFd_ >= 0) {
        ::close(lockFd_); // releases the lock
    }
}

QString Sandbox::defaultPath()
{
    const QByteArray xdg = qgetenv("XDG_DATA_HOME");
    if (!xdg.isEmpty() && QDir::isAbsolutePath(QFile::decodeName(xdg))) {
        return QFile::decodeName(xdg) + QStringLiteral("/reelix");
    }
    return QDir::homePath() + QStringLiteral("/.local/share/reelix");
}

Result<std::shared_ptr<Sandbox>> Sandbox::open(const QString& path)
{
    const QString root = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (!QDir().mkpath(QFileInfo(root).absolutePath())) {
        return storageError(StorageError::NotWritable, QStringLiteral("cannot make the folder %1").arg(root));
    }
    if (auto made = makeFolder(root); !made) {
        return made.error();
    }
    // An existing folder may be open to others; the data inside is the user's alone. Only the group and other
    // bits are taken away: a folder its owner made read-only stays so, and is reported below.
    const QByteArray rootPath = QFile::encodeName(root);
    struct stat status {};
    if (::stat(rootPath.constData(), &status) != 0 ||
        ::chmod(rootPath.constData(), status.st_mode & ownerOnly & 07777) != 0 ||
        ::access(rootPath.constData(), W_OK) != 0) {
        return storageError(StorageError::NotWritable, QStringLiteral("the data folder %1 is not writable").arg(root));
    }
    const QByteArray lockPath = QFile::encodeName(root + QLatin1Char('/') + QLatin1String(lockName));
    const int fd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        return storageError(StorageError::NotWritable, QStringLiteral("the data folder %1 is not writable: %2")
                                                           .arg(root, QString::fromLocal8Bit(std::strerror(errno))));
    }
    // An open-file-description lock: a second open in this very process conflicts too, unlike a POSIX record lock.
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    if (::fcntl(fd, F_OFD_SETLK, &whole) != 0) {
        ::close(fd);
        return storageError(StorageError::Locked,
                            QStringLiteral("the data folder %1 is in use by another running Reelix").arg(root));
    }
    std::shared_ptr<Sandbox> sandbox(new Sandbox(root, fd));
    for (const QString& folder :
         {sandbox->documents(), sandbox->library(), sandbox->caches(), sandbox->preferences(), sandbox->temporary()}) {
        if (auto made = makeFolder(folder); !made) {
            return made.error();
        }
    }
    return sandbox;
}

Sandbox& Sandbox::current()
{
    auto& holder = shared<CurrentSandbox>();
    std::lock_guard lock(holder.mutex);
    if (!holder.sandbox) {
        std::fputs("reelix: no data folder is open (Sandbox::setCurrent was never called)\n", stderr);
        std::abort();
    }
    return *holder.sandbox;
}

void Sandbox::setCurrent(std::shared_ptr<Sandbox> sandbox)
{
    auto& holder = shared<CurrentSandbox>();
    std::lock_guard lock(holder.mutex);
    holder.sandbox = std::move(sandbox);
}

bool Sandbox::hasCurrent()
{
    auto& holder = shared<CurrentSandbox>();
    std::lock_guard lock(holder.mutex);
    return holder.sandbox != nullptr;
}

QString Sandbox::documents() const
{
    return root_ + QStringLiteral("/Documents");
}

QString Sandbox::library() const
{
    return root_ + QStringLiteral("/Library");
}

QString Sandbox::caches() const
{
    return root_ + QStringLiteral("/Library/Caches");
}

QString Sandbox::preferences() const
{
    return root_ + QStringLiteral("/Library/Preferences");
}

QString Sandbox::temporary() const
{
    return root_ + QStringLiteral("/tmp");
}

Result<QString> joinName(const QString& folder, const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name.contains(QChar(0))) {
        return storageError(StorageError::BadName, QStringLiteral("\"%1\" is not a single file name").arg(name));
    }
    return QString(folder + QLatin1Char('/') + name);
}

Result<QString> joinRelativePath(const QString& folder, const QString& relativePath)
{
    if (relativePath.startsWith(QLatin1Char('/'))) {
        return storageError(StorageError::BadName, QStringLiteral("\"%1\" is not a relative path").arg(relativePath));
    }
    QString path = folder;
    for (const QString& part : relativePath.split(QLatin1Char('/'))) {
        auto joined = joinName(path, part);
        if (!joined) {
            return joined.error();
        }
        path = *joined;
    }
    return path;
}

} // namespace platform
