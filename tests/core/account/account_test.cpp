#include "core/account/account_notifications.h"
#include "core/account/jx_account_manage.h"
#include "core/account/jx_user.h"
#include "core/service/http_facade.h"
#include "core/service/zq_settings.h"
#include "kits/passport/toka_login_service.h"
#include "kits/passport/toka_login_view_controller.h"
#include "kits/passport/toka_main_manager.h"

#include "devservice/core/service.h"
#include "devservice/login/login_endpoints.h"
#include "platform/net/http_client.h"
#include "platform/net/reachability.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/registry.h"
#include "platform/storage/deployment.h"
#include "platform/storage/sandbox.h"
#include "support/login/login_page.h"
#include "support/sandbox.h"
#include "support/service_fixture.h"
#include "support/wait.h"

#include <httplib.h>

#include <QBuffer>
#include <QImage>
#include <QRegularExpression>
#include <QUrl>

#include <gtest/gtest.h>

using passport::TokaMainManager;

namespace {

/// One run of the app over a kept data folder.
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

/// Every notification of the account, in order.
struct Events {
    Events()
    {
        for (const char* name : {ZQUserLoginInNotification, ZQUserLoginOutNotification, ZQUserWillLogoutNotification,
                                 ZQUserKickOutNotification, ZQUserAvatarRefreshNotification}) {
            observers.push_back(platform::NotificationCenter::defaultCenter().addObserver(
                QString::fromLatin1(name), [this](const platform::Notification& n) { seen.push_back(n.name); }));
        }
    }
    int count(const char* name) const { return static_cast<int>(std::count(seen.begin(), seen.end(), name)); }
    QStringList seen;
    std::vector<platform::Connection> observers;
};

class Account : public ::testing::Test {
protected:
    Account()
    {
        sandbox = platform::Sandbox::open(data.path()).value();
        launch();
    }
    ~Account() override
    {
        events.reset();
        world.reset();
    }

    void launch()
    {
        events.reset();
        world.reset();
        world = std::make_unique<World>(sandbox, service);
        events = std::make_unique<Events>();
        JXAccountManage::sharedJXAccountManage().handleApplicationLaunched({});
    }

    /// Signs in on the login page at `path` as a user would; the page's result, invalid when it refused.
    QUrl signIn(const QString& name, const QString& password, const QString& path = QStringLiteral("/passport/login"))
    {
        return testsupport::signInOnTheLoginPage(service.url(path), name, password);
    }

    void logIn(const QString& name = QStringLiteral("alice"))
    {
        ASSERT_TRUE(testsupport::logInThroughTheLoginPage(service.url(QStringLiteral("/passport/login")), name));
        WAIT_UNTIL(events->count(ZQUserLoginInNotification) == 1);
    }

    testsupport::ServiceFixture service;
    testsupport::TemporaryFolder data;
    std::shared_ptr<platform::Sandbox> sandbox;
    std::unique_ptr<World> world;
    std::unique_ptr<Events> events;
};

QByteArray jpegBytes()
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::magenta);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes;
}

} // namespace

TEST_F(Account, LoginFromThePageSurvivesARestartWithoutALoginNotification)
{
    logIn();
    auto& account = JXAccountManage::sharedJXAccountManage();
    ASSERT_TRUE(account.isLogin());
    const auto userId = JXUser::userId();
    ASSERT_TRUE(userId);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(*userId).hasMatch());
    EXPECT_EQ(HTTPFacade::sharedHttpFacade().userDOvez(), JXUser::dovez());
    // The cloud side knows the session: the user's key came with the info reply and is kept.
    const auto uk = JXUser::userUK();
    ASSERT_TRUE(uk);
    EXPECT_EQ(ZQSettings::currentUserUK(), uk);

    launch();
    EXPECT_TRUE(JXUser::isLogin());
    EXPECT_EQ(JXUser::userId(), userId);
    EXPECT_TRUE(JXUser::isUserInfoComplete());
    EXPECT_EQ(JXUser::userUK(), uk);
    EXPECT_TRUE(JXUser::userName().has_value());
    testsupport::waitUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(events->count(ZQUserLoginInNotification), 0);
}

TEST_F(Account, WrongPasswordIsRefusedAndOnlyTheLoginHostMayReport)
{
    ASSERT_TRUE(signIn(QStringLiteral("bob"), QStringLiteral("one")).isValid());
    EXPECT_FALSE(signIn(QStringLiteral("bob"), QStringLiteral("two")).isValid());

    const QUrl result = signIn(QStringLiteral("bob"), QStringLiteral("one"));
    passport::TokaLoginViewController screen;
    EXPECT_FALSE(screen.takeResult(result, QUrl(QStringLiteral("http://localhost:1/evil"))));
    EXPECT_FALSE(screen.takeResult(QUrl(QStringLiteral("toka://login?uid=1")), QUrl(service.url("/passport/login"))));
    EXPECT_FALSE(JXUser::isLogin());
    EXPECT_FALSE(TokaMainManager::sharedManager().currentLoginModel().has_value());
}

TEST_F(Account, OtherAccountKindsCountTheirSource)
{
    QStringList sources;
    JXAccountManage::hooks().countLoginSource = [&](const QString& source) { sources.append(source); };
    const QUrl result =
        signIn(QStringLiteral("carol"), QStringLiteral("pw"), QStringLiteral("/passport/oauth?type=15"));
    passport::TokaLoginViewController screen;
    ASSERT_TRUE(screen.takeResult(result, QUrl(service.url("/passport/login"))));
    WAIT_UNTIL(events->count(ZQUserLoginInNotification) == 1);
    EXPECT_EQ(sources, QStringList{QStringLiteral("Login_Account_QQ")});
    EXPECT_EQ(JXAccountManage::sharedJXAccountManage().currentLoginModel()->oauthType, QStringLiteral("15"));
}

