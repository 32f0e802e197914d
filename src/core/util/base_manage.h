#pragma once
/// The base of the app's shared managers: the launch registers each one's observers once, through addNotification.
/// Beside it, the account notifications that managers of every folder observe; the account manager posts them.

inline constexpr const char* ZQUserLoginInNotification = "ZQUserLoginInNotification";
inline constexpr const char* ZQUserLoginOutNotification = "ZQUserLoginOutNotification";

class BaseManage {
public:
    virtual ~BaseManage() = default;
    /// Registers the manager's observers; the base has none.
    virtual void addNotification() {}
};
