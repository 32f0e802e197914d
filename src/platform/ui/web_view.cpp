#include "platform/ui/web_view.h"

#include "platform/net/http_client.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/log.h"
#include "platform/ui/screen.h"
#include "platform/ui/web_bridge.h"
#include "platform/ui/web_cookie_store.h"
#include "platform/ui/web_engine_entry.h"

#include <QFile>
#include <QHostAddress>
#include <QJSValue>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QSslCertificate>
#include <QUrlQuery>

#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <memory>

namespace ui {

namespace {

// The page's view. A certificate that the engine cannot place is taken only when the authorities that the HTTP
// client trusts vouch for it; every other certificate error is refused. Custom schemes reach the veto (and stop
// there).
const char* const PageSource = R"(
import QtQuick
import QtWebEngine

WebEngineView {
    property QtObject bridge
    settings.localContentCanAccessFileUrls: false
    settings.localContentCanAccessRemoteUrls: false
    settings.unknownUrlSchemePolicy: WebEngineSettings.AllowAllUnknownUrlSchemes
    settings.javascriptCanOpenWindows: false
    settings.errorPageEnabled: false
    onNavigationRequested: function(request) {
        if (!bridge.allowNavigation(request.url.toString(), request.navigationType, request.isMainFrame))
            request.reject()
    }
    onNewWindowRequested: function(request) {
        if (bridge.allowNavigation(request.requestedUrl.toString(), 0, true))
            url = request.requestedUrl
    }
    onLoadingChanged: function(info) {
        bridge.loadingChanged(info.url.toString(), info.status, info.errorCode, info.errorString, info.errorDomain)
    }
    onCertificateError: function(error) {
        if (error.type === WebEngineCertificateError.CertificateAuthorityInvalid && bridge.trustsChain(error))
            error.acceptCertificate()
        else
            error.rejectCertificate()
    }
    function evaluate(id, script) {
        runJavaScript(script, function(result) { bridge.scriptFinished(id, result) })
    }
}
)";

// Navigation status values of the page's loading report.
constexpr int LoadStarted = 0;
constexpr int LoadStopped = 1;
constexpr int LoadSucceeded = 2;
constexpr int LoadFailed = 3;
constexpr int AbortedCode = -3; // a load that another one replaced

/// The chain of a certificate error, leaf first: the page's language shows the error without it.
QList<QSslCertificate> certificateChainOf(const QVariant& error)
{
    using ChainOf = QList<QSslCertificate> (*)(const void* error);
    const auto chainOf =
        webEngineEntry<ChainOf>("libQt6WebEngineCore.so.6", "_ZNK26QWebEngineCertificateError16certificateChainEv");
    if (!chainOf || qstrcmp(error.metaType().name(), "QWebEngineCertificateError") != 0) {
        return {};
    }
    return chainOf(error.constData());
}

QString hostOf(const QVariant& error)
{
    const QMetaObject* type = error.metaType().metaObject();
    const int url = type ? type->indexOfProperty("url") : -1;
    return url < 0 ? QString() : type->property(url).readOnGadget(error.constData()).toUrl().host();
}

/// Whether the chain, leaf first, leads to an authority of the system's store or of the extra CA file and names
/// the host, as the HTTP client checks a peer.
bool vouchedFor(const QList<QSslCertificate>& chain, const QString& host, const QString& extraCaFile)
{
    if (chain.isEmpty() || host.isEmpty()) {
        return false;
    }
    const auto x509 = [](const QSslCertificate& certificate) {
        const QByteArray der = certificate.toDer();
        const auto* bytes = reinterpret_cast<const unsigned char*>(der.constData());
        return d2i_X509(nullptr, &bytes, der.size());
    };
    std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> store(X509_STORE_new(), X509_STORE_free);
    std::unique_ptr<X509, decltype(&X509_free)> leaf(x509(chain.front()), X509_free);
    std::unique_ptr<STACK_OF(X509), void (*)(STACK_OF(X509)*)> intermediates(
        sk_X509_new_null(), [](STACK_OF(X509) * stack) { sk_X509_pop_free(stack, X509_free); });
    std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)> context(X509_STORE_CTX_new(), X509_STORE_CTX_free);
    if (!store || !leaf || !intermediates || !context || X509_STORE_set_default_paths(store.get()) != 1 ||
        X509_STORE_load_file(store.get(), QFile::encodeName(extraCaFile).constData()) != 1) {
        return false;
    }
    for (qsizetype i = 1; i < chain.size(); ++i) {
        if (X509* certificate = x509(chain[i]); !certificate || sk_X509_push(intermediates.get(), certificate) == 0) {
            X509_free(certificate);
            return false;
        }
    }
    if (X509_STORE_CTX_init(context.get(), store.get(), leaf.get(), intermediates.get()) != 1) {
        return false;
    }
    X509_VERIFY_PARAM* rules = X509_STORE_CTX_get0_param(context.get());
    X509_VERIFY_PARAM_set_purpose(rules, X509_PURPOSE_SSL_SERVER);
    const QByteArray name = host.toUtf8();
    const bool named = QHostAddress(host).isNull() ? X509_VERIFY_PARAM_set1_host(rules, name.constData(), 0) == 1
                                                   : X509_VERIFY_PARAM_set1_ip_asc(rules, name.constData()) == 1;
    return named && X509_verify_cert(context.get()) == 1;
}

