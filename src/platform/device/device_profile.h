#pragma once
/// What the app knows of the phone it runs on: model, system version, screen, carrier and the per-installation ids.

#include "platform/runtime/result.h"

#include <QSize>
#include <QString>

#include <cstdint>
#include <optional>

namespace platform {

enum class DeviceIdiom : int { Phone = 0, Pad = 1 };

struct Carrier {
    QString name;
    QString mobileCountryCode; // "" when the carrier gives none
    QString mobileNetworkCode;
};

class DeviceProfile {
public:
    /// The profile of an idiom with fresh per-installation ids that are kept nowhere.
    static DeviceProfile transient(DeviceIdiom idiom);
    /// The profile of an idiom whose ids are made on the first run and kept in `dataFolder`
    /// (under Library/), so that every later run of the same installation sees the same ones.
    static Result<DeviceProfile> load(DeviceIdiom idiom, const QString& dataFolder);
    /// "phone" or "pad", as `--device` takes them.
    static std::optional<DeviceIdiom> idiomFromName(const QString& name);

    /// The profile in force for the current registry: set by the app at start, a transient phone before that.
    static const DeviceProfile& current();
    static void setCurrent(const DeviceProfile& profile);

    DeviceIdiom idiom() const { return idiom_; }
    /// Hardware identifier in the form the model tables use, e.g. "iPhone7,2".
    QString machine() const;
    /// The board name behind the identifier, as the kernel variable "hw.model" gives it.
    QString hardwareModel() const;
    QString systemName() const { return QStringLiteral("iPhone OS"); }
    QString systemVersion() const { return QStringLiteral("8.1"); }
    /// Screen bounds in points, portrait.
    QSize screenSize() const;
    double screenScale() const { return 2.0; }
    QSize screenPixels() const;
    /// The SIM's carrier; none by default, since a desktop has no SIM.
    const std::optional<Carrier>& carrier() const { return carrier_; }
    void setCarrier(std::optional<Carrier> carrier) { carrier_ = std::move(carrier); }
    bool supportsMultitasking() const { return true; }

    /// "XX:XX:XX:XX:XX:XX", upper-case hex: a locally administered address made for this installation.
    QString macAddress() const { return macAddress_; }
    /// An opaque per-installation identifier text.
    QString deviceId() const { return deviceId_; }

    /// Numeric comparison of version texts: runs of digits compare by value ("10.0" > "9.3"), other characters
    /// by code. Negative, zero or positive as `a` is less than, equal to or greater than `b`.
    static int compareVersions(const QString& a, const QString& b);

    /// Number of processors that this process may use.
    static int cpuCount();
    /// Physical memory, and the part of it not held by the system, in bytes.
    static std::int64_t totalMemory();
    static std::int64_t userMemory();
    /// Free and total bytes of the volume that holds `path`; none when it cannot be read.
    static std::optional<std::int64_t> freeDiskSpace(const QString& path);
    static std::optional<std::int64_t> totalDiskSpace(const QString& path);

private:
    DeviceProfile() = default;

    DeviceIdiom idiom_ = DeviceIdiom::Phone;
    std::optional<Carrier> carrier_;
    QString macAddress_;
    QString deviceId_;
};

} // namespace platform
