#pragma once
/// The account events, each posted on the main thread with no object (the token-expiry one may carry the
/// transfer that met it).

#include "core/util/base_manage.h"

inline constexpr const char* ZQUserWillLogoutNotification = "ZQUserWillLogoutNotification";
inline constexpr const char* ZQUserKickOutNotification = "ZQUserKickOutNotification";
inline constexpr const char* ZQUserAvatarRefreshNotification = "ZQUserAvatarRefreshNotification";
inline constexpr const char* ZQUserNameRefreshNotification = "ZQUserNameRefreshNotification";
inline constexpr const char* ZQUserDOVEZTokenExpiredNotification = "ZQUserDOVEZTokenExpiredNotification";
