#include "kits/social/login/jx_social_auth_view_controller.h"

#include "kits/social/login/jx_social_api_request.h"
#include "kits/social/login/jx_social_config.h"
#include "kits/social/login/jx_social_error.h"
#include "kits/social/login/jx_social_user_vector.h"
#include "kits/social/login/jx_social_utility.h"
#include "kits/social/login/jx_social_waiting_hud.h"

#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/screen.h"
#include "platform/ui/web_view.h"

#include <QColor>

namespace social {

namespace {

constexpr int kDeclined = 150;
constexpr double kPadWidth = 550;
constexpr double kPadHeight = 640;
constexpr const char* kBlurScript = "document.activeElement.blur()";

QString latin(const char* text)
{
    return QString::fromLatin1(text);
}

ui::Color colorOf(const QVariant& value, const ui::Color& fallback)
{
    if (value.typeId() != QMetaType::QColor) {
        return fallback;
    }
    const QColor color = value.value<QColor>();
    return {color.redF(), color.greenF(), color.blueF(), color.alphaF()};
}

ui::Image imageOf(const QVariant& value)
{
    if (value.typeId() != QMetaType::QImage) {
        return {};
    }
    const QImage image = value.value<QImage>();
    return ui::Image(image, image.devicePixelRatio());
}

bool landscape()
{
    const auto orientation = ui::Screen::main() ? ui::Screen::main()->orientation() : ui::Orientation::Portrait;
    return orientation == ui::Orientation::LandscapeLeft || orientation == ui::Orientation::LandscapeRight;
}

/// Room left for the status bar above the header.
double statusAllowance(bool pad)
{
    return pad || JXSocialConfig::currentConfig().isStatusBarHidden ? 0 : 20;
}

/// The page's parameters: the fragment, or the query when there is none.
QVariantMap pageParams(const QUrl& url)
{
    const QString text = url.hasFragment() ? url.fragment(QUrl::FullyEncoded) : url.query(QUrl::FullyEncoded);
    return JXSocialUtility::parseURLParams(text);
}

} // namespace

JXSocialAuthorizeView::JXSocialAuthorizeView(std::unique_ptr<ui::WebView> webView, bool pad) : pad_(pad)
{
    const auto& theme = JXSocialConfig::currentConfig().theme;
    webView->setTag(kWebViewTag);
    addSubview(std::move(webView));
    auto header = std::make_unique<ui::View>();
    header->setTag(kHeaderTag);
    header->setBackgroundColor(colorOf(theme.value(latin(kThemeHeaderBackground)), ui::Color::rgb(246, 246, 246)));
    auto title = std::make_unique<ui::Label>();
    title->setTag(kTitleTag);
    title->setText(QStringLiteral("登录帐号"));
    title->setAlignment(ui::TextAlignment::Center);
    title->setFont(ui::Font::system(16));
    title->setBackgroundColor(ui::Color::clear());
    title->setTextColor(colorOf(theme.value(latin(kThemeHeaderTitle)), ui::Color::black()));
    header->addSubview(std::move(title));
    auto back = std::make_unique<ui::Button>();
    back->setTag(kBackTag);
    back->setImage(imageOf(theme.value(latin(kThemeGoBack))));
    back->addAction(
        ui::ControlEvent::TouchUpInside, [this](ui::Control&) { doClose(); }, this);
    header->addSubview(std::move(back));
    auto line = std::make_unique<ui::ImageView>();
    line->setTag(kSplitLineTag);
    const QImage split = JXSocialUtility::getSourceImage(QStringLiteral("common/JXSocialAuthSplitLine.png"),
                                                         JXSocialConfig::currentConfig().imageBundleName);
    if (!split.isNull()) {
        line->setImage(ui::Image(split, split.devicePixelRatio()).resizable({0, 1, 0, 1}));
    }
    header->addSubview(std::move(line));
    addSubview(std::move(header));
}

void JXSocialAuthorizeView::doClose()
{
    if (auto* web = static_cast<ui::WebView*>(viewWithTag(kWebViewTag))) {
        web->evaluateJavaScript(latin(kBlurScript));
    }
    if (onCancel) {
        onCancel();
    }
}

void JXSocialAuthorizeView::layoutSubviews()
{
    ui::View::layoutSubviews();
    const bool wide = landscape();
    if (pad_ && superview()) {
        const ui::Rect outer = superview()->bounds();
        const double width = wide ? kPadHeight : kPadWidth;
        const double height = wide ? kPadWidth : kPadHeight;
        const ui::Point center = this->center();
        setBounds({0, 0, width, height});
        setCenter(center.x == 0 && center.y == 0 ? ui::Point{outer.size.width / 2, outer.size.height / 2} : center);
    }
    setFrames(wide && !pad_);
}

void JXSocialAuthorizeView::setFrames(bool horizontal)
{
    const double width = bounds().size.width;
    const double height = bounds().size.height;
    const double top = statusAllowance(pad_);
    const double headerHeight = top + (horizontal ? 32 : 44);
    viewWithTag(kHeaderTag)->setFrame({0, 0, width, headerHeight});
    viewWithTag(kTitleTag)->setFrame({(width - 170) / 2, top + (horizontal ? 6 : 12), 170, 20});
    viewWithTag(kBackTag)->setFrame({0, top + (horizontal ? 4 : 8), 50, horizontal ? 24.0 : 28.0});
    viewWithTag(kSplitLineTag)->setFrame({0, headerHeight - 1, width, 2});
    viewWithTag(kWebViewTag)->setFrame({0, headerHeight, width, height - headerHeight});
}

JXSocialAuthBaseViewController::JXSocialAuthBaseViewController(const QString& platform, const QString& appId,
                                                               const QString& jxuss, const QStringList& scope,
                                                               JXSocialResult result)
    : JXSocialBaseViewController(JXSocialViewType::AuthPage), callback_(std::move(result)), platformType_(platform),
      scope_(scope), appId_(appId), dovez_(jxuss)
{}

JXSocialAuthBaseViewController::~JXSocialAuthBaseViewController() = default;

QUrl JXSocialAuthBaseViewController::authorizeUrl()
{
    return QUrl(JXSocialAPIRequest::openApiHost() + QStringLiteral("/social/oauth/2.0/authorize"));
}

QString JXSocialAuthBaseViewController::successUrl()
{
    return JXSocialAPIRequest::openApiHost() + QStringLiteral("/social/oauth/2.0/login_success");
}

QString JXSocialAuthBaseViewController::errorUrl()
{
    return JXSocialAPIRequest::openApiHost() + QStringLiteral("/social/oauth/2.0/error");
}

void JXSocialAuthBaseViewController::loadView()
{
    JXSocialBaseViewController::loadView();
    auto web = std::make_unique<ui::WebView>();
    webView_ = web.get();
    auto wrapped = wrap(std::move(web));
    authView_ = view()->addSubview(std::move(wrapped));
    view()->setBackgroundColor(ui::Color::clear());
}

QVariantMap JXSocialAuthBaseViewController::prepareAuthParams() const
{
    const auto& config = JXSocialConfig::currentConfig();
    QVariantMap params{{QStringLiteral("response_type"), QStringLiteral("token")},
                       {QStringLiteral("redirect_uri"), QStringLiteral("oob")},
                       {QStringLiteral("secure"), QStringLiteral("1")},
                       {QStringLiteral("display"), QStringLiteral("mobile")}};
    auto put = [&](const char* key, const QString& value) {
        if (!value.isNull()) {
            params.insert(latin(key), value);
        }
    };
    put("media_type", platformType_);
    if (!scope_.isEmpty()) {
        params.insert(QStringLiteral("scope"), scope_.join(QLatin1Char(',')));
    }
    put("client_id", config.apiKey);
    put("statis_appid", appId_);
    put("dovez", dovez_);
    put("cuid", config.cuid);
    put("cua", config.cua);
    put("cut", config.cut);
    put("crd", config.crd);
    return params;
}

QByteArray JXSocialAuthBaseViewController::generateBody() const
{
    QStringList pairs;
    const QVariantMap params = prepareAuthParams();
    for (auto it = params.begin(); it != params.end(); ++it) {
        pairs << it.key() + QLatin1Char('=') + JXSocialUtility::encodeString(it.value().toString());
    }
    return pairs.join(QLatin1Char('&')).toUtf8();
}

void JXSocialAuthBaseViewController::loadAuthWebPage()
{
    view();
    ui::Weak<ui::ViewController> weak(this);
    auto self = [weak] { return static_cast<JXSocialAuthBaseViewController*>(weak.get()); };
    webView_->shouldStartLoad = [self](const QUrl& url, ui::WebNavigationType, bool mainFrame) {
        auto* page = self();
        return !page || !mainFrame || page->shouldStartLoad(url);
    };
    webView_->onFinish = [self] {
        if (auto* page = self()) {
            page->didFinishLoad();
        }
    };
    webView_->onFail = [self](const platform::Error& error) {
        if (auto* page = self()) {
            page->didFail(error);
        }
    };
    webView_->post(authorizeUrl(), generateBody());
}

bool JXSocialAuthBaseViewController::shouldStartLoad(const QUrl& url)
{
    const QString text = url.toString(QUrl::FullyEncoded);
    const QVariantMap params = pageParams(url);
    if (text.startsWith(errorUrl())) {
        const qint64 code = JXSocialUtility::integerOf(params.value(QStringLiteral("error_code"))).value_or(0);
        if (code == kDeclined) {
            report(2, {}, std::nullopt);
        } else {
            report(1, {},
                   JXSocialError::errorWithErrorCode(JXSocialError::codeOf(code), QStringLiteral("授权过程发生错误")));
        }
        closeAuthorizeController();
        return false;
    }
    if (text.startsWith(successUrl()) && params.contains(QStringLiteral("access_token"))) {
        JXSocialUserInfo info;
        info.storeTokenInfo(params);
        JXSocialUserVector::defaultUserVector().updateUserInfo(info, platformType_);
        report(0, params, std::nullopt);
        closeAuthorizeController();
        return false;
    }
    if (!progressShown_) {
        progressShown_ = true;
        progressView_ = std::make_unique<JXSocialWaitingHUD>(*view(), QStringLiteral("加载中"), true);
    }
    return true;
}

void JXSocialAuthBaseViewController::didFinishLoad()
{
    if (platformType_ == QLatin1String("sinaweibo") || platformType_ == QLatin1String("qqweibo")) {
        webView_->evaluateJavaScript(
            QStringLiteral("document.getElementsByName(\"viewport\")[0].content = \"width=%1, initial-scale=1.0, "
                           "minimum-scale=1.0, maximum-scale=1.0, user-scalable=no\";")
                .arg(QString::number(webView_->bounds().size.width, 'f', 6)));
    }
    progressView_.reset();
}

void JXSocialAuthBaseViewController::didFail(const platform::Error& error)
{
    progressView_.reset();
    // A navigation the page itself refused (the caught redirects) ends its load as interrupted: no failure.
    const bool interrupted =
        error.domain == QLatin1String(ui::WebErrorDomain) && error.code == static_cast<int>(ui::WebError::Interrupted);
    if (interrupted || ended_ || isClosing()) {
        return;
    }
    if (!callback_) {
        ended_ = true;
        JXSocialUtility::showErrorAlertWithError(error);
        closeAuthorizeController();
        return;
    }
    report(1, {}, error);
    closeAuthorizeController();
}

void JXSocialAuthBaseViewController::userDidCancel()
{
    if (isClosing()) {
        return;
    }
    report(2, {}, std::nullopt);
    closeAuthorizeController();
}

void JXSocialAuthBaseViewController::report(int code, const QVariant& response,
                                            const std::optional<platform::Error>& error)
{
    // A page reports once: later answers of a page that is going find no block.
    ended_ = true;
    JXSocialResult callback = std::move(callback_);
    callback_ = nullptr;
    if (callback) {
        callback(code, platformType_, response, error);
    }
}

void JXSocialAuthBaseViewController::closeAuthorizeController()
{
    if (!isAttachedToSocialPage_) {
        close(true);
    }
}

void JXSocialAuthBaseViewController::stopPage()
{
    callback_ = nullptr;
    if (webView_) {
        webView_->shouldStartLoad = nullptr;
        webView_->onFinish = nullptr;
        webView_->onFail = nullptr;
        webView_->stop();
    }
}

void JXSocialAuthBaseViewController::viewControllerDidShow()
{
    JXSocialBaseViewController::viewControllerDidShow();
    loadAuthWebPage();
}

void JXSocialAuthBaseViewController::viewControllerWillClose()
{
    JXSocialBaseViewController::viewControllerWillClose();
    if (webView_) {
        webView_->evaluateJavaScript(latin(kBlurScript));
        webView_->shouldStartLoad = nullptr;
        webView_->onFinish = nullptr;
        webView_->onFail = nullptr;
    }
}

std::unique_ptr<ui::View> JXSocialAuthViewController::wrap(std::unique_ptr<ui::WebView> webView)
{
    auto view = std::make_unique<JXSocialAuthorizeView>(std::move(webView), false);
    view->onCancel = [this] { userDidCancel(); };
    view->setFrame(this->view()->bounds());
    view->setAutoresizingMask(ui::FlexibleSize);
    return view;
}

void JXSocialAuthViewController::viewControllerWillShow()
{
    JXSocialBaseViewController::viewControllerWillShow();
    const double height = view()->bounds().size.height;
    authView_->setCenter({authView_->center().x, height + authView_->bounds().size.height / 2});
}

void JXSocialAuthViewController::viewControllerWillOnForeground()
{
    const double height = view()->bounds().size.height;
    authView_->setCenter({authView_->center().x, height - authView_->bounds().size.height / 2});
}

void JXSocialAuthViewController::viewControllerWillOnBackground()
{
    const double height = view()->bounds().size.height;
    authView_->setCenter({authView_->center().x, height + authView_->bounds().size.height / 2});
}

std::unique_ptr<ui::View> JXSocialAuthViewController_iPad::wrap(std::unique_ptr<ui::WebView> webView)
{
    auto view = std::make_unique<JXSocialAuthorizeView>(std::move(webView), true);
    view->onCancel = [this] { userDidCancel(); };
    if (JXSocialConfig::currentConfig().theme.value(latin(kThemeCornerFlag)).toBool()) {
        view->setCornerRadius(6);
    }
    view->setClipsToBounds(true);
    view->setFrame({0, 0, kPadWidth, kPadHeight});
    return view;
}

void JXSocialAuthViewController_iPad::viewControllerWillShow()
{
    JXSocialBaseViewController::viewControllerWillShow();
    authView_->layoutIfNeeded();
    const ui::Size size = view()->bounds().size;
    authView_->setCenter({size.width / 2, size.height + authView_->bounds().size.height / 2});
}

void JXSocialAuthViewController_iPad::viewControllerWillOnForeground()
{
    const ui::Size size = view()->bounds().size;
    authView_->setCenter({size.width / 2, size.height / 2});
}

void JXSocialAuthViewController_iPad::viewControllerWillOnBackground()
{
    const ui::Size size = view()->bounds().size;
    authView_->setCenter({size.width / 2, size.height + authView_->bounds().size.height / 2});
}

} // namespace social
