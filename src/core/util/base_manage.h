#pragma once
/// The base of the app's shared managers: the launch registers each one's observers once, through addNotification.

class BaseManage {
public:
    virtual ~BaseManage() = default;
    /// Registers the manager's observers; the base has none.
    virtual void addNotification() {}
};
