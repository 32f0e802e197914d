#include "support/app_world.h"
#include "support/wait.h"

#include "platform/net/http_client.h"
#include "platform/storage/deployment.h"
#include "platform/storage/sandbox.h"

#include <QFileInfo>

#include <gtest/gtest.h>

TEST(AppWorld, GivesAFreshSandboxAndPointsEveryHostAtTheTestService)
{
    testsupport::AppWorld world;
    EXPECT_TRUE(QFileInfo(platform::Sandbox::current().documents()).isDir());
    EXPECT_EQ(platform::Sandbox::current().root(), world.sandbox().root());

    const auto names = platform::Deployment::shared().hostNames();
    ASSERT_FALSE(names.isEmpty());
    for (const auto& name : names) {
        // The push channel stays https, on the service's TLS port.
        const QString base =
            name == QLatin1String("push.channel") ? world.service.tlsBaseUrl() : world.service.baseUrl();
        EXPECT_TRUE(platform::Deployment::shared().host(name).startsWith(base)) << name.toStdString();
    }

    std::optional<int> status;
    platform::HttpRequest request;
    request.url = platform::Deployment::shared().host(names.front()) + QStringLiteral("/no-such-endpoint");
    platform::HttpReports reports;
    reports.finished = [&](const platform::HttpReply& reply) { status = reply.status; };
    reports.failed = [&](const platform::Error&, const platform::HttpReply&) { status = -1; };
    auto task = platform::HttpClient::shared().start(request, std::move(reports));
    WAIT_UNTIL(status.has_value());
    EXPECT_EQ(*status, 404);
    EXPECT_EQ(world.service.journal().entries().size(), 1u);
}
