// The small device ports: other apps, mail and texts, pasteboards and the camera.
#include "platform/device/camera.h"
#include "platform/device/message_composer.h"
#include "platform/device/other_apps.h"
#include "platform/device/pasteboard.h"

#include "platform/runtime/registry.h"

#include "support/wait.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace platform;

namespace {

class PortsTest : public ::testing::Test {
protected:
    PortsTest()
    {
        apps.setOpenerProgram(QStringLiteral("/usr/bin/desktop-opener"));
        apps.setLauncher([this](const QString& program, const QStringList& arguments) {
            launches.push_back({program, arguments});
            return launchSucceeds;
        });
    }

    struct Launch {
        QString program;
        QStringList arguments;
    };

    Registry registry;
    OtherApps& apps = OtherApps::shared();
    std::vector<Launch> launches;
    bool launchSucceeds = true;
};

} // namespace

TEST_F(PortsTest, UrlsOutGoToTheDesktopOpenerAsOneArgumentOrAreRefused)
{
    struct Case {
        const char* url;
        bool canOpen;
        std::optional<OpenUrlError> error; // none: opened
    };
    const Case cases[] = {
        {"https://example.com/a b?q=1;rm -rf", true, std::nullopt},
        {"http://example.com/", true, std::nullopt},
        {"mailto:help@example.com", true, std::nullopt},
        {"file:///etc/passwd", false, OpenUrlError::Refused},
        {"/etc/passwd", false, OpenUrlError::Refused},
        {"weixin://app/send", false, OpenUrlError::NotInstalled},
        {"http:///no-host", false, OpenUrlError::Invalid},
        {"", false, OpenUrlError::Invalid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const QUrl url(QString::fromUtf8(c.url));
        EXPECT_EQ(apps.canOpenUrl(url), c.canOpen);
        const size_t before = launches.size();
        const Status status = apps.openUrl(url);
        if (c.error) {
            ASSERT_FALSE(status);
            EXPECT_EQ(status.error().code, static_cast<int>(*c.error));
            EXPECT_EQ(status.error().domain, QString::fromLatin1(kOtherAppsErrorDomain));
            EXPECT_EQ(launches.size(), before);
        } else {
            ASSERT_TRUE(status);
            ASSERT_EQ(launches.size(), before + 1);
            EXPECT_EQ(launches.back().program, QStringLiteral("/usr/bin/desktop-opener"));
            ASSERT_EQ(launches.back().arguments.size(), 1);
            EXPECT_EQ(QUrl(launches.back().arguments[0]), url);
            EXPECT_FALSE(launches.back().arguments[0].contains(QLatin1Char(' ')));
        }
    }

    launchSucceeds = false;
    const Status failed = apps.openUrl(QUrl(QStringLiteral("https://example.com/")));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().code, static_cast<int>(OpenUrlError::LaunchFailed));
}

TEST_F(PortsTest, AStandInAnswersForAnotherPhoneApp)
{
    std::vector<QUrl> received;
    const QUrl url(QStringLiteral("weixin://app/send?x=1"));
    apps.installStandIn(QStringLiteral("WeiXin"), [&](const QUrl& u) { received.push_back(u); });
    EXPECT_TRUE(apps.canOpenUrl(url));
    EXPECT_TRUE(apps.openUrl(url));
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], url);
    EXPECT_TRUE(launches.empty());

    apps.removeStandIn(QStringLiteral("weixin"));
    EXPECT_FALSE(apps.canOpenUrl(url));
}

TEST_F(PortsTest, MailGoesThroughAMailtoLinkAndTextsAreNotAvailable)
{
    ASSERT_TRUE(MessageComposer::canSendMail());
    MailMessage message{{QStringLiteral("help@example.com")},
                        {QStringLiteral("boss@example.com")},
                        QStringLiteral("Feedback & ideas"),
                        QStringLiteral("Line one\nline two = ok?")};
    ASSERT_TRUE(MessageComposer::composeMail(message));
    ASSERT_EQ(launches.size(), 1u);
    const QUrl sent(launches[0].arguments.value(0));
    EXPECT_EQ(sent.scheme(), QStringLiteral("mailto"));
    EXPECT_EQ(sent.path(), QStringLiteral("help@example.com"));
    const QUrlQuery query(sent);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded), message.subject);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded), message.body);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("cc"), QUrl::FullyDecoded), QStringLiteral("boss@example.com"));

    message.hasAttachments = true;
    EXPECT_EQ(MessageComposer::composeMail(message).error().code, static_cast<int>(ComposeError::Unsupported));

    EXPECT_FALSE(MessageComposer::canSendText());
    EXPECT_EQ(MessageComposer::composeText({QStringLiteral("10086")}, QStringLiteral("hi")).error().code,
              static_cast<int>(ComposeError::NotAvailable));
}

TEST_F(PortsTest, PasteboardsKeepTextUrlsAndNamedItemsApart)
{
    Pasteboard& general = Pasteboard::general();
    general.setString(QStringLiteral("héllo"));
    EXPECT_EQ(general.string(), QStringLiteral("héllo"));
    general.setUrl(QUrl(QStringLiteral("https://example.com/v?id=1")));
    EXPECT_EQ(general.url(), QUrl(QStringLiteral("https://example.com/v?id=1")));
    EXPECT_FALSE(general.string().has_value()) << "a new item replaces the old one";

    EXPECT_EQ(Pasteboard::named(QStringLiteral("ids"), false), nullptr);
    Pasteboard* ids = Pasteboard::named(QStringLiteral("ids"), true);
    ASSERT_NE(ids, nullptr);
    ids->setData(QStringLiteral("device-id"), "ABC");
    EXPECT_EQ(Pasteboard::named(QStringLiteral("ids"), false), ids);
    EXPECT_EQ(ids->data(QStringLiteral("device-id")), QByteArray("ABC"));
    EXPECT_FALSE(ids->data(QStringLiteral("other")).has_value());
    EXPECT_EQ(ids->changeCount(), 1);
    Pasteboard::remove(QStringLiteral("ids"));
    EXPECT_EQ(Pasteboard::named(QStringLiteral("ids"), false), nullptr);
}

TEST_F(PortsTest, TheDesktopHasNoCameraButAnswersForAccess)
{
    Camera& camera = Camera::shared();
    EXPECT_FALSE(camera.isSourceAvailable(PictureSource::Camera));
    EXPECT_TRUE(camera.isSourceAvailable(PictureSource::PhotoLibrary));
    EXPECT_FALSE(camera.isDeviceAvailable(CameraDevice::Front));
    EXPECT_FALSE(camera.canTakePhotos());

    EXPECT_EQ(camera.authorization(), CameraAuthorization::NotDetermined);
    std::optional<bool> granted;
    camera.requestAccess([&](bool g) { granted = g; });
    EXPECT_FALSE(granted.has_value()) << "the answer comes later";
    WAIT_UNTIL(granted.has_value());
    EXPECT_TRUE(*granted);
    EXPECT_EQ(camera.authorization(), CameraAuthorization::Authorized);

    camera.setAuthorization(CameraAuthorization::Denied);
    granted.reset();
    camera.requestAccess([&](bool g) { granted = g; });
    WAIT_UNTIL(granted.has_value());
    EXPECT_FALSE(*granted);
}
