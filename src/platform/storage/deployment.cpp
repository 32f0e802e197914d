#include "platform/storage/deployment.h"

#include "platform/runtime/log.h"
#include "platform/runtime/registry.h"
#include "platform/storage/atomic_file.h"
#include "platform/storage/bundle.h"
#include "platform/storage/json.h"
#include "platform/storage/sandbox.h"

#include <QFileInfo>

namespace platform {

namespace {

const char* const category = "deployment";
const char* const fileName = "deployment.json";

bool isServiceUrl(const QUrl& url)
{
    return url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) &&
           !url.host().isEmpty();
}

Error badFile(const QString& path, const QString& why)
{
    return storageError(StorageError::Damaged, QStringLiteral("the deployment file %1 %2").arg(path, why));
}

} // namespace

Deployment& Deployment::shared()
{
    struct Holder {
        Deployment deployment;
        Holder()
        {
            const QString base = Bundle::main().resourcePath() + QLatin1Char('/') + QLatin1String(fileName);
            if (auto loaded = deployment.merge(base, true); !loaded) {
                logError(category, loaded.error().message);
            }
            if (Sandbox::hasCurrent()) {
                const QString local = Sandbox::current().root() + QLatin1Char('/') + QLatin1String(fileName);
                if (auto loaded = deployment.merge(local, false); !loaded) {
                    logError(category, loaded.error().message);
                }
            }
        }
    };
    return platform::shared<Holder>().deployment;
}

Status Deployment::merge(const QString& path, bool required)
{
    auto bytes = readFile(path);
    if (!bytes) {
        if (!required && bytes.error().code == static_cast<int>(StorageError::NotFound)) {
            return {};
        }
        return bytes.error();
    }
    auto parsed = parseJson(*bytes);
    if (!parsed || parsed->metaType().id() != QMetaType::QVariantMap) {
        return badFile(path, QStringLiteral("is not a JSON object"));
    }
    const QVariantMap root = parsed->toMap();
    QVariantMap hosts = root.value(QStringLiteral("hosts")).toMap();
    QVariantMap values = root.value(QStringLiteral("values")).toMap();
    QVariant ca = root.value(QStringLiteral("extraCaFile"));
    // The base file is checked whole before anything is taken. An override loses only its bad entries, each
    // named in the log, and what lies beneath stays.
    QStringList bad;
    for (const char* group : {"hosts", "values"}) {
        const QVariant entries = root.value(QLatin1String(group));
        if (entries.isValid() && entries.metaType().id() != QMetaType::QVariantMap) {
            bad << QStringLiteral("\"%1\" is not an object").arg(QLatin1String(group));
        }
    }
    const auto drop = [&](QVariantMap& entries, QVariantMap::iterator& it, const QString& why) {
        bad << QStringLiteral("\"%1\" %2").arg(it.key(), why);
        it = entries.erase(it);
    };
    for (auto it = hosts.begin(); it != hosts.end();) {
        if (it.value().metaType().id() != QMetaType::QString || !isServiceUrl(QUrl(it.value().toString()))) {
            drop(hosts, it, QStringLiteral("is no http or https URL"));
        } else {
            ++it;
        }
    }
    for (auto it = values.begin(); it != values.end();) {
        if (it.value().metaType().id() != QMetaType::QString) {
            drop(values, it, QStringLiteral("is not text"));
        } else if (!required && it.value().toString().isEmpty()) {
            drop(values, it, QStringLiteral("is empty"));
        } else {
            ++it;
        }
    }
    if (ca.isValid() && ca.metaType().id() != QMetaType::QString) {
        bad << QStringLiteral("\"extraCaFile\" is not text");
        ca = QVariant();
    }
    if (!bad.isEmpty()) {
        if (required) {
            return badFile(path, QStringLiteral("is wrong: %1").arg(bad.join(QStringLiteral(", "))));
        }
        for (const QString& entry : bad) {
            logWarning(category,
                       QStringLiteral("the deployment file %1: %2; the shipped value is used").arg(path, entry));
        }
    }
    std::lock_guard lock(mutex_);
    hosts_.insert(hosts);
    values_.insert(values);
    if (!required) {
        for (auto it = hosts.cbegin(); it != hosts.cend(); ++it) {
            ownHosts_.insert(it.key());
        }
    }
    if (ca.isValid()) {
        QString file = ca.toString();
        if (!file.isEmpty() && QFileInfo(file).isRelative()) {
            file = QFileInfo(path).absolutePath() + QLatin1Char('/') + file; // relative to the file that names it
        }
        extraCaFile_ = file;
    }
    return {};
}

QString Deployment::host(const QString& name) const
{
    std::lock_guard lock(mutex_);
    const auto found = hosts_.constFind(name);
    if (found == hosts_.cend()) {
        logError(category, QStringLiteral("no host named \"%1\" is deployed").arg(name));
        return {};
    }
    return found->toString();
}

QString Deployment::value(const QString& name) const
{
    std::lock_guard lock(mutex_);
    const auto found = values_.constFind(name);
    if (found == values_.cend()) {
        logError(category, QStringLiteral("no value named \"%1\" is deployed").arg(name));
        return {};
    }
    return found->toString();
}

bool Deployment::hasHost(const QString& name) const
{
    std::lock_guard lock(mutex_);
    return hosts_.contains(name);
}

bool Deployment::hasValue(const QString& name) const
{
    std::lock_guard lock(mutex_);
    return values_.contains(name);
}

QStringList Deployment::hostNames() const
{
    std::lock_guard lock(mutex_);
    return hosts_.keys();
}

Status Deployment::setServiceBase(const QUrl& base, const QUrl& secureBase)
{
    if (!isServiceUrl(base) || base.hasQuery() || base.hasFragment()) {
        return storageError(StorageError::BadName,
                            QStringLiteral("the service base %1 is not an http or https URL").arg(base.toString()));
    }
    const bool secure = !secureBase.isEmpty();
    if (secure && (!isServiceUrl(secureBase) || secureBase.scheme() != QLatin1String("https") ||
                   secureBase.hasQuery() || secureBase.hasFragment())) {
        return storageError(
            StorageError::BadName,
            QStringLiteral("the secure service base %1 is not an https URL").arg(secureBase.toString()));
    }
    const auto pathOf = [](const QUrl& url) {
        QString path = url.path();
        while (path.endsWith(QLatin1Char('/'))) {
            path.chop(1);
        }
        return path;
    };
    std::lock_guard lock(mutex_);
    for (auto it = hosts_.begin(); it != hosts_.end(); ++it) {
        if (ownHosts_.contains(it.key())) {
            continue; // a host that the data folder names keeps its own address
        }
        const QUrl own(it.value().toString());
        const QUrl& target = secure && own.scheme() == QLatin1String("https") ? secureBase : base;
        QUrl moved = target;
        moved.setPath(pathOf(target) + own.path(QUrl::FullyEncoded), QUrl::TolerantMode);
        moved.setQuery(own.query(QUrl::FullyEncoded), QUrl::TolerantMode);
        it.value() = moved.toString(QUrl::FullyEncoded);
    }
    return {};
}

QString Deployment::extraCaFile() const
{
    std::lock_guard lock(mutex_);
    return extraCaFile_;
}

void Deployment::setExtraCaFile(const QString& path)
{
    std::lock_guard lock(mutex_);
    extraCaFile_ = path;
}

} // namespace platform
