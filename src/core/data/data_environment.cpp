#include "core/data/data_environment.h"

#include "core/data/data_values.h"

#include "platform/runtime/clock.h"
#include "platform/runtime/registry.h"

#include <QDir>
#include <QHash>
#include <QStandardPaths>

namespace {

// The cloud folder names behind the path-kind keys, as the string table gives them.
const QHash<QString, QString>& defaultTexts()
{
    static const QHash<QString, QString> texts{
        {QStringLiteral("AutoBackup_xFromIphone"), QStringLiteral("/来自：手机")},
        {QStringLiteral("AutoBackup_xFromIpad"), QStringLiteral("/来自：平板")},
        {QStringLiteral("Folder_From_PC"), QStringLiteral("/来自：PC")},
        {QStringLiteral("Folder_From_WEB"), QStringLiteral("/来自：网页")},
        {QStringLiteral("My_Documents_Path"), QStringLiteral("/我的文档")},
        {QStringLiteral("My_Photo_Path"), QStringLiteral("/我的照片")},
        {QStringLiteral("My_Music_Path"), QStringLiteral("/我的音乐")},
        {QStringLiteral("My_Video_Path"), QStringLiteral("/我的视频")},
    };
    return texts;
}

} // namespace

Date dateNow()
{
    return dateFromSeconds(platform::secondsSince1970());
}

DataEnvironment& DataEnvironment::current()
{
    return platform::shared<DataEnvironment>();
}

QString DataEnvironment::documentsFolder() const
{
    std::lock_guard lock(mutex_);
    if (!documents_.isEmpty()) {
        return documents_;
    }
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/reelix/Documents");
}

void DataEnvironment::setDocumentsFolder(const QString& folder)
{
    std::lock_guard lock(mutex_);
    documents_ = QDir::cleanPath(folder);
}

QString DataEnvironment::temporaryFolder() const
{
    std::lock_guard lock(mutex_);
    return temporary_.isEmpty() ? QDir::tempPath() : temporary_;
}

void DataEnvironment::setTemporaryFolder(const QString& folder)
{
    std::lock_guard lock(mutex_);
    temporary_ = QDir::cleanPath(folder);
}

QString DataEnvironment::localizedText(const QString& key) const
{
    std::lock_guard lock(mutex_);
    if (lookup_) {
        return lookup_(key);
    }
    return defaultTexts().value(key);
}

void DataEnvironment::setTextLookup(TextLookup lookup)
{
    std::lock_guard lock(mutex_);
    lookup_ = std::move(lookup);
}

bool DataEnvironment::isTablet() const
{
    std::lock_guard lock(mutex_);
    return tablet_;
}

void DataEnvironment::setTablet(bool tablet)
{
    std::lock_guard lock(mutex_);
    tablet_ = tablet;
}
