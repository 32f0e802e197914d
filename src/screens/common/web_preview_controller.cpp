#include "screens/common/web_preview_controller.h"

#include "screens/common/status_hud.h"
#include "screens/common/view_additions.h"
#include "screens/common/web_loading_indicator.h"
#include "screens/common/zq_styles.h"

#include "core/account/jx_user.h"
#include "core/network/network_state.h"
#include "core/service/http_facade.h"
#include "core/util/base_manage.h"
#include "core/util/localized_string.h"
#include "core/util/string_helper.h"

#include "platform/net/http_client.h"
#include "platform/net/http_reply.h"
#include "platform/net/http_request.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/registry.h"
#include "platform/storage/bundle.h"
#include "platform/storage/deployment.h"
#include "platform/ui/button.h"
#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/navigation_item.h"
#include "platform/ui/web_cookie_store.h"
#include "platform/ui/web_view.h"

#include <QUrl>

#include <cmath>

namespace {

const char* const LoginCookieName = "DOVEZ";
const char* const LoadingTitle = "加载中...";
const char* const FailedTitle = "加载失败";
const char* const NoNetworkText = "网络连接失败";
const char* const FailViewText = "网络连接失败，点击屏幕重试";
constexpr double IndicatorLift = 5;

ui::Color hex(const char* text)
{
    return colorWithHexString(QString::fromLatin1(text)).value_or(ui::Color{});
}

/// Takes the login cookie out of the web views at logout, so that no later page goes out as the old user.
class WebLoginCookie {
public:
    WebLoginCookie()
    {
        logout_ = platform::NotificationCenter::defaultCenter().addObserver(
            QString::fromLatin1(ZQUserLoginOutNotification), [](const platform::Notification&) { removeAll(); });
    }

    /// Removes every login cookie whose domain ends with `host` (every one for an empty host).
    static void removeAll(const QString& host = {})
    {
        auto& store = ui::WebCookieStore::shared();
        for (const QNetworkCookie& cookie : store.cookies()) {
            const bool named = QString::fromUtf8(cookie.name()).startsWith(QLatin1String(LoginCookieName));
            if (named && (host.isEmpty() || cookie.domain().endsWith(host))) {
                QString domain = cookie.domain();
                while (domain.startsWith(QLatin1Char('.'))) {
                    domain.remove(0, 1);
                }
                store.deleteCookie(cookie, QUrl(QStringLiteral("http://") + domain + QLatin1Char('/')));
            }
        }
    }

private:
    platform::Connection logout_;
};

ui::NavigationItem* itemOf(ui::ViewController& screen)
{
    return &screen.navigationItem();
}

} // namespace

// ---- WebPreviewController ----------------------------------------------------------------------------------

WebPreviewController::WebPreviewController() = default;

WebPreviewController::~WebPreviewController()
{
    if (progressIndicatorView_ != nullptr) {
        progressIndicatorView_->finishLoading();
        auto detached = progressIndicatorView_->removeFromSuperview();
        WebLoadingIndicator::letGo(
            std::unique_ptr<WebLoadingIndicator>(static_cast<WebLoadingIndicator*>(detached.release())));
    }
}

std::optional<QNetworkCookie> WebPreviewController::getCookie(const QString& name, const QString& value,
                                                              const QString& domain, const QString& path)
{
    if (name.isEmpty() || value.isEmpty() || domain.isEmpty()) {
        return std::nullopt;
    }
    QNetworkCookie cookie(name.toUtf8(), value.toUtf8());
    cookie.setDomain(domain);
    cookie.setPath(path.isEmpty() ? QStringLiteral("/") : path);
    return cookie;
}

void WebPreviewController::setCookie()
{
    (void)platform::shared<WebLoginCookie>();
    const QUrl url(webUrl_);
    const QString host = url.host();
    if (!JXUser::isLogin() || host.isEmpty()) {
        return;
    }
    WebLoginCookie::removeAll(host);
    const auto cookie =
        getCookie(QString::fromLatin1(LoginCookieName), JXUser::dovez().value_or(QString()), host, QStringLiteral("/"));
    if (cookie) {
        // A session cookie for exactly this host: it lives in memory until logout or the end of the app.
        ui::WebCookieStore::shared().setCookie(*cookie, url);
    }
}

