#pragma once
/// The app's read-only resources: where they are, the app's Info facts, the distribution channel and
/// the string table of user-visible texts.

#include "platform/runtime/result.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <mutex>
#include <optional>

namespace platform {

class Bundle {
public:
    /// The resources of this run, in the current registry.
    static Bundle& main();

    /// REELIX_RESOURCES, else <exe>/../share/reelix, else the source tree's resources/ seen from build/bin.
    static QString findResourcePath();

    explicit Bundle(QString resourcePath);

    QString resourcePath() const { return resourcePath_; }
    /// The path of a resource named by a relative path; names that would leave the folder are errors.
    Result<QString> pathForResource(const QString& relativePath) const;

    /// Values of the app's Info property list (Info.plist), e.g. "CFBundleIdentifier"; invalid when absent.
    QVariant infoValue(const QString& key) const;
    QString identifier() const;
    /// "CFBundleDisplayName", else "CFBundleName".
    QString displayName() const;
    QString shortVersion() const;
    QString buildVersion() const;

    /// The text of the "Channel" file, trimmed, read once.
    Result<QString> channel() const;

    /// The Simplified Chinese text for `key`, or "" when the table has none.
    QString localizedString(const QString& key) const;

    /// In strict mode (for tests; also REELIX_STRICT_STRINGS=1) a missing key is logged as an error and counted.
    static void setStrictStrings(bool strict);
    static int missingStringCount();
    static void resetMissingStringCount();

private:
    void loadInfo() const;
    void loadStrings() const;

    QString resourcePath_;
    mutable std::once_flag infoOnce_;
    mutable std::once_flag stringsOnce_;
    mutable std::once_flag channelOnce_;
    mutable QVariantMap info_;
    mutable QVariantMap strings_;
    mutable std::optional<Result<QString>> channel_;
};

} // namespace platform
