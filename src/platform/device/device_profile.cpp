#include "platform/device/device_profile.h"

#include "platform/runtime/registry.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStorageInfo>
#include <QThread>
#include <QUuid>

#include <mutex>

#include <unistd.h>

namespace platform {

namespace {

const char* const kIdentityFile = "Library/device-identity";
const char* const kMacKey = "mac-address";
const char* const kDeviceIdKey = "device-id";

QString randomMacAddress()
{
    quint8 bytes[6];
    for (auto& byte : bytes) {
        byte = static_cast<quint8>(QRandomGenerator::system()->bounded(256));
    }
    // Locally administered and unicast, so it can never be mistaken for a vendor's address.
    bytes[0] = static_cast<quint8>((bytes[0] & 0xFC) | 0x02);
    QStringList pairs;
    for (auto byte : bytes) {
        pairs << QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
    }
    return pairs.join(QLatin1Char(':'));
}

QString randomDeviceId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

bool isMacAddress(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^([0-9A-F]{2}:){5}[0-9A-F]{2}$"));
    return pattern.match(text).hasMatch();
}

struct CurrentProfile {
    std::mutex mutex;
    std::optional<DeviceProfile> profile;
};

} // namespace

DeviceProfile DeviceProfile::transient(DeviceIdiom idiom)
{
    DeviceProfile profile;
    profile.idiom_ = idiom;
    profile.macAddress_ = randomMacAddress();
    profile.deviceId_ = randomDeviceId();
    return profile;
}

Result<DeviceProfile> DeviceProfile::load(DeviceIdiom idiom, const QString& dataFolder)
{
    DeviceProfile profile = transient(idiom);
    const QString path = QDir(dataFolder).filePath(QString::fromLatin1(kIdentityFile));
    QFile existing(path);
    if (existing.open(QIODevice::ReadOnly)) {
        QString mac;
        QString deviceId;
        for (const QByteArray& line : existing.readAll().split('\n')) {
            const qsizetype equals = line.indexOf('=');
            if (equals <= 0) {
                continue;
            }
            const QByteArray key = line.left(equals).trimmed();
            const QString value = QString::fromUtf8(line.mid(equals + 1).trimmed());
            if (key == kMacKey) {
                mac = value;
            } else if (key == kDeviceIdKey) {
                deviceId = value;
            }
        }
        if (isMacAddress(mac) && !deviceId.isEmpty()) {
            profile.macAddress_ = mac;
            profile.deviceId_ = deviceId;
            return profile;
        }
        // A damaged file is replaced by fresh ids rather than leaving the device without any.
    }

    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        return makeError(QStringLiteral("DeviceProfile"), 1,
                         QStringLiteral("cannot create ") + QFileInfo(path).absolutePath());
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return makeError(QStringLiteral("DeviceProfile"), 2, QStringLiteral("cannot write ") + path);
    }
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(QByteArray(kMacKey) + '=' + profile.macAddress_.toUtf8() + '\n');
    file.write(QByteArray(kDeviceIdKey) + '=' + profile.deviceId_.toUtf8() + '\n');
    if (!file.commit()) {
        return makeError(QStringLiteral("DeviceProfile"), 2, QStringLiteral("cannot write ") + path);
    }
    return profile;
}

std::optional<DeviceIdiom> DeviceProfile::idiomFromName(const QString& name)
{
    if (name == QLatin1String("phone")) {
        return DeviceIdiom::Phone;
    }
    if (name == QLatin1String("pad")) {
        return DeviceIdiom::Pad;
    }
    return std::nullopt;
}

const DeviceProfile& DeviceProfile::current()
{
    auto& holder = shared<CurrentProfile>();
    std::lock_guard lock(holder.mutex);
    if (!holder.profile) {
        holder.profile = transient(DeviceIdiom::Phone);
    }
    return *holder.profile;
}

void DeviceProfile::setCurrent(const DeviceProfile& profile)
{
    auto& holder = shared<CurrentProfile>();
    std::lock_guard lock(holder.mutex);
    holder.profile = profile;
}

QString DeviceProfile::machine() const
{
    // Models that ran system version 8.1 at these screen sizes, named in both model tables.
    return idiom_ == DeviceIdiom::Phone ? QStringLiteral("iPhone7,2") : QStringLiteral("iPad3,4");
}

QString DeviceProfile::hardwareModel() const
{
    return idiom_ == DeviceIdiom::Phone ? QStringLiteral("N61AP") : QStringLiteral("P101AP");
}

QSize DeviceProfile::screenSize() const
{
    return idiom_ == DeviceIdiom::Phone ? QSize(375, 667) : QSize(768, 1024);
}

QSize DeviceProfile::screenPixels() const
{
    const QSize points = screenSize();
    return QSize(qRound(points.width() * screenScale()), qRound(points.height() * screenScale()));
}

int DeviceProfile::compareVersions(const QString& a, const QString& b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            qsizetype endA = i;
            qsizetype endB = j;
            while (endA < a.size() && a[endA].isDigit()) {
                ++endA;
            }
            while (endB < b.size() && b[endB].isDigit()) {
                ++endB;
            }
            // Compare the digit runs by value without overflowing: strip leading zeros, then length, then text.
            QStringView runA = QStringView(a).mid(i, endA - i);
            QStringView runB = QStringView(b).mid(j, endB - j);
            while (runA.size() > 1 && runA.front() == QLatin1Char('0')) {
                runA = runA.mid(1);
            }
            while (runB.size() > 1 && runB.front() == QLatin1Char('0')) {
                runB = runB.mid(1);
            }
            if (runA.size() != runB.size()) {
                return runA.size() < runB.size() ? -1 : 1;
            }
            if (const int order = runA.compare(runB); order != 0) {
                return order < 0 ? -1 : 1;
            }
            i = endA;
            j = endB;
            continue;
        }
        if (a[i] != b[j]) {
            return a[i] < b[j] ? -1 : 1;
        }
        ++i;
        ++j;
    }
    if (i < a.size()) {
        return 1;
    }
    return j < b.size() ? -1 : 0;
}

int DeviceProfile::cpuCount()
{
    return std::max(1, QThread::idealThreadCount());
}

std::int64_t DeviceProfile::totalMemory()
{
    return std::int64_t(::sysconf(_SC_PHYS_PAGES)) * ::sysconf(_SC_PAGESIZE);
}

std::int64_t DeviceProfile::userMemory()
{
    return std::int64_t(::sysconf(_SC_AVPHYS_PAGES)) * ::sysconf(_SC_PAGESIZE);
}

std::optional<std::int64_t> DeviceProfile::freeDiskSpace(const QString& path)
{
    QStorageInfo storage(path);
    if (!storage.isValid()) {
        return std::nullopt;
    }
    return storage.bytesAvailable();
}

std::optional<std::int64_t> DeviceProfile::totalDiskSpace(const QString& path)
{
    QStorageInfo storage(path);
    if (!storage.isValid()) {
        return std::nullopt;
    }
    return storage.bytesTotal();
}

} // namespace platform