QString WebPreviewController::requestAddress() const
{
    QString address = webUrl_;
    if (webType_ == 1 || webType_ == 2) {
        address += address.contains(QLatin1Char('?')) ? QStringLiteral("&") : QStringLiteral("?");
        address += QStringLiteral("from=ios&");
        address += QStringLiteral("User-Agent=%1").arg(StringHelper::stringByEncodingURLFormat(HTTPFacade::getUA()));
    }
    return address;
}

void WebPreviewController::loadWhenCookiesAreIn(const QUrl& url)
{
    ui::Weak<WebPreviewController> self(this);
    cookiesReady_ = ui::WebCookieStore::shared().whenReady([self, url] {
        if (auto* screen = self.get(); screen && screen->webView_) {
            screen->webView_->load(url);
        }
    });
}

void WebPreviewController::startLoadWebRequest()
{
    loadWhenCookiesAreIn(QUrl(requestAddress()));
    makeWebFailViewHidden(NetWorkUtility::isNetWorkEnable());
}

void WebPreviewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setCookie();

    setCancelItem();
    setCustomeTitle(navigationItem(), QString::fromUtf8(LoadingTitle));
    if (auto* bar = navigationBar()) {
        bar->setTitleColor(ui::Color::white());
    }

    const double inset = ZQStyles::topNavInsetHeight();
    const ui::Rect b = view()->bounds();
    auto web = std::make_unique<ui::WebView>(ui::Rect(0, inset, b.width(), b.height() - inset));
    web->setAutoresizingMask(ui::FlexibleHeight);
    ui::Weak<WebPreviewController> self(this);
    web->onStart = [self] {
        if (auto* screen = self.get()) {
            screen->webViewDidStartLoad();
        }
    };
    web->onFinish = [self] {
        if (auto* screen = self.get()) {
            screen->webViewDidFinishLoad();
        }
    };
    web->onFail = [self](const platform::Error&) {
        if (auto* screen = self.get()) {
            screen->webViewDidFailLoad();
        }
    };
    webView_ = view()->addSubview(std::move(web));
    setupWebFailView();
    startLoadWebRequest();

    auto indicator = std::make_unique<WebLoadingIndicator>();
    indicator->setFrame(ui::Rect(0, inset - IndicatorLift, b.width(), WebLoadingIndicator::Height));
    indicator->setProgressbarImage(ui::Image::named(QStringLiteral("h_progressbar.png")));
    indicator->setIndicatorImage(ui::Image::named(QStringLiteral("h_progressindicator.png")));
    progressIndicatorView_ = view()->addSubview(std::move(indicator));

    view()->setBackgroundColor(ZQStyles::rootViewBackgroundColor());
}

void WebPreviewController::viewWillAppear(bool animated)
{
    BaseViewController::viewWillAppear(animated);
    setNavgationDefaultStyle();
}

