#include "kits/passport/toka_login_view_controller.h"

#include "kits/passport/toka_login_service.h"
#include "kits/passport/toka_main_manager.h"

#include "platform/ui/button.h"
#include "platform/ui/font.h"
#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/web_view.h"

#include <QUrlQuery>

#include <cmath>

namespace passport {

namespace {

constexpr double CloseSize = 44;
constexpr double StatusBarHeight = 20;
const char* const Background = "#2b2b38";
const char* const FailText = "网络连接失败，点击屏幕重试";
constexpr double FailTextSize = 15;
constexpr double FailTextGap = 15;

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
    root->setBackgroundColor(ui::Color::hex(QString::fromLatin1(Background)));
    auto web = std::make_unique<ui::WebView>(ui::Rect(0, StatusBarHeight, 375, 667 - StatusBarHeight));
    web->setAutoresizingMask(ui::FlexibleSize);
    web_ = root->addSubview(std::move(web));
    failView_ = root->addSubview(makeFailView(web_->frame()));
    auto close = std::make_unique<ui::Button>(ui::Rect(375 - CloseSize - 4, StatusBarHeight, CloseSize, CloseSize));
    close->setAutoresizingMask(ui::FlexibleLeftMargin);
    close->setImage(ui::Image::named(QStringLiteral("toka_close")));
    close->setBackgroundColor(ui::Color::hex(QString::fromLatin1(Background)).withAlpha(0.6));
    close->setCornerRadius(CloseSize / 2);
    closeButton_ = root->addSubview(std::move(close));
    setView(std::move(root));
}

std::unique_ptr<ui::View> TokaLoginViewController::makeFailView(const ui::Rect& frame)
{
    // Over the page, under the close control: the page that could not load, and a tap that loads it again.
    auto container = std::make_unique<ui::View>(frame);
    container->setAutoresizingMask(ui::FlexibleSize);
    container->setBackgroundColor(ui::Color::hex(QString::fromLatin1(Background)));
    container->setHidden(true);
    auto image = std::make_unique<ui::ImageView>(ui::Image::named(QStringLiteral("empty_normal.png")));
    const ui::Size size = image->image().size();
    image->setFrame(ui::Rect(std::floor((frame.width() - size.width) * 0.5),
                             std::floor((frame.height() - size.height) * 0.5), size.width, size.height));
    image->setAutoresizingMask(ui::FlexibleLeftMargin | ui::FlexibleRightMargin | ui::FlexibleTopMargin |
                               ui::FlexibleBottomMargin);
    auto label = std::make_unique<ui::Label>();
    label->setText(QString::fromUtf8(FailText));
    label->setFont(ui::Font::system(FailTextSize));
    label->setTextColor(ui::Color::hex(QStringLiteral("#787878")));
    label->setAlignment(ui::TextAlignment::Center);
    label->setBackgroundColor(ui::Color::clear());
    label->setFrame(ui::Rect(0, image->frame().y() + size.height + FailTextGap, frame.width(),
                             label->font().measure(label->text()).height));
    label->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleTopMargin | ui::FlexibleBottomMargin);
    container->addSubview(std::move(image));
    container->addSubview(std::move(label));
    auto tap = std::make_unique<ui::TapGestureRecognizer>();
    ui::Weak<TokaLoginViewController> self(this);
    tap->addAction([self](ui::GestureRecognizer&) {
        if (auto* screen = self.get()) {
            screen->retry();
        }
    });
    container->addGestureRecognizer(std::move(tap));
    return container;
}

void TokaLoginViewController::retry()
{
    loginNotKept_ = false;
    failView_->setHidden(true);
    web_->load(loginPageUrl());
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
    // A page that cannot load (no service, a certificate refused) gives way to the fail view; once the login page
    // has shown, a failed link leaves it as it is.
    web_->onFinish = [self] {
        if (auto* screen = self.get()) {
            screen->pageShown_ = true;
            screen->failView_->setHidden(!screen->loginNotKept_);
        }
    };
    web_->onFail = [self](const platform::Error&) {
        if (auto* screen = self.get(); screen && !screen->pageShown_) {
            screen->failView_->setHidden(false);
        }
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
    if (!manager.storeLogin(login)) {
        // A login that would be gone at the next start is no login: the page says it failed, and a tap tries again.
        loginNotKept_ = true;
        if (failView_) {
            failView_->setHidden(false);
        }
        manager.notifyLoginFailure(login);
        return true;
    }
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
