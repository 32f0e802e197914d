#pragma once
/// The base of the app's shared managers, and the account notifications that managers here observe; the
/// account manager above posts them.

inline constexpr const char* ZQUserLoginInNotification = "ZQUserLoginInNotification";
inline constexpr const char* ZQUserLoginOutNotification = "ZQUserLoginOutNotification";

class BaseManage {
public:
    virtual ~BaseManage() = default;
    /// Registers the manager's observers; the app calls it once per process at launch.
    virtual void addNotification() {}
};
