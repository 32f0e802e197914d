#include "screens/common/double_state_button.h"
#include "screens/common/web_loading_indicator.h"
#include "screens/common/web_preview_controller.h"

#include "core/account/account_notifications.h"
#include "core/account/jx_account_manage.h"
#include "core/account/jx_user.h"

#include "devservice/core/journal.h"
#include "devservice/core/router.h"
#include "platform/net/reachability.h"
#include "platform/runtime/notification_center.h"
#include "platform/storage/bundle.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/navigation_item.h"
#include "platform/ui/web_cookie_store.h"
#include "platform/ui/web_view.h"
#include "platform/ui/window.h"
#include "support/app_world.h"
#include "support/login/login_page.h"
#include "support/ui_driver.h"
#include "support/wait.h"

#include <httplib.h>

#include <gtest/gtest.h>

namespace {

void page(testsupport::ServiceFixture& service, const std::string& path, const std::string& html)
{
    service.router().add(devservice::ServiceGroup::CloudApi, "GET", path,
                         [html](const httplib::Request&, httplib::Response& response) {
                             response.set_content(html, "text/html; charset=utf-8");
                         });
}

QString cookieHeader(testsupport::ServiceFixture& service, const std::string& path)
{
    const auto entries = service.journal().entries(path);
    if (entries.empty()) {
        return {};
    }
    for (const auto& [name, value] : entries.back().headers) {
        if (QString::fromStdString(name).compare(QStringLiteral("cookie"), Qt::CaseInsensitive) == 0) {
            return QString::fromStdString(value);
        }
    }
    return {};
}

class WebScreens : public ::testing::Test {
protected:
    WebScreens()
    {
        qputenv("REELIX_KEYCHAIN", "file");
        platform::Reachability::shared().setOverride(platform::NetworkStatus::ViaWiFi);
        JXAccountManage::sharedJXAccountManage().handleApplicationLaunched({});
        ui::WebCookieStore::shared().deleteAllCookies();
    }
    ~WebScreens() override
    {
        driver.window().setRootViewController(nullptr);
        navigation.reset();
    }

    void logIn()
    {
        ASSERT_TRUE(testsupport::logInThroughTheLoginPage(world.service.url(QStringLiteral("/passport/login")),
                                                          QStringLiteral("alice")));
        WAIT_UNTIL(JXUser::isLogin() && JXUser::dovez().has_value());
    }

    WebPreviewController& open(const QString& url, unsigned type = 0)
    {
        auto screen = std::make_unique<WebPreviewController>();
        screen->setWebUrl(url);
        screen->setWebType(type);
        WebPreviewController* raw = screen.get();
        navigation = std::make_unique<AppNavigationController>(std::move(screen));
        driver.window().setRootViewController(navigation.get());
        driver.settle();
        return *raw;
    }

    static QString titleOf(ui::ViewController& screen)
    {
        auto* label = dynamic_cast<ui::Label*>(screen.navigationItem().titleView());
        return label ? label->text() : QString();
    }

