#include "kits/passport/toka_login_view_controller.h"

#include "kits/passport/toka_login_service.h"
#include "kits/passport/toka_main_manager.h"

#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/web_view.h"

#include <QUrlQuery>

namespace passport {

namespace {

constexpr double CloseSize = 44;
constexpr double StatusBarHeight = 20;

bool sameOrigin(const QUrl& a, const QUrl& b)
{
    return a.scheme() == b.scheme() && a.host() == b.host() &&
           a.port(a.scheme() == "https" ? 443 : 80) == b.port(b.scheme() == "https" ? 443 : 80);
}

} // namespace

TokaLoginViewController::TokaLoginViewController() = default;

TokaLoginViewController::~TokaLoginViewController() = default;

QUrl TokaLoginViewController::loginPageUrl()
{
    const auto& manager = TokaMainManager::sharedManager();
    QUrl url(TokaLoginService::serviceBase() + QStringLiteral("/passport/login"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("tpl"), manager.tpl());
    query.addQueryItem(QStringLiteral("appid"), manager.appid());
    query.addQueryItem(QStringLiteral("clientid"), manager.imei());
    query.addQueryItem(QStringLiteral("options"), manager.loginOptions().join(QLatin1Char(',')));
    url.setQuery(query);
    return url;
}

void TokaLoginViewController::loadView()
{
    auto root = std::make_unique<ui::View>(ui::Rect(0, 0, 375, 667));
    root->setBackgroundColor(ui::Color::hex(QStringLiteral("#2b2b38")));
    auto web = std::make_unique<ui::WebView>(ui::Rect(0, StatusBarHeight, 375, 667 - StatusBarHeight));
    web->setAutoresizingMask(ui::FlexibleSize);
    web_ = root->addSubview(std::move(web));
    auto close = std::make_unique<ui::Button>(ui::Rect(375 - CloseSize - 4, StatusBarHeight, CloseSize, CloseSize));
    close->setAutoresizingMask(ui::FlexibleLeftMargin);
    close->setImage(ui::Image::named(QStringLiteral("toka_close")));
    close->setBackgroundColor(ui::Color::hex(QStringLiteral("#2b2b38")).withAlpha(0.6));
    close->setCornerRadius(CloseSize / 2);
    closeButton_ = root->addSubview(std::move(close));
    setView(std::move(root));
}

void TokaLoginViewController::viewDidLoad()
{
    closeButton_->addAction(
        ui::ControlEvent::TouchUpInside, [this](ui::Control&) { close(); }, this);
    ui::Weak<TokaLoginViewController> self(this);
    web_->shouldStartLoad = [self](const QUrl& url, ui::WebNavigationType, bool) {
        auto* screen = self.get();
        if (!screen) {
            return false;
        }
        if (url.scheme() == QLatin1String(ResultScheme)) {
            screen->takeResult(url, screen->web_->url());
            return false;
        }
        return true;
    };
    web_->load(loginPageUrl());
}

void TokaLoginViewController::viewWillAppear(bool animated)
{
    (void)animated;
    if (auto* navigation = navigationController()) {
        navigation->setNavigationBarHidden(true);
    }
}

bool TokaLoginViewController::takeResult(const QUrl& result, const QUrl& pageUrl)
{
    // Only the login page itself may report a login.
    if (result.scheme() != QLatin1String(ResultScheme) || result.host() != QLatin1String("login") ||
        !sameOrigin(pageUrl, QUrl(TokaLoginService::serviceBase()))) {
        return false;
    }
    const QUrlQuery query(result);
    QVariantMap fields;
    for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded)) {
        fields.insert(key, value);
    }
    auto login = TokaLoginModel::fromDictionary(fields);
    if (!login.isComplete()) {
        return false;
    }
    auto& manager = TokaMainManager::sharedManager();
    manager.storeLogin(login);
    manager.notifyLogin(login, !login.oauthType.isEmpty());
    return true;
}

void TokaLoginViewController::close()
{
    if (auto* navigation = navigationController(); navigation && navigation->presentingViewController()) {
        navigation->dismissViewController(true);
        return;
    }
    dismissViewController(true);
}

} // namespace passport
