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
    const QVariantMap hosts = root.value(QStringLiteral("hosts")).toMap();
    const QVariantMap values = root.value(QStringLiteral("values")).toMap();
    // Check everything before taking anything, so a bad file changes nothing.
    for (auto it = hosts.cbegin(); it != hosts.cend(); ++it) {
        if (it.value().metaType().id() != QMetaType::QString || !isServiceUrl(QUrl(it.value().toString()))) {
            return badFile(path, QStringLiteral("gives host \"%1\" no http or https URL").arg(it.key()));
        }
    }
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (it.value().metaType().id() != QMetaType::QString) {
            return badFile(path, QStringLiteral("gives \"%1\" a value that is not text").arg(it.key()));
        }
    }
    std::lock_guard lock(mutex_);
    hosts_.insert(hosts);
    values_.insert(values);
    if (root.contains(QStringLiteral("extraCaFile"))) {
        QString ca = root.value(QStringLiteral("extraCaFile")).toString();
        if (!ca.isEmpty() && QFileInfo(ca).isRelative()) {
            ca = QFileInfo(path).absolutePath() + QLatin1Char('/') + ca; // relative to the file that names it
        }
        extraCaFile_ = ca;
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
