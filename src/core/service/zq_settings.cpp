#include "core/service/zq_settings.h"

#include "core/service/service_identity.h"
#include "core/util/app_folders.h"

#include "platform/runtime/log.h"
#include "platform/storage/atomic_file.h"
#include "platform/storage/deployment.h"
#include "platform/storage/property_list.h"
#include "platform/storage/sandbox.h"
#include "platform/storage/user_defaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <mutex>

namespace {

constexpr int DefaultSortType = 2;
constexpr int DefaultAutoPlayModel = 1;

platform::UserDefaults& defaults()
{
    return platform::UserDefaults::standard();
}

/// The per-user file is rewritten whole by the photo sync and by service callbacks; one lock keeps
/// either from losing the other's entry.
std::recursive_mutex& userFileMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

/// The per-user file as this process last read or wrote it: while the file keeps that version it holds these
/// entries and need not be read again. Under userFileMutex().
struct KnownUserFile {
    QString path;
    platform::FileVersion version;
    QVariantMap dictionary;
};

std::optional<KnownUserFile>& knownUserFile()
{
    static std::optional<KnownUserFile> known;
    return known;
}

bool readBool(const QVariant& value, bool fallback = false)
{
    if (!value.isValid() || value.isNull()) {
        return fallback;
    }
    return value.toBool();
}

bool isNumber(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

std::optional<QString> readText(const QVariant& value)
{
    if (value.typeId() != QMetaType::QString) {
        return std::nullopt;
    }
    return value.toString();
}

bool appBool(const char* key, bool fallback = false)
{
    return readBool(defaults().value(QString::fromLatin1(key)), fallback);
}

void setApp(const char* key, const QVariant& value, bool flush)
{
    (void)defaults().setValue(QString::fromLatin1(key), value);
    if (flush) {
        (void)defaults().synchronize();
    }
}

/// Guides store true as a number and forget false.
void setMark(const char* key, bool on)
{
    setApp(key, on ? QVariant(1) : QVariant(), true);
}

bool userBool(const char* key)
{
    return readBool(ZQSettings::currentUserConfigWithKey(QString::fromLatin1(key)));
}

void setUser(const char* key, const QVariant& value, bool flush)
{
    ZQSettings::setCurrentUserConfigWithKey(QString::fromLatin1(key), value, flush);
}

QVariant optionalText(const std::optional<QString>& text)
{
    return text ? QVariant(*text) : QVariant();
}

QVariant fileEntry(const char* key)
{
    const auto dictionary = ZQSettings::fetchUserSettingDictionary();
    return dictionary ? dictionary->value(QString::fromLatin1(key)) : QVariant();
}

void setFileEntry(const char* key, const QVariant& value)
{
    std::lock_guard lock(userFileMutex());
    const std::optional<QVariantMap> stored = ZQSettings::fetchUserSettingDictionary();
    const QString name = QString::fromLatin1(key);
    if (stored && (value.isValid() ? stored->value(name) == value : !stored->contains(name))) {
        return; // the file holds it already: no rewrite, and no wait for the disk
    }
    QVariantMap dictionary = stored.value_or(QVariantMap{});
    if (value.isValid()) {
        dictionary.insert(name, value);
    } else {
        dictionary.remove(name);
    }
    ZQSettings::saveUserSettingDictionary(dictionary);
}

std::optional<QDateTime> readDate(const QVariant& value)
{
    if (value.typeId() != QMetaType::QDateTime) {
        return std::nullopt;
    }
    return value.toDateTime();
}

/// A folder name that a user's name may give: one plain component that no app folder or user id has.
bool isSafeUserFolderName(const QString& name)
{
    static const QSet<QString> appFolders{QStringLiteral("Cache"),   QStringLiteral("AvatarCache"),
                                          QStringLiteral("storage"), QStringLiteral("public"),
                                          QStringLiteral("Inbox"),   QStringLiteral("tmp")};
    static const QRegularExpression userId(QStringLiteral("^[0-9A-Fa-f]{32}$"));
    if (!platform::joinName(QStringLiteral("/"), name) || name.startsWith('.')) {
        return false;
    }
    return !appFolders.contains(name) && !userId.match(name).hasMatch();
}

QVariantList listOf(const QVariant& value)
{
    return value.typeId() == QMetaType::QVariantList ? value.toList() : QVariantList{};
}

bool listContainsBusiness(const QVariantList& list, unsigned business)
{
    for (const QVariant& entry : list) {
        if (isNumber(entry) && entry.toULongLong() == business) {
            return true;
        }
    }
    return false;
}

} // namespace

std::optional<QString> ZQSettings::userIdStringRepresentation()
{
    return ServiceIdentity::shared().currentUserId();
}

QVariant ZQSettings::currentUserConfigWithKey(const QString& key)
{
    if (key.isEmpty()) {
        return {};
    }
    const QVariant stored = defaults().value(key);
    if (stored.typeId() != QMetaType::QVariantMap) {
        return {};
    }
    const auto user = userIdStringRepresentation();
    if (!user) {
        return {};
    }
    return stored.toMap().value(*user);
}

void ZQSettings::setCurrentUserConfigWithKey(const QString& key, const QVariant& value, bool synchronize)
{
    if (key.isEmpty()) {
        return;
    }
    QVariantMap copy = defaults().value(key).toMap();
    const auto user = userIdStringRepresentation();
    if (!user) {
        return;
    }
    if (value.isValid()) {
        copy.insert(*user, value);
    } else {
        copy.remove(*user);
    }
    (void)defaults().setValue(key, copy);
    if (synchronize) {
        (void)defaults().synchronize();
    }
}

void ZQSettings::replaceUserNameWithUserId(const QString& key)
{
    QVariantMap copy = defaults().value(key).toMap();
    copy.remove(QString(""));
    bool moved = false;
    const auto user = userIdStringRepresentation();
    const auto name = ServiceIdentity::shared().currentUserName();
    if (!copy.isEmpty() && user && !copy.contains(*user) && name && copy.contains(*name)) {
        copy.insert(*user, copy.take(*name));
        moved = true;
    }
    if (copy.isEmpty()) {
        (void)defaults().remove(key);
    } else if (moved) {
        (void)defaults().setValue(key, copy);
    }
}

QString ZQSettings::fetchUserSettingFilePath()
{
    std::lock_guard lock(userFileMutex());
    const QDir documents(documentsFolder());
    const auto user = userIdStringRepresentation();
    const auto name = ServiceIdentity::shared().currentUserName();
    QString folder = documents.path();
    if (user && QFileInfo(documents.filePath(*user)).isDir()) {
        folder = documents.filePath(*user);
    } else if (name && isSafeUserFolderName(*name) && QFileInfo(documents.filePath(*name)).isDir()) {
        folder = documents.filePath(*name);
    } else if (user) {
        folder = documents.filePath(*user);
        QDir().mkpath(folder);
    }
    const QString path = QDir(folder).filePath(QString::fromLatin1(UserSettingFileName));
    if (!QFileInfo::exists(path)) {
        QFile file(path);
        (void)file.open(QIODevice::WriteOnly);
    }
    return path;
}

std::optional<QVariantMap> ZQSettings::fetchUserSettingDictionary()
{
    std::lock_guard lock(userFileMutex());
    const QString path = fetchUserSettingFilePath();
    std::optional<KnownUserFile>& known = knownUserFile();
    // Taken before the read: a file that changes meanwhile has another version by the next call.
    const std::optional<platform::FileVersion> version = platform::fileVersion(path);
    if (known && version && known->path == path && known->version == *version) {
        return known->dictionary;
    }
    known.reset();
    auto read = platform::readPropertyListFile(path);
    if (!read || read.value().typeId() != QMetaType::QVariantMap) {
        return std::nullopt;
    }
    QVariantMap dictionary = read.value().toMap();
    if (version) {
        known = KnownUserFile{path, *version, dictionary};
    }
    return dictionary;
}

void ZQSettings::saveUserSettingDictionary(const QVariantMap& dictionary)
{
    std::lock_guard lock(userFileMutex());
    const QString path = fetchUserSettingFilePath();
    std::optional<KnownUserFile>& known = knownUserFile();
    known.reset();
    // Like the user database, the file does not wait for the disk to keep its new name: a crash of the machine may
    // leave the previous file, whole. The photo sync stores its cursor here after each written page.
    const auto bytes = platform::writePropertyList(dictionary);
    if (!bytes) {
        return;
    }
    if (auto written = platform::writeFileAtomically(path, *bytes, std::nullopt, platform::DiskWait::Bytes); !written) {
        platform::logWarning(
            "service", QStringLiteral("the user's settings could not be stored: %1").arg(written.error().message));
        return;
    }
    // Kept as a read would give it back: the file keeps dates to the second and numbers as 64-bit.
    const auto stored = platform::parsePropertyList(*bytes);
    const auto version = platform::fileVersion(path);
    if (stored && stored.value().typeId() == QMetaType::QVariantMap && version) {
        known = KnownUserFile{path, *version, stored.value().toMap()};
    }
}

void ZQSettings::setPushBusinessSwitchWithKey(const QString& key, unsigned business)
{
    if (!userIdStringRepresentation()) {
        return;
    }
    QVariantList list = listOf(currentUserConfigWithKey(key));
    if (!listContainsBusiness(list, business)) {
        list << QVariant::fromValue<qulonglong>(business);
    }
    setCurrentUserConfigWithKey(key, list, false);
}

void ZQSettings::deletePushBusinessSwitchWithKey(const QString& key, unsigned business)
{
    if (!userIdStringRepresentation()) {
        return;
    }
    QVariantList list = listOf(currentUserConfigWithKey(key));
    QVariantList kept;
    for (const QVariant& entry : list) {
        if (!(isNumber(entry) && entry.toULongLong() == business)) {
            kept << entry;
        }
    }
    setCurrentUserConfigWithKey(key, kept, false);
}

bool ZQSettings::isSetPushBusinessSwitchWithKey(const QString& key, unsigned business)
{
    return listContainsBusiness(listOf(currentUserConfigWithKey(key)), business);
}

bool ZQSettings::isDeviceActived()
{
    return appBool("ZQSettingDeviceActived");
}
void ZQSettings::setDeviceActived(bool actived)
{
    setApp("ZQSettingDeviceActived", actived ? 1 : 0, false);
}
bool ZQSettings::isCurrentVersionOld()
{
    return appBool("ZQSettingCurrentIsOldVersion");
}
void ZQSettings::setCurrentVersionIsOld(bool old)
{
    setApp("ZQSettingCurrentIsOldVersion", old, true);
}
bool ZQSettings::isFirstLoad()
{
    return appBool("ZQSettingFirstLoad", true);
}
void ZQSettings::setFirstLoad(bool first)
{
    setApp("ZQSettingFirstLoad", first, false);
}
bool ZQSettings::isUpdated()
{
    return appBool("ZQSettingUpdated");
}
void ZQSettings::setUpdated(bool updated)
{
    setApp("ZQSettingUpdated", updated, false);
}
QVariant ZQSettings::theLastLogin()
{
    return defaults().value("ZQSettingLastLogin");
}
void ZQSettings::setTheLastLogin(const QVariant& value)
{
    setApp("ZQSettingLastLogin", value, false);
}
bool ZQSettings::isAutoUpdate()
{
    return appBool("ZQSettingAutoUpdate", true);
}
void ZQSettings::setAutoUpdate(bool autoUpdate)
{
    setApp("ZQSettingAutoUpdate", autoUpdate, false);
}
bool ZQSettings::wifiUpload()
{
    return appBool("ZQSettingWifiCreate", true);
}
void ZQSettings::setWifiUpload(bool wifiOnly)
{
    setApp("ZQSettingWifiCreate", wifiOnly, true);
}

int ZQSettings::videoAutoPlayModel()
{
    const QVariant value = defaults().value("ZQSettingVideoPlayNetModel");
    return isNumber(value) ? value.toInt() : DefaultAutoPlayModel;
}

void ZQSettings::setVideoAutoPlayModel(int model)
{
    setApp("ZQSettingVideoPlayNetModel", model, true);
}
std::optional<QString> ZQSettings::currentSystemVersion()
{
    return readText(defaults().value("ZQSettingSystemVersion"));
}
void ZQSettings::setCurrentSystemVersion(const QString& version)
{
    setApp("ZQSettingSystemVersion", version, true);
}

std::optional<QString> ZQSettings::previousSystemVersion()
{
    return readText(defaults().value("ZQSettingSystemPreviousVersion"));
}

void ZQSettings::setPreviousSystemVersion(const QString& version)
{
    setApp("ZQSettingSystemPreviousVersion", version, false);
}

bool ZQSettings::isFirstInstallation()
{
    return appBool("kZQSettingFirstInstallation");
}
void ZQSettings::setFirstInstallation(bool first)
{
    setApp("kZQSettingFirstInstallation", first, false);
}
bool ZQSettings::isFirstUpdateOpen()
{
    return appBool("kZQSettingFirstUpdateOpen");
}
void ZQSettings::setFirstUpdateOpen(bool first)
{
    setApp("kZQSettingFirstUpdateOpen", first, false);
}
std::optional<QDateTime> ZQSettings::lastOpenTimestamp()
{
    return readDate(defaults().value("ZQSettingLastOpenTime"));
}
void ZQSettings::setLastOpenTimestamp(const QDateTime& date)
{
    setApp("ZQSettingLastOpenTime", date, false);
}
int ZQSettings::openTimeCount()
{
    return static_cast<int>(defaults().integerValue("ZQSettingOpenCounts", 0));
}
void ZQSettings::setOpenTimesCount(int count)
{
    setApp("ZQSettingOpenCounts", count, false);
}

std::optional<QVariantMap> ZQSettings::globalConfigDicForApplication()
{
    const QVariant value = defaults().value("ZQSettingApplicationConfigInfo");
    return value.typeId() == QMetaType::QVariantMap ? std::optional(value.toMap()) : std::nullopt;
}

void ZQSettings::setConfigDicForApplication(const std::optional<QVariantMap>& config)
{
    if (config) {
        setApp("ZQSettingApplicationConfigInfo", *config, true);
    }
}

std::optional<QVariantMap> ZQSettings::globalConfigDicForActivity()
{
    const QVariant value = defaults().value("ZQSettingActivityConfigInfo");
    return value.typeId() == QMetaType::QVariantMap ? std::optional(value.toMap()) : std::nullopt;
}

void ZQSettings::setConfigDicForActivity(const std::optional<QVariantMap>& config)
{
    if (config) {
        setApp("ZQSettingActivityConfigInfo", *config, true);
    }
}

QVariant ZQSettings::themeVersion()
{
    return defaults().value("reelix_theme");
}
void ZQSettings::setThemeVersion(const QVariant& version)
{
    setApp("reelix_theme", version, true);
}
QVariant ZQSettings::musicVersion()
{
    return defaults().value("reelix_music");
}
void ZQSettings::setMusicVersion(const QVariant& version)
{
    setApp("reelix_music", version, true);
}
QVariant ZQSettings::tagsVersion()
{
    return defaults().value("reelix_tags_version");
}
void ZQSettings::setTagsVersion(const QVariant& version)
{
    setApp("reelix_tags_version", version, true);
}
QVariant ZQSettings::tags()
{
    return defaults().value("reelix_tags");
}
void ZQSettings::setTags(const QVariant& tags)
{
    setApp("reelix_tags", tags, true);
}
bool ZQSettings::isMainPageReleaseGuideShowed()
{
    return appBool("ZQMainPageReleaseGuideShowed");
}
void ZQSettings::setMainPageReleaseGuideShowed(bool showed)
{
    setMark("ZQMainPageReleaseGuideShowed", showed);
}
bool ZQSettings::isImagePickerGuideShowed()
{
    return appBool("ZQImagePickerGuideShowed");
}
void ZQSettings::setImagePickerGuideShowed(bool showed)
{
    setMark("ZQImagePickerGuideShowed", showed);
}
bool ZQSettings::isTallyoYindaoClickLoginLoged()
{
    return appBool("ZQSettingTallyoYindaoClickLogin");
}
void ZQSettings::setTallyoYindaoClickLoginLoged(bool loged)
{
    setApp("ZQSettingTallyoYindaoClickLogin", loged, false);
}
bool ZQSettings::isTallyoPersonalPageClickLoginLoged()
{
    return appBool("ZQSettingTallyoPersonalPageClickLogin");
}

void ZQSettings::setTallyoPersonalPageClickLoginLoged(bool loged)
{
    setApp("ZQSettingTallyoPersonalPageClickLogin", loged, false);
}

bool ZQSettings::isTallyoCloudClickLoginLoged()
{
    return appBool("ZQSettingTallyoCloudClickLogin");
}
void ZQSettings::setTallyoCloudClickLoginLoged(bool loged)
{
    setApp("ZQSettingTallyoCloudClickLogin", loged, false);
}
bool ZQSettings::isTallyoVideoDoneClickLoged()
{
    return appBool("ZQSettingTallyoVideoDoneClick");
}
void ZQSettings::setTallyVideoDoneClickLoged(bool loged)
{
    setApp("ZQSettingTallyoVideoDoneClick", loged, false);
}
bool ZQSettings::isTallyoVideoNextStepClickLoged()
{
    return appBool("ZQSettingTallyoVideoNextStepClick");
}

void ZQSettings::setTallyoVideoNextStepClickLoged(bool loged)
{
    setApp("ZQSettingTallyoVideoNextStepClick", loged, false);
}

bool ZQSettings::isTallyoVideoCreateClickLoged()
{
    return appBool("ZQSettingTallyoVideoCreateClick");
}
void ZQSettings::setTallyoVideoCreateClickLoged(bool loged)
{
    setApp("ZQSettingTallyoVideoCreateClick", loged, false);
}
bool ZQSettings::isTallyoUnloginLoged()
{
    return appBool("ZQSettingTallyoUnlogin");
}
void ZQSettings::setTallyoUnloginLoged(bool loged)
{
    setApp("ZQSettingTallyoUnlogin", loged, false);
}

bool ZQSettings::videoNotifyClosed()
{
    const QVariant value = currentUserConfigWithKey("ZQSettingVideoNotify");
    return isNumber(value) && value.toBool();
}

void ZQSettings::setVideoNotifyClose(bool closed)
{
    setUser("ZQSettingVideoNotify", closed, false);
}
std::optional<QString> ZQSettings::currentUserUK()
{
    return readText(currentUserConfigWithKey("kZQSettingUserAccountUKInfo"));
}
void ZQSettings::setCurrentUserUK(const std::optional<QString>& uk)
{
    setUser("kZQSettingUserAccountUKInfo", optionalText(uk), true);
}
bool ZQSettings::currentUserNickNameLimit()
{
    return userBool("ZQSettingNickNameLimit");
}
void ZQSettings::setCurrentUserNickNameLimit(bool limited)
{
    setUser("ZQSettingNickNameLimit", limited, true);
}

std::optional<QString> ZQSettings::currentAvatarUrl()
{
    return readText(currentUserConfigWithKey("kZQSettingUserAccountAvatarUrlInfo"));
}

void ZQSettings::setCurrentAvatarUrl(const std::optional<QString>& url)
{
    setUser("kZQSettingUserAccountAvatarUrlInfo", optionalText(url), true);
}

std::optional<QString> ZQSettings::currentUserNickName()
{
    return readText(currentUserConfigWithKey("kZQSettingUserAccountNickNameInfo"));
}

void ZQSettings::setCurrentNickName(const std::optional<QString>& nickName)
{
    setUser("kZQSettingUserAccountNickNameInfo", optionalText(nickName), true);
}

std::optional<QString> ZQSettings::currentReelixName()
{
    return readText(currentUserConfigWithKey("ZQSettingUserReelixNameInfo"));
}

void ZQSettings::setCurrentReelixName(const std::optional<QString>& name)
{
    setUser("ZQSettingUserReelixNameInfo", optionalText(name), true);
}

QString ZQSettings::pushChannelID()
{
    const QVariant value = currentUserConfigWithKey("ZQSettingPushChannel");
    return value.isValid() && !value.isNull() ? value.toString() : QStringLiteral("0");
}

void ZQSettings::setPushChannelID(const std::optional<QString>& channel)
{
    if (channel) {
        setUser("ZQSettingPushChannel", *channel, true);
    }
}

QString ZQSettings::pushBindUid()
{
    const QVariant value = currentUserConfigWithKey("ZQSettingPushBindUid");
    return value.isValid() && !value.isNull() ? value.toString() : QStringLiteral("0");
}

void ZQSettings::setPushBindUid(const std::optional<QString>& uid)
{
    if (uid) {
        setUser("ZQSettingPushBindUid", *uid, true);
    }
}

bool ZQSettings::notificationSwitchStatus()
{
    return readBool(currentUserConfigWithKey("ZQSettingNotificationSwitch"), true);
}

void ZQSettings::setNotificationSwitch(bool on)
{
    setUser("ZQSettingNotificationSwitch", on, true);
}
bool ZQSettings::isNotificationSwitchConfigured()
{
    return currentUserConfigWithKey("ZQSettingNotificationSwitch").isValid();
}

void ZQSettings::setPushTag(const QString& tag)
{
    QVariantList list = listOf(currentUserConfigWithKey("kZQSettingNotificationPushTag"));
    if (!list.contains(tag)) {
        list << tag;
    }
    setUser("kZQSettingNotificationPushTag", list, false);
}

void ZQSettings::deletePushTag(const QString& tag)
{
    const QVariant stored = currentUserConfigWithKey("kZQSettingNotificationPushTag");
    if (stored.typeId() != QMetaType::QVariantList) {
        return;
    }
    QVariantList list = stored.toList();
    list.removeAll(tag);
    setUser("kZQSettingNotificationPushTag", list, false);
}

bool ZQSettings::isSetPushTag(const QString& tag)
{
    return listOf(currentUserConfigWithKey("kZQSettingNotificationPushTag")).contains(tag);
}

void ZQSettings::setPushBusinessSwitchOn(unsigned business)
{
    setPushBusinessSwitchWithKey("kZQSettingPushBusinessSwitchOn", business);
    deletePushBusinessSwitchWithKey("kZQSettingPushBusinessSwitchOff", business);
    (void)defaults().synchronize();
}

void ZQSettings::deletePushBusinessSwitchOn(unsigned business)
{
    deletePushBusinessSwitchWithKey("kZQSettingPushBusinessSwitchOn", business);
}

bool ZQSettings::isPushBusinessSwitchOn(unsigned business)
{
    return isSetPushBusinessSwitchWithKey("kZQSettingPushBusinessSwitchOn", business);
}

void ZQSettings::setPushBusinessSwitchOff(unsigned business)
{
    setPushBusinessSwitchWithKey("kZQSettingPushBusinessSwitchOff", business);
    deletePushBusinessSwitchWithKey("kZQSettingPushBusinessSwitchOn", business);
    (void)defaults().synchronize();
}

void ZQSettings::deletePushBusinessSwitchOff(unsigned business)
{
    deletePushBusinessSwitchWithKey("kZQSettingPushBusinessSwitchOff", business);
}

bool ZQSettings::isPushBusinessSwitchOff(unsigned business)
{
    return isSetPushBusinessSwitchWithKey("kZQSettingPushBusinessSwitchOff", business);
}

bool ZQSettings::isPersonalPageReleaseGuideShowed()
{
    return userBool("ZQPersonalPageReleaseGuideShowed");
}
void ZQSettings::setPersonalPageReleaseGuideShowed(bool showed)
{
    setUser("ZQPersonalPageReleaseGuideShowed", showed, true);
}
bool ZQSettings::isShareGuideShowed()
{
    return userBool("ZQShareGuideShowed");
}
void ZQSettings::setShareGuideShowed(bool showed)
{
    setUser("ZQShareGuideShowed", showed, true);
}
bool ZQSettings::isReceiveSpaceTaskCompleted()
{
    return userBool("ZQSettingRecevieTaskSuccess");
}
void ZQSettings::setReceiveSpaceTaskCompeleted(bool completed)
{
    setUser("ZQSettingRecevieTaskSuccess", completed, true);
}

int ZQSettings::fileListSortType()
{
    const QVariant value = currentUserConfigWithKey("ZQSettingFileListSortType");
    return isNumber(value) ? value.toInt() : DefaultSortType;
}

void ZQSettings::setFileListSortType(int type)
{
    setUser("ZQSettingFileListSortType", type, false);
}

int ZQSettings::imageDataApplyStatus()
{
    const QVariant value = fileEntry("image_diff_data_apply");
    return isNumber(value) ? value.toInt() : 0;
}

void ZQSettings::setImageDataApplyStatus(int status)
{
    setFileEntry("image_diff_data_apply", status);
}
bool ZQSettings::isImageDiffStatusFinish()
{
    return readBool(fileEntry("image_diff_status"));
}
void ZQSettings::setImageDiffStatusFinish(bool finished)
{
    setFileEntry("image_diff_status", finished);
}
bool ZQSettings::isImageFaceDataFinished()
{
    return readBool(fileEntry("image_face_data_complete"));
}
void ZQSettings::setImageFaceDataFinished(bool finished)
{
    setFileEntry("image_face_data_complete", finished);
}
std::optional<QString> ZQSettings::imageDiffCursor()
{
    return readText(fileEntry("image_diff_cursor"));
}
void ZQSettings::setImageDiffCursor(const std::optional<QString>& cursor)
{
    setFileEntry("image_diff_cursor", optionalText(cursor));
}
bool ZQSettings::imageDiffComplete()
{
    return readBool(fileEntry("image_diff_complete"));
}
void ZQSettings::setImageDiffComplete(bool complete)
{
    setFileEntry("image_diff_complete", complete);
}
std::optional<QDateTime> ZQSettings::imageDiffReportDate()
{
    return readDate(fileEntry("image_diff_report_date"));
}
void ZQSettings::setImageDiffReportDate(const QDateTime& date)
{
    setFileEntry("image_diff_report_date", date);
}

QString ZQSettings::korvoSocialShareApiKey()
{
    return platform::Deployment::shared().value("share.apiKey");
}
QString ZQSettings::weixinShareApiKey()
{
    return platform::Deployment::shared().value("share.weixinAppId");
}
QString ZQSettings::sinaShareApiKey()
{
    return platform::Deployment::shared().value("share.sinaAppKey");
}
QString ZQSettings::tencentShareApiKey()
{
    return platform::Deployment::shared().value("share.tencentAppId");
}
