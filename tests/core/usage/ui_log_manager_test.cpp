#include "core/account/jx_account_manage.h"
#include "core/service/zq_settings.h"
#include "core/usage/ui_log_manager.h"

#include "devservice/core/router.h"
#include "platform/device/application.h"
#include "platform/net/reachability.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/registry.h"
#include "platform/storage/deployment.h"
#include "platform/storage/sandbox.h"
#include "support/sandbox.h"
#include "support/service_fixture.h"
#include "support/wait.h"

#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>

namespace {

class World {
public:
    World(std::shared_ptr<platform::Sandbox> sandbox, testsupport::ServiceFixture& service)
    {
        qputenv("REELIX_KEYCHAIN", "file");
        platform::Sandbox::setCurrent(std::move(sandbox));
        (void)platform::Deployment::shared().setServiceBase(QUrl(service.baseUrl()));
        platform::Reachability::shared().setOverride(platform::NetworkStatus::ViaWiFi);
    }

private:
    platform::Registry registry_;
};

class Reports : public ::testing::Test {
protected:
    Reports()
    {
        sandbox = platform::Sandbox::open(data.path()).value();
        service.router().add(devservice::ServiceGroup::CloudApi, "GET", "/api/report/device",
                             [this](const httplib::Request&, httplib::Response& response) {
                                 response.set_content(accept ? R"({"errno":0})" : R"({"errno":31045})",
                                                      "application/json");
                             });
        launch();
    }
    ~Reports() override { world.reset(); }

    void launch()
    {
        world.reset();
        world = std::make_unique<World>(sandbox, service);
        UILogManager::sharedUILogManager().addNotification();
    }

    void post(const char* name) { platform::NotificationCenter::defaultCenter().post(QString::fromLatin1(name)); }

    testsupport::ServiceFixture service;
    testsupport::TemporaryFolder data;
    std::shared_ptr<platform::Sandbox> sandbox;
    std::unique_ptr<World> world;
    std::atomic_bool accept{true};
};

} // namespace

TEST_F(Reports, ALoggedOutLaunchActivatesTheDeviceOnceAndReportsNoUser)
{
    post(platform::kApplicationDidFinishLaunchingNotification);
    WAIT_UNTIL(ZQSettings::isDeviceActived());
    const auto reports = service.journal().entries("/api/report/device");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(QUrlQuery(QString::fromStdString(reports[0].query)).queryItemValue(QStringLiteral("action")),
              QStringLiteral("reelix_iphone"));
    EXPECT_EQ(service.journal().count("/api/report/user"), 0u);

    launch();
    post(platform::kApplicationDidFinishLaunchingNotification);
    post(platform::kApplicationWillEnterForegroundNotification);
    testsupport::waitUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(service.journal().count("/api/report/device"), 1u);
}

TEST_F(Reports, ARefusedActivationIsSentAgainAtTheNextTrigger)
{
    accept = false;
    post(platform::kApplicationDidFinishLaunchingNotification);
    WAIT_UNTIL(service.journal().count("/api/report/device") == 1u);
    testsupport::waitUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_FALSE(ZQSettings::isDeviceActived());
    accept = true;
    post(platform::kApplicationWillEnterForegroundNotification);
    WAIT_UNTIL(ZQSettings::isDeviceActived());
    EXPECT_EQ(service.journal().count("/api/report/device"), 2u);
}
