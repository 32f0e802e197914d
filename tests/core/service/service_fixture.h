#pragma once
/// The service layer against the local service with its cloud side: a fresh registry and sandbox, the
/// service's hosts as the deployment's, a logged-in user and the callbacks' results collected.

#include "core/network/base_request.h"
#include "core/service/http_facade.h"
#include "core/service/service_identity.h"

#include "devservice/cloud/cloud.h"

#include "platform/runtime/registry.h"
#include "platform/storage/deployment.h"
#include "platform/storage/sandbox.h"
#include "support/sandbox.h"
#include "support/service_fixture.h"
#include "support/wait.h"

#include <QUrl>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

/// What the done callbacks of one or more calls received.
struct Replies {
    std::vector<RequestResult> results;

    std::shared_ptr<HttpCallBack> callBack()
    {
        auto callBack = std::make_shared<HttpCallBack>();
        callBack->setDoneBlock([this](const RequestResult& result, RequestTag) { results.push_back(result); });
        return callBack;
    }
    const RequestResult& last() const { return results.back(); }
    int errorCode() const { return results.back().error() ? results.back().error()->code() : 0; }
};

class ServiceTest : public ::testing::Test {
protected:
    static constexpr const char* DeviceId = "DEV-0001";

    ServiceTest()
    {
        qputenv("REELIX_KEYCHAIN", "file");
        platform::Sandbox::setCurrent(platform::Sandbox::open(folder.file("sandbox")).value());
        (void)platform::Deployment::shared().setServiceBase(QUrl(service.baseUrl()));
        auto& identity = ServiceIdentity::shared();
        identity.deviceId = [] { return QString::fromLatin1(DeviceId); };
        identity.userId = [this] { return userId; };
        identity.userName = [this] { return userName; };
        identity.isLogin = [this] { return userId.has_value(); };
    }

    ~ServiceTest() override { devservice::cloud::waitForRenders(service.service()); }

    /// A user of the cloud, logged in on the facade.
    QString logIn(const std::string& uid = "uid-tester", const std::string& name = "tester")
    {
        const QString token = QString::fromStdString(devservice::cloud::issueToken(service.service(), uid, name));
        HTTPFacade::sharedHttpFacade().setUserDOvez(token);
        userId = QString::fromStdString(uid + "-id");
        userName = QString::fromStdString(name);
        return token;
    }

    /// Waits for the next result of `replies`.
    static bool settle(Replies& replies, std::size_t count = 1)
    {
        return testsupport::waitUntil([&] { return replies.results.size() >= count; });
    }

    testsupport::ServiceFixture service;
    testsupport::TemporaryFolder folder;
    platform::Registry registry;
    std::optional<QString> userId;
    std::optional<QString> userName;
};