bool isWebScheme(const QString& scheme)
{
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

bool staysInView(const QUrl& url)
{
    const QString scheme = url.scheme();
    return isWebScheme(scheme) || scheme == QLatin1String("about") || scheme == QLatin1String("data");
}

} // namespace

WebView::WebView(const Rect& frame) : View(frame)
{
    setClipsToBounds(true);
    create();
}

WebView::~WebView()
{
    if (page_) {
        page_->setParentItem(nullptr);
    }
    if (bridge_) {
        bridge_->navigation = nullptr;
        bridge_->loading = nullptr;
        bridge_->scriptResult = nullptr;
        bridge_->chainTrusted = nullptr;
    }
    object_.reset();
}

bool WebView::isEngineLoaded()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly)) {
        return false;
    }
    return maps.readAll().contains("libQt6WebEngineCore");
}

void WebView::create()
{
    Screen* screen = Screen::main();
    if (!screen) {
        platform::logError("ui", QStringLiteral("a web view needs a screen"));
        return;
    }
    prepareWebEngine();
    bridge_ = std::make_unique<WebBridge>();
    bridge_->navigation = [this](const QString& url, int type, bool mainFrame) { return allow(url, type, mainFrame); };
    bridge_->loading = [this](const QString& url, int status, int code, const QString& text, int domain) {
        loadingChanged(url, status, code, text, domain);
    };
    bridge_->chainTrusted = [](const QVariant& error) {
        const QString extraCaFile = platform::HttpClient::shared().extraCaFile();
        return !extraCaFile.isEmpty() && vouchedFor(certificateChainOf(error), hostOf(error), extraCaFile);
    };
    bridge_->scriptResult = [this](int id, const QVariant& result) {
        auto it = scripts_.find(id);
        if (it == scripts_.end()) {
            return;
        }
        auto done = std::move(it->second);
        scripts_.erase(it);
        if (done) {
            done(result.canConvert<QJSValue>() ? result.value<QJSValue>().toVariant() : result);
        }
    };
    QQmlComponent& component = screen->qmlComponent(PageSource);
    // A component that did not compile (without the web engine's module) must not be asked for an object: that
    // would not fail cleanly.
    if (!component.isError()) {
        object_.reset(component.createWithInitialProperties(
            {{QStringLiteral("bridge"), QVariant::fromValue<QObject*>(bridge_.get())}}));
    }
    page_ = qobject_cast<QQuickItem*>(object_.get());
    if (!page_) {
        platform::logError("ui", QStringLiteral("the web view could not be made: %1").arg(component.errorString()));
        return;
    }
    page_->setParentItem(contentItem());
    page_->setZ(-1); // views added to the web view lie on top of the page
    WebCookieStore::shared().attach(page_->property("profile").value<QObject*>());
    layoutSubviews();
}

void WebView::layoutSubviews()
{
    if (page_) {
        const Rect b = bounds();
        page_->setPosition(QPointF(b.x(), b.y()));
        page_->setSize(QSizeF(b.width(), b.height()));
    }
}

void WebView::boundsDidChange(const Rect& old)
{
    View::boundsDidChange(old);
    layoutSubviews();
}

void WebView::fail(int code, const QString& message, const QUrl& url)
{
    if (!onFail) {
        return;
    }
    platform::Error error{
        QString::fromLatin1(WebErrorDomain), code, message, {{QStringLiteral("url"), url.toString()}}};
    // Reported later, as a page's own failures are.
    Weak<View> self(this);
    platform::mainQueue().async([self, error] {
        if (auto* view = static_cast<WebView*>(self.get()); view && view->onFail) {
            view->onFail(error);
        }
    });
}

void WebView::load(const QUrl& url)
{
    if (!isWebScheme(url.scheme())) {
        fail(int(WebError::RefusedScheme), QStringLiteral("only http and https pages are shown"), url);
        return;
    }
    if (!page_) {
        return;
    }
    // A load waits until the cookies set before it are in.
    pendingLoad_ = WebCookieStore::shared().whenReady([this, url] { page_->setProperty("url", url); });
}

void WebView::loadHtml(const QString& html, const QUrl& baseUrl)
{
    if (baseUrl.isLocalFile()) {
        fail(int(WebError::RefusedScheme), QStringLiteral("local files are not shown"), baseUrl);
        return;
    }
    loadOwnDocument(html, baseUrl, baseUrl);
}

