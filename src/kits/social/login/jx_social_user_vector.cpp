#include "kits/social/login/jx_social_user_vector.h"

#include "kits/social/login/jx_social_config.h"
#include "kits/social/login/jx_social_utility.h"

#include "platform/runtime/clock.h"
#include "platform/runtime/log.h"
#include "platform/runtime/registry.h"
#include "platform/storage/json.h"
#include "platform/storage/keychain.h"

#include <QTimeZone>

#include <mutex>

namespace social {

namespace {

constexpr const char* kLogCategory = "social";
constexpr const char* kKeychainAccount = "share_sdk";

struct VectorHolder {
    std::mutex mutex;
    std::unique_ptr<JXSocialUserVector> vector;
};

QDateTime now()
{
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(platform::secondsSince1970() * 1000.0), QTimeZone::utc());
}

platform::KeychainItem itemOf(const QString& platform)
{
    return {JXSocialUserVector::storageKey(platform), QString::fromLatin1(kKeychainAccount), {}};
}

QVariantMap readStored(const QString& platform)
{
    auto stored = platform::Keychain::shared().password(itemOf(platform));
    if (!stored.ok()) {
        platform::logError(kLogCategory, QStringLiteral("token store unreadable: %1").arg(stored.error().message));
        return {};
    }
    if (!stored.value()) {
        return {};
    }
    auto parsed = platform::parseTypedJson(**stored);
    return parsed.ok() ? parsed.value().toMap() : QVariantMap();
}

void putIfSet(QVariantMap& map, const char* key, const QString& value)
{
    if (!value.isNull()) {
        map.insert(QString::fromLatin1(key), value);
    }
}

} // namespace

void JXSocialUserInfo::storeTokenInfo(const QVariantMap& info)
{
    auto text = [&](const char* key) { return JXSocialUtility::textOf(info.value(QString::fromLatin1(key))); };
    access_token = text("access_token");
    if (auto seconds = JXSocialUtility::integerOf(info.value(QStringLiteral("expires_in")))) {
        expires_in = now().addSecs(*seconds);
    }
    session_key = text("session_key");
    session_secret = text("session_secret");
    userId = text("social_uid");
    userName = text("name");
    mediaId = text("media_uid");
}

void JXSocialUserInfo::replyUserInfo(const QVariantMap& stored)
{
    access_token = stored.value(QStringLiteral("access_token")).toString();
    expires_in = stored.value(QStringLiteral("expires_in")).toDateTime();
    session_key = stored.value(QStringLiteral("session_key")).toString();
    session_secret = stored.value(QStringLiteral("session_secret")).toString();
    userName = stored.value(QStringLiteral("name")).toString();
    userId = stored.value(QStringLiteral("social_uid")).toString();
    mediaId = stored.value(QStringLiteral("media_uid")).toString();
}

QVariantMap JXSocialUserInfo::prepareDictionaryParams() const
{
    QVariantMap map;
    putIfSet(map, "access_token", access_token);
    if (expires_in.isValid()) {
        map.insert(QStringLiteral("expires_in"), expires_in);
    }
    putIfSet(map, "session_key", session_key);
    putIfSet(map, "session_secret", session_secret);
    putIfSet(map, "name", userName);
    putIfSet(map, "social_uid", userId);
    putIfSet(map, "media_uid", mediaId);
    return map;
}

bool JXSocialUserInfo::isTokenInfoValid() const
{
    return !access_token.isEmpty() && expires_in.isValid() && !session_key.isEmpty() && !session_secret.isEmpty() &&
           expires_in > now();
}

void JXSocialUserInfo::clearUserInfo()
{
    *this = JXSocialUserInfo();
}

QVariantMap JXSocialUserInfo::addAuthorizeApiParam(const QVariantMap& params) const
{
    QVariantMap copy = params;
    if (!session_key.isEmpty() && !session_secret.isEmpty()) {
        copy.insert(QStringLiteral("session_key"), session_key);
        copy.insert(QStringLiteral("sig"), JXSocialUtility::generateSig(copy, session_secret));
    }
    return copy;
}

JXSocialUserVector& JXSocialUserVector::defaultUserVector()
{
    auto& holder = platform::shared<VectorHolder>();
    std::lock_guard lock(holder.mutex);
    if (!holder.vector) {
        holder.vector = std::make_unique<JXSocialUserVector>();
    }
    return *holder.vector;
}

void JXSocialUserVector::destroyUserVector()
{
    auto& holder = platform::shared<VectorHolder>();
    std::lock_guard lock(holder.mutex);
    holder.vector.reset();
}

JXSocialUserVector::JXSocialUserVector()
{
    for (const QString& platform : JXSocialConfig::currentConfig().authPlatforms()) {
        auto info = std::make_unique<JXSocialUserInfo>();
        const QVariantMap stored = readStored(platform);
        if (!stored.isEmpty()) {
            info->replyUserInfo(stored);
        }
        userList_[platform] = std::move(info);
    }
}

JXSocialUserInfo* JXSocialUserVector::getUserInfoWithPlatformType(const QString& platform)
{
    auto found = userList_.find(platform);
    return found == userList_.end() ? nullptr : found->second.get();
}

bool JXSocialUserVector::hasValidToken(const QString& platform)
{
    const JXSocialUserInfo* info = getUserInfoWithPlatformType(platform);
    return info && info->isTokenInfoValid();
}

void JXSocialUserVector::updateUserInfo(const JXSocialUserInfo& info, const QString& platform)
{
    auto bytes = platform::writeTypedJson(info.prepareDictionaryParams());
    if (bytes.ok()) {
        auto stored = platform::Keychain::shared().setPassword(itemOf(platform), bytes.value());
        if (!stored.ok()) {
            platform::logError(kLogCategory, QStringLiteral("token not stored: %1").arg(stored.error().message));
        }
    }
    userList_[platform] = std::make_unique<JXSocialUserInfo>(info);
}

void JXSocialUserVector::clearUserInfoWithPlatformType(const QString& platform)
{
    if (auto* info = getUserInfoWithPlatformType(platform)) {
        info->clearUserInfo();
    }
    (void)platform::Keychain::shared().remove(itemOf(platform));
}

QString JXSocialUserVector::storageKey(const QString& platform)
{
    return QStringLiteral("share_sdk_") + platform;
}

} // namespace social
