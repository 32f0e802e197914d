#pragma once
/// A fresh app world for the feedback kit: its registry and sandbox, the local service, and readers of what
/// the kit sent.

#include "devservice/feedback/feedback_endpoints.h"
#include "kits/feedback/fenn_engine.h"
#include "kits/feedback/fenn_interface.h"
#include "kits/feedback/user_app_info_manager.h"
#include "platform/net/reachability.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/registry.h"
#include "platform/storage/deployment.h"
#include "platform/storage/json.h"
#include "platform/storage/sandbox.h"
#include "support/sandbox.h"
#include "support/service_fixture.h"
#include "support/wait.h"

#include <QUrl>
#include <QUrlQuery>

#include <httplib.h>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <vector>

inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace feedbacktest {

/// Records every reply the engine hands to it.
class Recorder final : public feedback::EngineDelegate {
public:
    void didRecieveMsg(const QVariantMap& result) override { results.push_back(result); }
    std::vector<QVariantMap> results;
};

/// One command as the service received it.
struct SentCommand {
    QString command;    // the "a" field of the query
    QString query;      // the whole query
    QVariantMap json;   // the decrypted request
    QString screenshot; // the escaped picture field, when there is one
};

class FeedbackTest : public ::testing::Test {
protected:
    void SetUp() override { startApp(); }

    void startApp()
    {
        registry_ = std::make_unique<platform::Registry>();
        auto sandbox = platform::Sandbox::open(folder_.path() + QStringLiteral("/data"));
        ASSERT_TRUE(sandbox.ok()) << sandbox.error().message.toStdString();
        platform::Sandbox::setCurrent(sandbox.value());
        ASSERT_TRUE(platform::Deployment::shared().setServiceBase(QUrl(service.baseUrl())).ok());
        platform::Reachability::shared().setOverride(platform::NetworkStatus::ViaWiFi);
        feedback::FennInterface::getInstance().fennInitAppInfo(
            QStringLiteral("com.reelix.app"), QStringLiteral("312"), QStringLiteral("u42"), QString(), 1,
            feedback::FennInterface::entryRefererUrl(), QStringLiteral("cuid-7"), QString(), true);
    }

    /// A new app on the same data, as after a restart.
    void restartApp()
    {
        registry_.reset();
        startApp();
    }

    feedback::UserApplicationModel& model() { return feedback::UserAppInfoManager::getInstance().getUserAppModel(); }

    /// Registers the client through the engine and waits for the identity.
    void registerClient()
    {
        Recorder recorder;
        feedback::FennEngine::getInstance().requestWithCmd(&recorder, QStringLiteral("postclientinfo"));
        ASSERT_TRUE(testsupport::waitUntil([&] { return model().isRegistered(); }));
    }

    /// The commands the service received, in order; those named `command` only when given.
    std::vector<SentCommand> sent(const QString& command = {})
    {
        std::vector<SentCommand> commands;
        for (const auto& entry : service.journal().entries("/feedback/")) {
            const QUrlQuery query(QString::fromStdString(entry.query));
            SentCommand sent;
            sent.command = query.queryItemValue(QStringLiteral("a"));
            sent.query = QString::fromStdString(entry.query);
            const QUrlQuery body(QString::fromStdString(entry.body));
            const QString encrypted = body.queryItemValue(QStringLiteral("sdk_encrypt"), QUrl::FullyDecoded);
            const std::string plain = devservice::decryptFeedbackRequest(
                encrypted.toStdString(), devservice::DefaultFeedbackKey, devservice::DefaultFeedbackIv);
            if (const auto parsed = platform::parseJson(QByteArray::fromStdString(plain)); parsed) {
                sent.json = parsed.value().toMap();
            }
            sent.screenshot = body.queryItemValue(QStringLiteral("screenshot"), QUrl::FullyDecoded);
            if (command.isEmpty() || sent.command == command) {
                commands.push_back(sent);
            }
        }
        return commands;
    }

    /// Answers every command with this plain reply, encrypted as the service would.
    void answerWith(const std::string& replyJson)
    {
        service.router().add(devservice::ServiceGroup::Feedback, "POST", "/feedback/?",
                             [replyJson](const httplib::Request&, httplib::Response& response) {
                                 response.set_content(devservice::encryptFeedbackReply(replyJson,
                                                                                       devservice::DefaultFeedbackKey,
                                                                                       devservice::DefaultFeedbackIv),
                                                      "text/plain");
                             });
    }

    platform::ManualClock clock;         // before the service and the registry
    testsupport::ServiceFixture service; // before the registry, whose client closes its connections first
    testsupport::TemporaryFolder folder_;
    std::unique_ptr<platform::Registry> registry_;
};

} // namespace feedbacktest
