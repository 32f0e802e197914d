#pragma once
/// Deployment values: every service host, app key, secret and channel id the app is built with, from
/// one file in the resources that a file of the same form in the data folder overrides entry by entry.
/// Values are never logged.

#include "platform/runtime/result.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <mutex>

namespace platform {

class Deployment {
public:
    /// resources/deployment.json with the data folder's deployment.json over it, in the current registry.
    /// A damaged or unreadable file is reported in the log and its entries are not used.
    static Deployment& shared();

    Deployment() = default;

    /// Reads one file of the form {"hosts": {name: url}, "values": {name: text}, "extraCaFile": path}
    /// and lays its entries over what is there. A missing override is no error; use `required` for the base.
    /// A base with a bad entry is refused whole. An override's entries that are empty, of the wrong type, or no
    /// URL where a host belongs are each logged by name and left out, so the value beneath stays.
    Status merge(const QString& path, bool required);

    /// The URL of a named host, e.g. "cloud.web"; empty (and logged) for an unknown name.
    QString host(const QString& name) const;
    /// A named key, secret or id; empty (and logged) for an unknown name.
    QString value(const QString& name) const;
    bool hasHost(const QString& name) const;
    bool hasValue(const QString& name) const;
    QStringList hostNames() const;

    /// Points every host at `base` (http or https with a host), keeping each host's own path after base's path.
    /// Hosts that an override file named keep the address it gave them. With a `secureBase` (https), the hosts whose
    /// address is https go there instead, so they stay https.
    Status setServiceBase(const QUrl& base, const QUrl& secureBase = {});

    /// A PEM file of extra certificate authorities that TLS trusts, e.g. the local service's; empty for none.
    QString extraCaFile() const;
    void setExtraCaFile(const QString& path);

private:
    mutable std::mutex mutex_;
    QVariantMap hosts_;
    QVariantMap values_;
    QSet<QString> ownHosts_; // named by an override file
    QString extraCaFile_;
};

} // namespace platform
