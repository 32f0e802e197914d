#pragma once
/// The cloud web cookies, one per login token (keyed by the token's MD5), kept in the keychain as one
/// dictionary under the name the settings used to give it.

#include <QString>
#include <QVariantMap>

#include <optional>

namespace webcookies {

QVariantMap storedCookies();
/// The cookie stored for the token, none without one.
std::optional<QString> cookieForToken(const QString& token);
/// Replaces the token's entry; the others stay.
void storeCookie(const QString& token, const QString& value);

} // namespace webcookies
