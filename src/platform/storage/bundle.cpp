#include "platform/storage/bundle.h"

#include "platform/runtime/log.h"
#include "platform/runtime/registry.h"
#include "platform/storage/atomic_file.h"
#include "platform/storage/json.h"
#include "platform/storage/property_list.h"
#include "platform/storage/sandbox.h"

#include <QDir>
#include <QFileInfo>

#include <atomic>

namespace platform {

namespace {

const char* const category = "bundle";
// The string table is a folder of JSON files, one per area of the app, read together.
const char* const stringTable = "strings/zh-Hans";

std::atomic<bool>& strictStrings()
{
    static std::atomic<bool> strict{qgetenv("REELIX_STRICT_STRINGS") == "1"};
    return strict;
}

std::atomic<int> missingStrings{0};

bool looksLikeResources(const QString& path)
{
    return QFileInfo::exists(path + QStringLiteral("/Info.plist"));
}

} // namespace

Bundle& Bundle::main()
{
    struct Holder {
        Bundle bundle{Bundle::findResourcePath()};
    };
    return platform::shared<Holder>().bundle;
}

QString Bundle::findResourcePath()
{
    const QString fromEnvironment = qEnvironmentVariable("REELIX_RESOURCES");
    if (!fromEnvironment.isEmpty()) {
        return QDir::cleanPath(QFileInfo(fromEnvironment).absoluteFilePath());
    }
    const QString exeFolder = QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).absolutePath();
    const QString installed = QDir::cleanPath(exeFolder + QStringLiteral("/../share/reelix"));
    if (looksLikeResources(installed)) {
        return installed;
    }
    // Running from the build tree (build/bin or build/tests): the source tree sits beside the build folder.
    const QString sourceTree = QDir::cleanPath(exeFolder + QStringLiteral("/../../resources"));
    if (looksLikeResources(sourceTree)) {
        return sourceTree;
    }
    logError(category, QStringLiteral("no resource folder found (set REELIX_RESOURCES)"));
    return installed;
}

Bundle::Bundle(QString resourcePath) : resourcePath_(std::move(resourcePath)) {}

Result<QString> Bundle::pathForResource(const QString& relativePath) const
{
    return joinRelativePath(resourcePath_, relativePath);
}

void Bundle::loadInfo() const
{
    std::call_once(infoOnce_, [this] {
        auto info = readPropertyListFile(resourcePath_ + QStringLiteral("/Info.plist"));
        if (info && info->metaType().id() == QMetaType::QVariantMap) {
            info_ = info->toMap();
        } else {
            logError(category, info ? QStringLiteral("Info.plist holds no dictionary") : info.error().message);
        }
    });
}

QVariant Bundle::infoValue(const QString& key) const
{
    loadInfo();
    return info_.value(key);
}

QString Bundle::identifier() const
{
    return infoValue(QStringLiteral("CFBundleIdentifier")).toString();
}

QString Bundle::displayName() const
{
    const QString display = infoValue(QStringLiteral("CFBundleDisplayName")).toString();
    return display.isEmpty() ? infoValue(QStringLiteral("CFBundleName")).toString() : display;
}

QString Bundle::shortVersion() const
{
    return infoValue(QStringLiteral("CFBundleShortVersionString")).toString();
}

QString Bundle::buildVersion() const
{
    return infoValue(QStringLiteral("CFBundleVersion")).toString();
}

Result<QString> Bundle::channel() const
{
    std::call_once(channelOnce_, [this] {
        auto bytes = readFile(resourcePath_ + QStringLiteral("/Channel"));
        if (!bytes) {
            channel_ = storageError(StorageError::NotFound,
                                    QStringLiteral("the resource file \"Channel\" is missing: the package is broken"));
        } else {
            channel_ = QString::fromUtf8(*bytes).trimmed();
        }
    });
    return *channel_;
}

void Bundle::loadStrings() const
{
    std::call_once(stringsOnce_, [this] {
        const QDir folder(resourcePath_ + QLatin1Char('/') + QLatin1String(stringTable));
        const auto files = folder.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
        if (files.isEmpty()) {
            logError(category, QStringLiteral("the string table %1 is missing").arg(QLatin1String(stringTable)));
        }
        for (const QString& name : files) {
            auto bytes = readFile(folder.filePath(name));
            auto table = bytes ? parseJson(*bytes) : Result<QVariant>(bytes.error());
            if (!table || table->metaType().id() != QMetaType::QVariantMap) {
                logError(category, QStringLiteral("the string table file %1 cannot be read").arg(name));
                continue;
            }
            const QVariantMap entries = table->toMap();
            for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
                if (strings_.contains(it.key())) {
                    logError(category, QStringLiteral("the string key \"%1\" is given twice").arg(it.key()));
                }
                strings_.insert(it.key(), it.value());
            }
        }
    });
}

QString Bundle::localizedString(const QString& key) const
{
    loadStrings();
    const auto found = strings_.constFind(key);
    if (found != strings_.cend()) {
        return found->toString();
    }
    if (strictStrings()) {
        ++missingStrings;
        logError(category, QStringLiteral("the string table has no text for \"%1\"").arg(key));
    }
    return {};
}

void Bundle::setStrictStrings(bool strict)
{
    strictStrings() = strict;
}

int Bundle::missingStringCount()
{
    return missingStrings;
}

void Bundle::resetMissingStringCount()
{
    missingStrings = 0;
}

} // namespace platform