    testsupport::AppWorld world;
    testsupport::UiDriver driver;
    std::unique_ptr<AppNavigationController> navigation;
};

TEST_F(WebScreens, ThePageGetsAFreshLoginCookieThatLogoutTakesAway)
{
    page(world.service, "/duty/eula", "<html><head><title>用户协议</title></head><body>协议</body></html>");
    logIn();
    const QString address = world.service.url(QStringLiteral("/duty/eula"));
    const QUrl origin(address);
    auto& store = ui::WebCookieStore::shared();
    QNetworkCookie stale("DOVEZ", "old");
    stale.setDomain(origin.host());
    stale.setPath(QStringLiteral("/"));
    QNetworkCookie older("DOVEZ_prev", "older");
    older.setDomain(origin.host());
    older.setPath(QStringLiteral("/"));
    QNetworkCookie other("theme", "dark");
    other.setDomain(origin.host());
    other.setPath(QStringLiteral("/"));
    for (const auto& cookie : {stale, older, other}) {
        store.setCookie(cookie, origin);
    }

    auto& screen = open(address);
    WAIT_UNTIL(titleOf(screen) == QStringLiteral("用户协议"));
    const QString sent = cookieHeader(world.service, "/duty/eula");
    EXPECT_TRUE(sent.contains(QStringLiteral("DOVEZ=") + *JXUser::dovez())) << sent.toStdString();
    EXPECT_FALSE(sent.contains(QStringLiteral("old"))) << sent.toStdString();
    EXPECT_TRUE(sent.contains(QStringLiteral("theme=dark")));
    EXPECT_TRUE(screen.isHasFinish());
    EXPECT_TRUE(screen.webView()->viewWithTag(WebPreviewController::FailContainerTag)->isHidden());

    platform::NotificationCenter::defaultCenter().post(QString::fromLatin1(ZQUserLoginOutNotification));
    auto loginCookies = [&] {
        const auto all = store.cookies();
        return std::count_if(all.begin(), all.end(), [](const auto& c) { return c.name().startsWith("DOVEZ"); });
    };
    WAIT_UNTIL(loginCookies() == 0);
    screen.webView()->reload();
    WAIT_UNTIL(world.service.journal().entries("/duty/eula").size() == 2);
    EXPECT_FALSE(cookieHeader(world.service, "/duty/eula").contains(QStringLiteral("DOVEZ")));
}

TEST_F(WebScreens, APageThatNeverLoadedShowsTheFailViewAndRetries)
{
    auto& screen = open(QStringLiteral("http://127.0.0.1:9/missing"));
    WAIT_UNTIL(titleOf(screen) == QStringLiteral("加载失败"));
    ui::View* fail = screen.webView()->viewWithTag(WebPreviewController::FailContainerTag);
    EXPECT_FALSE(fail->isHidden());
    EXPECT_TRUE(screen.progressIndicatorView()->isHidden());
    EXPECT_NE(driver.findByText(QStringLiteral("网络连接失败，点击屏幕重试")), nullptr);
    driver.screenshot(QStringLiteral("web-fail"));

    page(world.service, "/later", "<html><head><title>好了</title></head><body>ok</body></html>");
    screen.setWebUrl(world.service.url(QStringLiteral("/later")));
    ASSERT_FALSE(fail->gestureRecognizers().empty()) << "a tap on the fail view retries";
    screen.toggleWebPreview();
    WAIT_UNTIL(titleOf(screen) == QStringLiteral("好了"));
    EXPECT_TRUE(fail->isHidden());
}

TEST_F(WebScreens, WithoutANetworkTheFailViewShowsBeforeThePageAnswers)
{
    page(world.service, "/offline", "<html><head><title>在线</title></head><body>ok</body></html>");
    platform::Reachability::shared().setOverride(platform::NetworkStatus::NotReachable);
    auto& screen = open(world.service.url(QStringLiteral("/offline")));
    ui::View* fail = screen.webView()->viewWithTag(WebPreviewController::FailContainerTag);
    ASSERT_NE(fail, nullptr);
    EXPECT_FALSE(fail->isHidden());
}

TEST_F(WebScreens, PageKindsAddTheClientParameters)
{
    WebPreviewController screen;
    screen.setWebUrl(QStringLiteral("http://example.test/a"));
    EXPECT_EQ(screen.requestAddress(), QStringLiteral("http://example.test/a"));
    screen.setWebType(1);
    EXPECT_TRUE(screen.requestAddress().startsWith(QStringLiteral("http://example.test/a?from=ios&User-Agent=")));
    screen.setWebUrl(QStringLiteral("http://example.test/a?x=1"));
    screen.setWebType(2);
    EXPECT_TRUE(screen.requestAddress().startsWith(QStringLiteral("http://example.test/a?x=1&from=ios&User-Agent=")));
    EXPECT_FALSE(screen.requestAddress().contains(QLatin1Char(' ')));

    EXPECT_FALSE(WebPreviewController::getCookie(QStringLiteral("DOVEZ"), {}, QStringLiteral("h"), {}));
    const auto cookie = WebPreviewController::getCookie(QStringLiteral("DOVEZ"), QStringLiteral("v"),
                                                        QStringLiteral("h"), QStringLiteral("/"));
    ASSERT_TRUE(cookie);
    EXPECT_TRUE(cookie->isSessionCookie());
    EXPECT_FALSE(cookie->isSecure());
}

TEST_F(WebScreens, AboutShowsTheVersionAndOpensItsLinks)
{
    navigation = std::make_unique<AppNavigationController>(std::make_unique<AboutViewController>());
    driver.window().setRootViewController(navigation.get());
    driver.settle();
    ui::View* badge = driver.findByText(QStringLiteral("V") + platform::Bundle::main().shortVersion());
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(badge->frame().size, (ui::Size{32, 15}));
    driver.screenshot(QStringLiteral("about"));

    page(world.service, "/duty/right", "<html><head><title>权利</title></head><body>r</body></html>");
    driver.tap(driver.findByText(QStringLiteral("权利声明")));
    driver.settle();
    WAIT_UNTIL(navigation->viewControllers().size() == 2);
    auto* pushed = dynamic_cast<WebPreviewController*>(navigation->topViewController());
    ASSERT_NE(pushed, nullptr);
    EXPECT_EQ(pushed->webUrl(), AboutViewController::productPage(QStringLiteral("/duty/right")));
    // The web engine starts its processes for the first page; on a loaded machine that alone can take long.
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return titleOf(*pushed) == QStringLiteral("权利"); }, std::chrono::seconds(120)))
        << "the page's title never arrived";

    WAIT_UNTIL(!navigation->isTransitioning());
    navigation->popViewController(false);
    WAIT_UNTIL(!navigation->isTransitioning() && navigation->viewControllers().size() == 1);
    platform::Reachability::shared().setOverride(platform::NetworkStatus::NotReachable);
    static_cast<AboutViewController*>(navigation->topViewController())->agreementButtonClicked();
    WAIT_UNTIL(driver.findByText(QStringLiteral("网络连接失败，请检查网络")) != nullptr);
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
}

