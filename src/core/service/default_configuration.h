#pragma once
/// The one source of every address the app talks to: the five service bases, the URLs built from them,
/// the storage app id, the cookie names and the login SDK's values.

#include <QString>

#include <optional>

class DefaultConfiguration {
public:
    static constexpr const char* OverrideFileName = "zqdebugset";

    /// The instance of the current registry, made on first use from the deployment values and the
    /// override file in Documents.
    static DefaultConfiguration& sharedDefaultConfiguration();

    DefaultConfiguration();

    // Base URLs.
    QString vltDomain;
    QString vaultikDomain;
    QString qbsDomain;
    QString downQbsDomain;
    QString uploadQbsDomain;

    // Login SDK values, storage app id.
    QString passportTpl;
    QString passportAppId;
    QString passportKey;
    QString passportAppName;
    QString qbsAppId;

    // Stored URLs, built once at creation.
    QString bindUrl;
    QString spaceUrl;
    QString versionUrl;
    QString filemetasUrl;
    QString analyticsUrl;
    QString deviceReportUrl;
    QString dailyActiveReportUrl;
    QString userUKInfoUrl;
    QString userSpaceReceiveUrl;
    QString fileCreateUrl;
    QString filePreCreateUrl;
    QString getThumbNail;
    QString qbsFileUrl;
    QString qbsDownFileUrl;
    QString qbsUploadFileUrl;
    QString getUserInfoUrl;
    QString confSetUrl;
    QString confGetUrl;
    QString confGlobalUrl;
    QString confAdvertisesUrl;
    QString channelSwitchUrl;
    QString accountSwitchSetUrl;
    QString accountSwitchGetUrl;
    QString imageDiffUrl;
    QString imageDiffStatusUrl;
    QString imageDiffReportUrl;
    QString imageDataApplyUrl;
    QString logAnalyticsUrl;
    QString taskCreateUrl;

    // Computed from the bases on every read.
    QString reelixDomain() const { return vltDomain + "/reelix"; }
    QString reelixInfo() const { return reelixDomain() + "/info"; }
    QString reelixDelete() const { return reelixDomain() + "/delete"; }
    QString reelixLikeAdd() const { return reelixDomain() + "/like/add"; }
    QString reelixLikeDelete() const { return reelixDomain() + "/like/del"; }
    QString reelixCount() const { return reelixDomain() + "/count"; }
    QString reelixAccuse() const { return reelixDomain() + "/accuse"; }
    QString reelixList() const { return reelixDomain() + "/list"; }
    QString reelixMultiInfoUrl() const { return reelixDomain() + "/multiinfo"; }
    QString reelixDynamiclist() const { return reelixDomain() + "/dynamiclist"; }
    QString reelixHotlist() const { return reelixDomain() + "/hotlist"; }
    QString reelixPublish() const { return reelixDomain() + "/publish"; }
    QString reelixNicknameQueryUrl() const { return reelixDomain() + "/nickname/query"; }
    QString reelixModifyNickUrl() const { return reelixDomain() + "/nickname/update"; }
    QString videoCreateUrl() const { return vltDomain + "/reelix/create"; }
    QString shareDownloadUrl() const { return vaultikDomain + "/sharedownload"; }
    QString hotResourceUrl() const { return vaultikDomain + "/resource/hotlist"; }
    QString streamingMediaUrl() const;
    QString streamingPhoneMediaUrl() const { return streamingMediaUrl(); }
    QString streamingPhone5MediaUrl() const { return streamingMediaUrl(); }

    static QString vaultikCookieKey() { return QStringLiteral("Set-Cookie"); }
    static QString vaultikCookieVltName() { return QStringLiteral("VLTPSC"); }
    static QString vaultikCookieVltStorageKey() { return QStringLiteral("kUserVaultikCookieValue"); }
    static QString pushDeviceType() { return QStringLiteral("4"); }
    /// The facade's current login token.
    std::optional<QString> userDovez() const;

    /// The host (and port) that the storage requests name in "Host": the default storage base's.
    QString storageHostHeader() const { return storageHost_; }
    /// The scheme of the default upload base, which block uploads to an upload server keep.
    QString uploadScheme() const { return uploadScheme_; }
    /// The service signing key and the link key (deployment values).
    QString signingKey() const { return signingKey_; }
    QString linkKey() const { return linkKey_; }

    QString vaultikUrlWithPath(const QString& path) const { return vaultikDomain + path; }
    QString vltUrlWithPath(const QString& path) const { return vltDomain + path; }
    QString qbsUrlWithPath(const QString& path) const { return qbsDomain + path; }
    QString uploadQbsUrlWithPath(const QString& path) const { return uploadQbsDomain + path; }
    QString downQbsUrlWithPath(const QString& path) const { return downQbsDomain + path; }
    QString reelixUrlWithPath(const QString& path) const { return reelixDomain() + path; }

    static QString dataFilePath();
    static bool checkConfigurationFileExist();
    void writeDefaultConfiguration();
    void readDefaultConfiguration();

private:
    void buildStoredUrls();

    QString storageHost_;
    QString uploadScheme_;
    QString signingKey_;
    QString linkKey_;
};