void WebPreviewController::setupWebFailView()
{
    const ui::Rect b = view()->bounds();
    ui::View* container = webView_->viewWithTag(FailContainerTag);
    if (container == nullptr || container == webView_) {
        auto made = std::make_unique<ui::View>(ui::Rect(0, 0, b.width(), b.height()));
        made->setTag(FailContainerTag);
        made->setAutoresizingMask(ui::FlexibleSize);
        made->setBackgroundColor(ZQStyles::rootViewBackgroundColor());
        auto tap = std::make_unique<ui::TapGestureRecognizer>();
        tap->setCancelsTouchesInView(false);
        ui::Weak<WebPreviewController> self(this);
        tap->addAction([self](ui::GestureRecognizer&) {
            if (auto* screen = self.get()) {
                screen->toggleWebPreview();
            }
        });
        made->addGestureRecognizer(std::move(tap));
        container = webView_->addSubview(std::move(made));
        container->setCenter(webView_->convertPointFrom(b.center(), view()));
    }
    const ui::Rect c = container->bounds();
    auto* image = dynamic_cast<ui::ImageView*>(container->viewWithTag(FailImageTag));
    if (image == nullptr) {
        auto made = std::make_unique<ui::ImageView>(ui::Image::named(QStringLiteral("empty_normal.png")));
        made->setTag(FailImageTag);
        const ui::Size s = made->image().size();
        made->setFrame(ui::Rect(std::floor((c.width() - s.width) * 0.5),
                                std::floor((c.height() - s.height) * 0.5) - ZQStyles::topNavInsetHeight(), s.width,
                                s.height));
        image = container->addSubview(std::move(made));
    }
    if (container->viewWithTag(FailLabelTag) == nullptr) {
        auto label = std::make_unique<ui::Label>();
        label->setText(QString::fromUtf8(FailViewText));
        label->setFont(ui::Font::system(15));
        label->setTextColor(hex("#787878"));
        label->setAlignment(ui::TextAlignment::Center);
        label->setBackgroundColor(ui::Color::clear());
        label->setTag(FailLabelTag);
        const double textHeight = label->font().measure(label->text()).height;
        label->setFrame(ui::Rect(0, bottom(image) + 15, c.width(), textHeight));
        container->addSubview(std::move(label));
    }
    container->setHidden(NetWorkUtility::isNetWorkEnable());
}

void WebPreviewController::makeWebFailViewHidden(bool hidden)
{
    ui::View* container = webView_ ? webView_->viewWithTag(FailContainerTag) : nullptr;
    if (container == nullptr || container == webView_) {
        return;
    }
    // While it shows, it covers the page and takes the input the page would scroll by.
    container->setHidden(hidden);
}

void WebPreviewController::showProgressView()
{
    if (progressIndicatorView_ != nullptr) {
        progressIndicatorView_->startLoading();
    }
}

void WebPreviewController::finishProgressView()
{
    if (progressIndicatorView_ != nullptr) {
        progressIndicatorView_->finishLoading();
    }
}

void WebPreviewController::hidenProgressView()
{
    if (progressIndicatorView_ != nullptr) {
        progressIndicatorView_->stopLoading(false);
    }
}

void WebPreviewController::setRefreshPressed(bool pressed)
{
    if (auto* button = webRefreshBtn_.get()) {
        button->setPressed(pressed);
    }
}

void WebPreviewController::webViewDidStartLoad()
{
    showProgressView();
}

void WebPreviewController::webViewDidFinishLoad()
{
    finishProgressView();
    if (!webView_->isLoading()) {
        setRefreshPressed(false);
    }
    isHasFinish_ = true;
    makeWebFailViewHidden(true);
    ui::Weak<WebPreviewController> self(this);
    webView_->evaluateJavaScript(QStringLiteral("document.title"), [self](const QVariant& result) {
        auto* screen = self.get();
        const QString title = result.toString();
        if (screen != nullptr && !title.isEmpty()) {
            // The page's own text: the title label shows it as plain text.
            setCustomeTitle(screen->navigationItem(), title);
        }
    });
}

void WebPreviewController::webViewDidFailLoad()
{
    hidenProgressView();
    if (!isHasFinish_) {
        setCustomeTitle(*itemOf(*this), QString::fromUtf8(FailedTitle));
        makeWebFailViewHidden(false);
    }
    setRefreshPressed(false);
    if (!NetWorkUtility::isNetWorkEnable()) {
        StatusHUD::showErrorInView(view(), QString::fromUtf8(NoNetworkText));
    }
}

void WebPreviewController::refresh()
{
    if (isHasFinish_) {
        webView_->reload();
    } else {
        startLoadWebRequest();
    }
}

void WebPreviewController::toggleWebPreview()
{
    refresh();
}