TEST_F(WebScreens, TheAgreementTakesTheAppsColour)
{
    page(world.service, "/duty/eula", "<html><body style=\"background:#eaf8ff\"><p id=\"t\">条款</p></body></html>");
    auto screen = std::make_unique<AgreementViewController>();
    AgreementViewController* raw = screen.get();
    navigation = std::make_unique<AppNavigationController>(std::move(screen));
    driver.window().setRootViewController(navigation.get());
    driver.settle();
    WAIT_UNTIL(!raw->isFetching());
    QVariant style;
    bool answered = false;
    WAIT_UNTIL([&] {
        if (!answered) {
            raw->webView()->evaluateJavaScript(
                QStringLiteral("document.body ? document.body.getAttribute('style') : ''"), [&](const QVariant& v) {
                    style = v;
                    answered = true;
                });
        }
        testsupport::processEvents();
        if (answered && !style.toString().contains(QStringLiteral("f3f4f5"))) {
            answered = false;
            return false;
        }
        return answered;
    }());
    EXPECT_EQ(style.toString(), QStringLiteral("background:#f3f4f5"));
}

TEST_F(WebScreens, TheTwoLookButtonSwapsItsLooks)
{
    DoubleStateButton button;
    button.setNormalTitle(QStringLiteral("刷新"));
    button.setPressedTitle(QStringLiteral("停止"));
    EXPECT_EQ(button.title(ui::StateNormal), QStringLiteral("停止")) << "each title shows at once";
    button.setNormalTitleColor(ui::Color::white());
    button.setPressedTitleColor(ui::Color::black());
    button.setPressed(true);
    EXPECT_EQ(button.title(ui::StateNormal), QStringLiteral("停止"));
    EXPECT_EQ(button.titleColor(ui::StateNormal), ui::Color::black());
    button.setPressed(false);
    EXPECT_EQ(button.title(ui::StateNormal), QStringLiteral("刷新"));
    EXPECT_EQ(button.titleColor(ui::StateNormal), ui::Color::white());
}

} // namespace
