#pragma once
/// A web page inside the view tree: loads URLs, HTML and form posts, lets its owner veto every navigation, runs
/// scripts.

#include "platform/runtime/connection.h"
#include "platform/runtime/result.h"
#include "platform/ui/view.h"

#include <QByteArray>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace ui {

enum class WebNavigationType : int {
    LinkClicked = 0,
    Typed = 1,
    FormSubmitted = 2,
    BackForward = 3,
    Reload = 4,
    Other = 5,
    Redirect = 6,
};

/// The domain of the errors a web view reports.
inline const char* const WebErrorDomain = "ui.web";
/// The codes of that domain. Interrupted: a load ended because the veto refused where it was going (a redirect).
enum class WebError : int { RefusedScheme = 1, LoadFailed = 2, CertificateRefused = 3, Interrupted = 4 };

class WebView final : public View {
public:
    explicit WebView(const Rect& frame = {});
    ~WebView() override;

    /// http and https only: local files and other schemes are refused with a failure.
    void load(const QUrl& url);
    void loadHtml(const QString& html, const QUrl& baseUrl = QUrl(QStringLiteral("about:blank")));
    /// Posts a form-encoded body ("a=1&b=2") to the URL.
    void post(const QUrl& url, const QByteArray& formBody);
    void stop();
    void reload();
    void goBack();
    bool canGoBack() const;
    QUrl url() const;
    QString title() const;
    bool isLoading() const;

    /// Runs a script in the page; the result arrives later, on the main thread.
    void evaluateJavaScript(const QString& script, std::function<void(const QVariant&)> done = {});

    /// Asked for every navigation of the page, redirects and custom schemes included; false refuses it.
    /// Schemes other than http, https, about and data never leave the view, whatever the answer.
    std::function<bool(const QUrl& url, WebNavigationType type, bool mainFrame)> shouldStartLoad;
    std::function<void()> onStart;
    std::function<void()> onFinish;
    /// A real failure only: a stopped or superseded load is none.
    std::function<void(const platform::Error& error)> onFail;

    /// Whether the web engine has been loaded into this process (it is, with the first web view).
    static bool isEngineLoaded();

protected:
    void layoutSubviews() override;
    void boundsDidChange(const Rect& old) override;

private:
    void create();
    void loadOwnDocument(const QString& html, const QUrl& baseUrl, const QUrl& asked);
    bool allow(const QString& url, int type, bool mainFrame);
    void loadingChanged(const QString& url, int status, int errorCode, const QString& errorText, int errorDomain);
    void fail(int code, const QString& message, const QUrl& url);

    std::unique_ptr<class WebBridge> bridge_;
    std::unique_ptr<QObject> object_;
    QQuickItem* page_ = nullptr;
    std::map<int, std::function<void(const QVariant&)>> scripts_;
    int nextScript_ = 0;
    platform::Connection pendingLoad_;
    bool loading_ = false;
    /// Set while the view's own document (loadHtml, post) is on its way: its internal data: URL is never
    /// shown to the veto, which is asked about this URL instead (an empty one: not asked).
    std::optional<QUrl> ownDocument_;
};

} // namespace ui