void WebPreviewController::handleBarBtnRefreshAction()
{
    auto* button = webRefreshBtn_.get();
    if (button == nullptr) {
        return;
    }
    if (button->pressed()) {
        button->setPressed(false);
        webView_->stop();
        return;
    }
    button->setPressed(true);
    if (isHasFinish_) {
        webView_->reload();
    } else {
        loadWhenCookiesAreIn(QUrl(webUrl_));
    }
}

// ---- AboutViewController -----------------------------------------------------------------------------------

namespace {

constexpr double LinkGap = 12;
constexpr double SeparatorHeight = 18;

std::unique_ptr<ui::Button> linkButton(const QString& title, std::function<void()> action)
{
    auto button = std::make_unique<ui::Button>();
    button->setTitle(title, ui::StateNormal);
    button->setTitleColor(ui::Color::white(), ui::StateNormal);
    button->setTitleColor(ui::Color::white(), ui::StateHighlighted);
    button->setFont(ui::Font::system(16));
    button->sizeToFit();
    button->addAction(ui::ControlEvent::TouchUpInside, [action = std::move(action)](ui::Control&) { action(); });
    return button;
}

std::unique_ptr<ui::View> separator()
{
    auto line = std::make_unique<ui::View>(ui::Rect(0, 0, ZQStyles::onePixelHeight(), SeparatorHeight));
    line->setBackgroundColor(hex("#2b2b38"));
    return line;
}

} // namespace

QString AboutViewController::productPage(const QString& path)
{
    QString base = platform::Deployment::shared().host(QStringLiteral("product.web"));
    while (base.endsWith(QLatin1Char('/'))) {
        base.chop(1);
    }
    return base + path;
}

void AboutViewController::loadView()
{
    auto root = std::make_unique<LaidOutView>();
    root->onLayout = [this] { layout(); };
    setView(std::move(root));
}

void AboutViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    view()->setBackgroundColor(ZQStyles::rootViewBackgroundColor());
    setNavgationDefaultStyle();
    setCustomeTitle(navigationItem(), localizedString(QStringLiteral("AboutTitle")));

    logo_ = view()->addSubview(std::make_unique<ui::ImageView>(ui::Image::named(QStringLiteral("about_logo.png"))));
    slogan_ = view()->addSubview(std::make_unique<ui::ImageView>(ui::Image::named(QStringLiteral("about_slogan.png"))));
    footer_ =
        view()->addSubview(std::make_unique<ui::ImageView>(ui::Image::named(QStringLiteral("about_copyright.png"))));
    auto badge = std::make_unique<ui::Label>(ui::Rect(0, 0, 32, 15));
    badge->setBackgroundColor(hex("#32b924"));
    badge->setTextColor(ui::Color::white());
    badge->setAlignment(ui::TextAlignment::Center);
    badge->setFont(ui::Font::system(10));
    badge->setText(QStringLiteral("V%1").arg(platform::Bundle::main().shortVersion()));
    badge_ = view()->addSubview(std::move(badge));

    agreementButton_ = view()->addSubview(
        linkButton(localizedString(QStringLiteral("Agreement")), [this] { agreementButtonClicked(); }));
    leftLine_ = view()->addSubview(separator());
    rightLine_ = view()->addSubview(separator());
    wapButton_ =
        view()->addSubview(linkButton(localizedString(QStringLiteral("WapWebSite")), [this] { wapButtonClicked(); }));
    rightButton_ =
        view()->addSubview(linkButton(localizedString(QStringLiteral("Rights")), [this] { rightButtonClicked(); }));
    layout();
}

