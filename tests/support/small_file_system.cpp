#include "support/small_file_system.h"

#include <QDir>
#include <QFile>

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace testsupport {

namespace {

std::string sizeOption(qint64 bytes)
{
    return "size=" + std::to_string(bytes) + ",mode=0700";
}

} // namespace

SmallFileSystem::SmallFileSystem(const QString& folder, qint64 bytes) : folder_(folder)
{
    QDir().mkpath(folder);
    const QByteArray path = QFile::encodeName(folder);
    if (::mount("reelix-test", path.constData(), "tmpfs", MS_NOSUID | MS_NODEV, sizeOption(bytes).c_str()) != 0) {
        why_ = QStringLiteral("no small file system could be mounted: %1")
                   .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    mounted_ = true;
}

SmallFileSystem::~SmallFileSystem()
{
    if (mounted_) {
        ::umount2(QFile::encodeName(folder_).constData(), MNT_DETACH);
    }
}

bool SmallFileSystem::resize(qint64 bytes)
{
    return mounted_ && ::mount("reelix-test", QFile::encodeName(folder_).constData(), "tmpfs",
                               MS_REMOUNT | MS_NOSUID | MS_NODEV, sizeOption(bytes).c_str()) == 0;
}

} // namespace testsupport
