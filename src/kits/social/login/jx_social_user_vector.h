#pragma once
/// The token records of the platforms the user authorised: one per auth platform, kept in memory and in the
/// keychain, so that authorisations survive restarts and no secret lies in the plain defaults.

#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <map>
#include <memory>

namespace social {

/// One platform's token record of the open API.
class JXSocialUserInfo {
public:
    /// From an open-API reply or the authorization page; "expires_in" is seconds from now.
    void storeTokenInfo(const QVariantMap& info);
    /// From the stored form, whose "expires_in" is already a date.
    void replyUserInfo(const QVariantMap& stored);
    QVariantMap prepareDictionaryParams() const;
    /// Token, expiry, session key and secret all set, and the expiry still ahead.
    bool isTokenInfoValid() const;
    void clearUserInfo();
    /// A copy with "session_key" and "sig" when the session is known.
    QVariantMap addAuthorizeApiParam(const QVariantMap& params) const;

    QString access_token;
    QDateTime expires_in;
    QString session_key;
    QString session_secret;
    QString userName;
    QString userId;
    QString mediaId;
};

class JXSocialUserVector {
public:
    /// The store of the current registry, read on first use for every registered auth platform.
    static JXSocialUserVector& defaultUserVector();
    static void destroyUserVector();

    JXSocialUserVector();

    /// Null for a platform that has no record.
    JXSocialUserInfo* getUserInfoWithPlatformType(const QString& platform);
    /// The platform's record is complete and unexpired; a platform without a record has none.
    bool hasValidToken(const QString& platform);
    /// Stores the record for the platform and keeps it in place of the old one.
    void updateUserInfo(const JXSocialUserInfo& info, const QString& platform);
    /// Empties the record (it stays) and removes what was stored.
    void clearUserInfoWithPlatformType(const QString& platform);

    /// "share_sdk_" followed by the platform key.
    static QString storageKey(const QString& platform);

private:
    std::map<QString, std::unique_ptr<JXSocialUserInfo>> userList_;
};

} // namespace social
