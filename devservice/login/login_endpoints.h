#pragma once
/// The passport service of the local service: its login page (a new name makes an account, a wrong password is
/// refused), the three other account kinds, sessions, silent re-login, user info and portraits.
///
/// Wire, on the "passport" host:
///   GET  /passport/login                 the login page; its result goes to toka://login?uid=…&dovez=…
///   POST /passport/login                 name, password
///   GET|POST /passport/oauth?type=N      sign-on of another account kind (1 RenRen, 2 Sina Weibo, 15 QQ)
///   POST /passport/api/userinfo          dovez → {"errno":0, uid, uname, displayname} or errno 400021
///   POST /passport/api/relogin           uid, stoken → {"errno":0, "data":{uid, dovez, ptoken, stoken}}
///   POST /passport/api/portrait          dovez → {"errno":0, "portrait": id}
///   POST /passport/api/portrait/upload   multipart dovez, file → {"errno":0, "portrait": id}
///   GET  /sys/portrait/item/<id>.jpg     the portrait bytes

#include <optional>
#include <string>

namespace devservice {

class Service;
class Store;

void addLoginEndpoints(Service& service);

/// The uid whose live session the token is; none for an unknown or expired token. The cloud side asks this.
std::optional<std::string> loginUidForToken(Store& store, const std::string& token);
/// The login name of a uid.
std::optional<std::string> loginNameForUid(Store& store, const std::string& uid);

// Test hooks.
/// Makes the token fail from now on, as an expired session does.
void expireLoginToken(Store& store, const std::string& token);
/// While on, every re-login is refused with errno 400022.
void setReloginRefused(Store& store, bool refused);
/// Sessions issued so far, oldest first.
int loginSessionCount(Store& store);

} // namespace devservice
