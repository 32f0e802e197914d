#pragma once
/// One run of the app for the statistics tests: a registry over a kept data folder, pointed at the local service.

#include "platform/net/reachability.h"
#include "platform/runtime/registry.h"
#include "platform/storage/deployment.h"
#include "platform/storage/sandbox.h"

#include <QUrl>

#include <memory>

namespace testsupport {

class StatisticsWorld {
public:
    StatisticsWorld(std::shared_ptr<platform::Sandbox> sandbox, const QString& serviceBase)
    {
        qputenv("REELIX_KEYCHAIN", "file");
        platform::Sandbox::setCurrent(std::move(sandbox));
        (void)platform::Deployment::shared().setServiceBase(QUrl(serviceBase));
        platform::Reachability::shared().setOverride(platform::NetworkStatus::ViaWiFi);
    }

private:
    platform::Registry registry_;
};

} // namespace testsupport