void WebView::loadOwnDocument(const QString& html, const QUrl& baseUrl, const QUrl& asked)
{
    if (page_) {
        pendingLoad_ = WebCookieStore::shared().whenReady([this, html, baseUrl, asked] {
            ownDocument_ = asked;
            QMetaObject::invokeMethod(page_, "loadHtml", Q_ARG(QString, html), Q_ARG(QUrl, baseUrl));
        });
    }
}

void WebView::post(const QUrl& url, const QByteArray& formBody)
{
    if (!isWebScheme(url.scheme())) {
        fail(int(WebError::RefusedScheme), QStringLiteral("only http and https pages are shown"), url);
        return;
    }
    // A page with the form, sent as soon as it is there; every value is escaped, never markup.
    QString inputs;
    const QUrlQuery fields(QString::fromUtf8(formBody));
    for (const auto& [name, value] : fields.queryItems(QUrl::FullyDecoded)) {
        inputs += QStringLiteral("<input type=\"hidden\" name=\"%1\" value=\"%2\">")
                      .arg(name.toHtmlEscaped(), value.toHtmlEscaped());
    }
    const QString html = QStringLiteral("<html><body><form method=\"post\" action=\"%1\">%2</form>"
                                        "<script>document.forms[0].submit()</script></body></html>")
                             .arg(url.toString(QUrl::FullyEncoded).toHtmlEscaped(), inputs);
    // The veto is asked about the target when the form goes, not about the page that carries it.
    loadOwnDocument(html, QUrl(QStringLiteral("about:blank")), QUrl());
}

void WebView::stop()
{
    if (page_) {
        QMetaObject::invokeMethod(page_, "stop");
    }
}

void WebView::reload()
{
    if (page_) {
        QMetaObject::invokeMethod(page_, "reload");
    }
}

void WebView::goBack()
{
    if (page_) {
        QMetaObject::invokeMethod(page_, "goBack");
    }
}

bool WebView::canGoBack() const
{
    return page_ && page_->property("canGoBack").toBool();
}

QUrl WebView::url() const
{
    return page_ ? page_->property("url").toUrl() : QUrl();
}

QString WebView::title() const
{
    return page_ ? page_->property("title").toString() : QString();
}

bool WebView::isLoading() const
{
    return page_ && page_->property("loading").toBool();
}

void WebView::evaluateJavaScript(const QString& script, std::function<void(const QVariant&)> done)
{
    if (!page_) {
        return;
    }
    const int id = ++nextScript_;
    scripts_[id] = std::move(done);
    QMetaObject::invokeMethod(page_, "evaluate", Q_ARG(QVariant, id), Q_ARG(QVariant, script));
}

bool WebView::allow(const QString& text, int type, bool mainFrame)
{
    const QUrl url(text);
    if (url.isLocalFile()) {
        return false; // no local files, whoever asks
    }
    QUrl asked = url;
    if (mainFrame && ownDocument_ && url.scheme() == QLatin1String("data")) {
        asked = *std::exchange(ownDocument_, std::nullopt);
        if (asked.isEmpty()) {
            return true;
        }
    }
    bool allowed = true;
    if (shouldStartLoad) {
        allowed =
            shouldStartLoad(asked, WebNavigationType(std::clamp(type, 0, int(WebNavigationType::Redirect))), mainFrame);
    }
    // Custom schemes are the app's business: the delegate saw them, the desktop never does.
    allowed = allowed && staysInView(url);
    if (!allowed && mainFrame && loading_ && type == int(WebNavigationType::Redirect)) {
        // The load was on its way there (a redirect): it ends here, or it would never end.
        loading_ = false;
        fail(int(WebError::Interrupted), QStringLiteral("the load was refused on its way"), url);
        QMetaObject::invokeMethod(page_, "stop", Qt::QueuedConnection);
    }
    return allowed;
}

void WebView::loadingChanged(const QString& url, int status, int errorCode, const QString& errorText, int errorDomain)
{
    (void)errorDomain;
    if (!staysInView(QUrl(url))) {
        // A link of the app's own scheme: the engine announces its load before asking the veto, which refuses
        // it whatever the delegate says. No page starts or ends for it.
        return;
    }
    loading_ = status == LoadStarted;
    if (!loading_) {
        ownDocument_.reset();
    }
    switch (status) {
    case LoadStarted:
        if (onStart) {
            onStart();
        }
        break;
    case LoadSucceeded:
        if (onFinish) {
            onFinish();
        }
        break;
    case LoadStopped:
        break;
    case LoadFailed:
        if (errorCode == AbortedCode) {
            break; // superseded by another load, or refused by the veto
        }
        fail(int(WebError::LoadFailed), errorText, QUrl(url));
        break;
    default:
        break;
    }
}

} // namespace ui
