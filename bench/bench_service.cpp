#include "bench_service.h"

#include "memory_peer.h"

#include "core/account/jx_account_manage.h"
#include "core/data/db_handler.h"
#include "core/service/http_facade.h"
#include "core/service/service_identity.h"

#include "devservice/cloud/cloud.h"
#include "devservice/core/service.h"
#include "devservice/endpoints.h"

#include "platform/net/http_client.h"
#include "platform/net/reachability.h"
#include "platform/storage/deployment.h"

namespace bench {

BenchService::BenchService(const QString& folder, const std::string& uid, MemoryPeer* peer)
{
    devservice::Options options;
    options.dataDir = folder.toStdString();
    service_ = std::make_unique<devservice::Service>(options);
    devservice::installEndpoints(*service_);
    if (const std::string failed = service_->start(); !failed.empty()) {
        failure_ = QStringLiteral("the local service did not start: %1").arg(QString::fromStdString(failed));
        return;
    }
    // Hosts named by an override keep their address when the rest are pointed at the service.
    if (peer && !peer->takeCloudHosts(folder + QStringLiteral("-peer-hosts.json"))) {
        failure_ = QStringLiteral("the cloud hosts were not pointed at the peer");
        return;
    }
    if (!platform::Deployment::shared().setServiceBase(QString::fromStdString(service_->baseUrl()))) {
        failure_ = QStringLiteral("the service hosts were not pointed at the local service");
        return;
    }
    platform::HttpClient::shared().setExtraCaFile(QString::fromStdString(service_->certificateFile().string()));
    // The account manager installs its own identity; the measured user replaces it.
    (void)JXAccountManage::sharedJXAccountManage();
    token_ = devservice::cloud::issueToken(*service_, uid, uid);
    if (peer) {
        peer->acceptLogin(token_);
    }
    userId_ = QString::fromStdString(uid + "-id");
    auto& identity = ServiceIdentity::shared();
    identity.userId = [id = userId_] { return id; };
    identity.userName = [uid] { return std::optional<QString>(QString::fromStdString(uid)); };
    identity.isLogin = [] { return true; };
    identity.deviceId = [] { return std::optional<QString>(QStringLiteral("DEV-BENCH")); };
    HTTPFacade::sharedHttpFacade().setUserDOvez(QString::fromStdString(token_));
    DBHandler::setUserId(*userId_);
    platform::Reachability::shared().setOverride(platform::NetworkStatus::ViaWiFi);
}

BenchService::~BenchService()
{
    if (service_) {
        devservice::cloud::waitForRenders(*service_);
        service_->stop();
    }
}

std::string BenchService::baseUrl() const
{
    return service_->baseUrl();
}

} // namespace bench
