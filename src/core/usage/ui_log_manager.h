#pragma once
/// Tells the service that this device runs the app (until one report is accepted) and that the logged-in user is
/// active, at launch, on return to the foreground and after each login; the single entry for saving the usage logs
/// at termination.

#include "core/util/base_manage.h"
#include "platform/runtime/connection.h"

#include <vector>

class UILogManager final : public BaseManage {
public:
    /// The client name both reports carry.
    static constexpr const char* ClientName = "reelix_iphone";

    static UILogManager& sharedUILogManager();

    /// Observes launch, foreground and login, then has the usage-log store created.
    void addNotification() override;
    void sendDeviceActivedRequest();
    /// Saves both usage-log stores and returns once their files are written.
    void saveLog();

private:
    void handleEvent();

    std::vector<platform::Connection> observers_;
    std::vector<platform::Connection> callbacks_;
};