TEST_F(Account, AnExpiredTokenIsRenewedOnceAndTheNewOneIsSent)
{
    logIn();
    auto& account = JXAccountManage::sharedJXAccountManage();
    const QString oldToken = *JXUser::dovez();
    devservice::expireLoginToken(service.service().store(), oldToken.toStdString());

    platform::NotificationCenter::defaultCenter().post(QString::fromLatin1(ZQUserDOVEZTokenExpiredNotification));
    platform::NotificationCenter::defaultCenter().post(QString::fromLatin1(ZQUserDOVEZTokenExpiredNotification));
    EXPECT_EQ(account.autoCount(), 1);
    WAIT_UNTIL(!account.autoLogining());
    EXPECT_EQ(service.journal().count("/passport/api/relogin"), 1u);
    EXPECT_EQ(account.autoCount(), 0);
    const auto renewed = JXUser::dovez();
    ASSERT_TRUE(renewed);
    EXPECT_NE(*renewed, oldToken);
    EXPECT_EQ(HTTPFacade::sharedHttpFacade().userDOvez(), renewed);
    EXPECT_EQ(TokaMainManager::sharedManager().currentLoginModel()->dovez, *renewed);
    EXPECT_TRUE(devservice::loginUidForToken(service.service().store(), renewed->toStdString()).has_value());

    // The next cloud request goes out with the renewed token.
    bool refreshed = false;
    account.refreshMySelfInfo([&] { refreshed = true; });
    WAIT_UNTIL(refreshed);
    const auto entries = service.journal().entries();
    ASSERT_FALSE(entries.empty());
    EXPECT_NE(entries.back().header("Cookie").find("DOVEZ=" + renewed->toStdString()), std::string::npos);
}

TEST_F(Account, ARefusedReloginIsTriedFourTimesThenTheUserIsKickedOut)
{
    logIn();
    devservice::setReloginRefused(service.service().store(), true);
    events->seen.clear();
    platform::NotificationCenter::defaultCenter().post(QString::fromLatin1(ZQUserDOVEZTokenExpiredNotification));
    WAIT_UNTIL(events->count(ZQUserKickOutNotification) == 1);
    EXPECT_EQ(service.journal().count("/passport/api/relogin"), 4u);
    EXPECT_EQ(events->seen,
              (QStringList{ZQUserWillLogoutNotification, ZQUserLoginOutNotification, ZQUserKickOutNotification}));
    EXPECT_FALSE(JXUser::isLogin());
    EXPECT_FALSE(HTTPFacade::sharedHttpFacade().userDOvez().has_value());
    EXPECT_EQ(JXAccountManage::sharedJXAccountManage().autoCount(), 0);
}

TEST_F(Account, LogoutIsCompleteBeforeItReturnsAndForgetsTheLogin)
{
    logIn();
    events->seen.clear();
    JXAccountManage::sharedJXAccountManage().logout();
    EXPECT_EQ(events->seen, (QStringList{ZQUserWillLogoutNotification, ZQUserLoginOutNotification}));
    EXPECT_FALSE(JXUser::isLogin());
    EXPECT_FALSE(JXUser::userId().has_value());
    launch();
    EXPECT_FALSE(JXUser::isLogin());
    EXPECT_FALSE(TokaMainManager::sharedManager().loginService().reloginWithUid(QStringLiteral("1"), {}, {}));
}

TEST_F(Account, LoggedOutCallsAnswerAtOnce)
{
    auto& account = JXAccountManage::sharedJXAccountManage();
    QVariantMap error;
    EXPECT_FALSE(account.uploadPortrait(jpegBytes(), {}, [&](const QVariantMap& e) { error = e; }));
    EXPECT_EQ(error.value(QStringLiteral("err")).toInt(), 502);

    auto callback = std::make_shared<HttpCallBack>();
    std::optional<RequestTag> tag;
    bool nothing = false;
    callback->setDoneBlock([&](const RequestResult& result, RequestTag t) {
        tag = t;
        nothing = result.isNothing();
    });
    account.updateNickName(QStringLiteral("nick"), callback);
    EXPECT_EQ(tag, static_cast<RequestTag>(-1));
    EXPECT_TRUE(nothing);
    EXPECT_FALSE(TokaMainManager::sharedManager().loginService().logout(nullptr));
}

TEST_F(Account, AnUploadedPortraitIsKeptAndABadDownloadLeavesIt)
{
    logIn();
    auto& account = JXAccountManage::sharedJXAccountManage();
    bool uploaded = false;
    ASSERT_TRUE(account.uploadPortrait(jpegBytes(), [&](const QVariantMap&) { uploaded = true; }, {}));
    WAIT_UNTIL(uploaded);
    EXPECT_FALSE(JXUser::userAvatarImage().isNull());
    WAIT_UNTIL(events->count(ZQUserAvatarRefreshNotification) >= 1);

    // The service now answers the portrait with bytes that are no image.
    service.router().add(devservice::ServiceGroup::Login, "GET", "/sys/portrait/item/.*",
                         [](const httplib::Request&, httplib::Response& response) {
                             response.set_content("not an image", "image/jpeg");
                         });
    bool done = false;
    account.getPortraitImage([&](const ui::Image&) { done = true; }, true);
    WAIT_UNTIL(done);
    EXPECT_FALSE(JXUser::userAvatarImage().isNull());
    EXPECT_FALSE(account.currentUserAvatarImage().isNull());
}
