#pragma once
/// The app's small settings between launches: app-wide keys and per-user keys in the user defaults, and
/// the per-user settings file in the user's folder. Every getter reads the store again.

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

class ZQSettings {
public:
    static constexpr const char* UserSettingFileName = "vaultikplay.plist";

    static std::optional<QString> userIdStringRepresentation();
    static QVariant currentUserConfigWithKey(const QString& key);
    static void setCurrentUserConfigWithKey(const QString& key, const QVariant& value, bool synchronize);
    static void replaceUserNameWithUserId(const QString& key);
    static QString fetchUserSettingFilePath();
    static std::optional<QVariantMap> fetchUserSettingDictionary();
    static void saveUserSettingDictionary(const QVariantMap& dictionary);
    static void setPushBusinessSwitchWithKey(const QString& key, unsigned business);
    static void deletePushBusinessSwitchWithKey(const QString& key, unsigned business);
    static bool isSetPushBusinessSwitchWithKey(const QString& key, unsigned business);

    // App-wide keys.
    static bool isDeviceActived();
    static void setDeviceActived(bool actived);
    static bool isCurrentVersionOld();
    static void setCurrentVersionIsOld(bool old);
    static bool isFirstLoad();
    static void setFirstLoad(bool first);
    static bool isUpdated();
    static void setUpdated(bool updated);
    static QVariant theLastLogin();
    static void setTheLastLogin(const QVariant& value);
    static bool isAutoUpdate();
    static void setAutoUpdate(bool autoUpdate);
    static bool wifiUpload();
    static void setWifiUpload(bool wifiOnly);
    static int videoAutoPlayModel();
    static void setVideoAutoPlayModel(int model);
    static std::optional<QString> currentSystemVersion();
    static void setCurrentSystemVersion(const QString& version);
    static std::optional<QString> previousSystemVersion();
    static void setPreviousSystemVersion(const QString& version);
    static bool isFirstInstallation();
    static void setFirstInstallation(bool first);
    static bool isFirstUpdateOpen();
    static void setFirstUpdateOpen(bool first);
    static std::optional<QDateTime> lastOpenTimestamp();
    static void setLastOpenTimestamp(const QDateTime& date);
    static int openTimeCount();
    static void setOpenTimesCount(int count);
    static std::optional<QVariantMap> globalConfigDicForApplication();
    static void setConfigDicForApplication(const std::optional<QVariantMap>& config);
    static std::optional<QVariantMap> globalConfigDicForActivity();
    static void setConfigDicForActivity(const std::optional<QVariantMap>& config);
    static QVariant themeVersion();
    static void setThemeVersion(const QVariant& version);
    static QVariant musicVersion();
    static void setMusicVersion(const QVariant& version);
    static QVariant tagsVersion();
    static void setTagsVersion(const QVariant& version);
    static QVariant tags();
    static void setTags(const QVariant& tags);
    static bool isMainPageReleaseGuideShowed();
    static void setMainPageReleaseGuideShowed(bool showed);
    static bool isImagePickerGuideShowed();
    static void setImagePickerGuideShowed(bool showed);
    static bool isTallyoYindaoClickLoginLoged();
    static void setTallyoYindaoClickLoginLoged(bool loged);
    static bool isTallyoPersonalPageClickLoginLoged();
    static void setTallyoPersonalPageClickLoginLoged(bool loged);
    static bool isTallyoCloudClickLoginLoged();
    static void setTallyoCloudClickLoginLoged(bool loged);
    static bool isTallyoVideoDoneClickLoged();
    static void setTallyVideoDoneClickLoged(bool loged);
    static bool isTallyoVideoNextStepClickLoged();
    static void setTallyoVideoNextStepClickLoged(bool loged);
    static bool isTallyoVideoCreateClickLoged();
    static void setTallyoVideoCreateClickLoged(bool loged);
    static bool isTallyoUnloginLoged();
    static void setTallyoUnloginLoged(bool loged);

    // Per-user keys.
    static bool videoNotifyClosed();
    static void setVideoNotifyClose(bool closed);
    static std::optional<QString> currentUserUK();
    static void setCurrentUserUK(const std::optional<QString>& uk);
    static bool currentUserNickNameLimit();
    static void setCurrentUserNickNameLimit(bool limited);
    static std::optional<QString> currentAvatarUrl();
    static void setCurrentAvatarUrl(const std::optional<QString>& url);
    static std::optional<QString> currentUserNickName();
    static void setCurrentNickName(const std::optional<QString>& nickName);
    static std::optional<QString> currentReelixName();
    static void setCurrentReelixName(const std::optional<QString>& name);
    static QString pushChannelID();
    static void setPushChannelID(const std::optional<QString>& channel);
    static QString pushBindUid();
    static void setPushBindUid(const std::optional<QString>& uid);
    static bool notificationSwitchStatus();
    static void setNotificationSwitch(bool on);
    static bool isNotificationSwitchConfigured();
    static void setPushTag(const QString& tag);
    static void deletePushTag(const QString& tag);
    static bool isSetPushTag(const QString& tag);
    static void setPushBusinessSwitchOn(unsigned business);
    static void deletePushBusinessSwitchOn(unsigned business);
    static bool isPushBusinessSwitchOn(unsigned business);
    static void setPushBusinessSwitchOff(unsigned business);
    static void deletePushBusinessSwitchOff(unsigned business);
    static bool isPushBusinessSwitchOff(unsigned business);
    static bool isPersonalPageReleaseGuideShowed();
    static void setPersonalPageReleaseGuideShowed(bool showed);
    static bool isShareGuideShowed();
    static void setShareGuideShowed(bool showed);
    static bool isReceiveSpaceTaskCompleted();
    static void setReceiveSpaceTaskCompeleted(bool completed);
    static int fileListSortType();
    static void setFileListSortType(int type);

    // Per-user file keys.
    static int imageDataApplyStatus();
    static void setImageDataApplyStatus(int status);
    static bool isImageDiffStatusFinish();
    static void setImageDiffStatusFinish(bool finished);
    static bool isImageFaceDataFinished();
    static void setImageFaceDataFinished(bool finished);
    static std::optional<QString> imageDiffCursor();
    static void setImageDiffCursor(const std::optional<QString>& cursor);
    static bool imageDiffComplete();
    static void setImageDiffComplete(bool complete);
    static std::optional<QDateTime> imageDiffReportDate();
    static void setImageDiffReportDate(const QDateTime& date);

    // The share SDK's app keys (deployment values).
    static QString korvoSocialShareApiKey();
    static QString weixinShareApiKey();
    static QString sinaShareApiKey();
    static QString tencentShareApiKey();
};