void AboutViewController::layout()
{
    if (logo_ == nullptr) {
        return;
    }
    const double inset = ZQStyles::topNavInsetHeight();
    const double w = width(view());
    const double h = height(view());
    for (ui::View* image : {logo_, slogan_, footer_}) {
        setCenterX(image, w / 2);
    }
    setTop(logo_, inset + 21);
    setTop(slogan_, inset + 215);
    setOrigin(badge_, {right(slogan_) + 3, top(slogan_) + 4});
    setBottom(footer_, h - 16);
    setCenterX(agreementButton_, w / 2);
    setRight(leftLine_, left(agreementButton_) - LinkGap);
    setLeft(rightLine_, right(agreementButton_) + LinkGap);
    setRight(wapButton_, left(leftLine_) - LinkGap);
    setLeft(rightButton_, left(rightLine_) + LinkGap);
    for (ui::View* button : {wapButton_, agreementButton_, rightButton_}) {
        setBottom(button, top(footer_) - 11);
    }
    setCenterY(leftLine_, centerY(wapButton_));
    setCenterY(rightLine_, centerY(wapButton_));
}

void AboutViewController::open(const QString& path)
{
    if (!NetWorkUtility::connectCheck()) {
        StatusHUD::showErrorWithStatus(localizedString(QStringLiteral("Http_Error_Tip2")));
        return;
    }
    auto page = std::make_unique<WebPreviewController>();
    page->setWebUrl(productPage(path));
    if (auto* navigation = navigationController()) {
        navigation->pushViewController(std::move(page), true);
    }
}

void AboutViewController::wapButtonClicked()
{
    open(QStringLiteral("/"));
}
void AboutViewController::agreementButtonClicked()
{
    open(QStringLiteral("/duty/eula"));
}
void AboutViewController::rightButtonClicked()
{
    open(QStringLiteral("/duty/right"));
}

// ---- AgreementViewController -------------------------------------------------------------------------------

struct AgreementViewController::Fetch {
    platform::HttpTask task;
    QByteArray received;
};

AgreementViewController::AgreementViewController() = default;
AgreementViewController::~AgreementViewController() = default;

bool AgreementViewController::isFetching() const
{
    return fetch_ != nullptr;
}

void AgreementViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    view()->setBackgroundColor(ZQStyles::rootViewBackgroundColor());
    auto web = std::make_unique<ui::WebView>(view()->bounds());
    web->setAutoresizingMask(ui::FlexibleSize);
    web->setBackgroundColor(ZQStyles::rootViewBackgroundColor());
    ui::Weak<AgreementViewController> self(this);
    web->onFail = [self](const platform::Error&) {
        if (auto* screen = self.get()) {
            StatusHUD::showErrorInView(screen->webView_, localizedString(QStringLiteral("Http_Error_Tip2")));
        }
    };
    webView_ = view()->addSubview(std::move(web));
    setCustomeTitle(navigationItem(), localizedString(QStringLiteral("Agreement")));
    setNavgationDefaultStyle();
    setCancelItem();

    fetch_ = std::make_unique<Fetch>();
    platform::HttpReports reports;
    reports.finished = [self](const platform::HttpReply& reply) {
        auto* screen = self.get();
        if (screen == nullptr || !screen->fetch_) {
            return;
        }
        QString html = QString::fromUtf8(reply.body);
        html.replace(QStringLiteral("background:#eaf8ff"), QStringLiteral("background:#f3f4f5"));
        screen->webView_->loadHtml(html);
        screen->dropFetch();
    };
    reports.failed = [self](const platform::Error&, const platform::HttpReply&) {
        auto* screen = self.get();
        if (screen == nullptr) {
            return;
        }
        StatusHUD::showErrorInView(screen->webView_, localizedString(QStringLiteral("Http_Error_Tip2")));
        screen->dropFetch();
    };
    fetch_->task = platform::HttpClient::shared().start(
        platform::HttpRequest(AboutViewController::productPage(QStringLiteral("/duty/eula"))), std::move(reports));
}

void AgreementViewController::viewWillDisappear(bool animated)
{
    BaseViewController::viewWillDisappear(animated);
    dropFetch();
}

void AgreementViewController::dropFetch()
{
    // Dropping the task cancels it; it goes a turn later, since its own report may be what drops it.
    if (fetch_) {
        platform::mainQueue().async([gone = std::shared_ptr<Fetch>(fetch_.release())] {});
    }
}
