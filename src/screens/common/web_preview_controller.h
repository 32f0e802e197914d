#pragma once
/// The in-app web screen: hands the page's host the login cookie, loads the page under a simulated loading bar,
/// takes its title from the page and shows a fail view that retries on a tap.

#include "screens/common/base_view_controller.h"
#include "screens/common/double_state_button.h"

#include "platform/runtime/connection.h"
#include "platform/ui/weak.h"

#include <QNetworkCookie>
#include <QString>

#include <optional>

namespace ui {
class WebView;
}
class WebLoadingIndicator;

class WebPreviewController : public BaseViewController {
public:
    enum FailViewTag : int { FailContainerTag = 101, FailLabelTag = 102, FailImageTag = 103 };

    WebPreviewController();
    ~WebPreviewController() override;

    QString webUrl() const { return webUrl_; }
    void setWebUrl(const QString& url) { webUrl_ = url; }
    /// Kinds 1 and 2 get the client's query parameters; the app's own screens open kind 0.
    unsigned webType() const { return webType_; }
    void setWebType(unsigned type) { webType_ = type; }
    /// An optional refresh button, wired to handleBarBtnRefreshAction by the opener.
    void setWebRefreshBtn(DoubleStateButton* button) { webRefreshBtn_ = button; }

    /// The login cookie for the page's host, when someone is logged in.
    void setCookie();
    /// A session cookie of the four parts; none without a name, a value or a domain.
    static std::optional<QNetworkCookie> getCookie(const QString& name, const QString& value, const QString& domain,
                                                   const QString& path);
    /// The address the page is requested at: webUrl, with the client's parameters for kinds 1 and 2.
    QString requestAddress() const;
    void startLoadWebRequest();
    void refresh();
    void toggleWebPreview();
    void makeWebFailViewHidden(bool hidden);
    void showProgressView();
    void finishProgressView();
    void hidenProgressView();
    void handleBarBtnRefreshAction();

    ui::WebView* webView() const { return webView_; }
    WebLoadingIndicator* progressIndicatorView() const { return progressIndicatorView_; }
    bool isHasFinish() const { return isHasFinish_; }

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    void setupWebFailView();
    void webViewDidStartLoad();
    void webViewDidFinishLoad();
    void webViewDidFailLoad();
    void setRefreshPressed(bool pressed);
    /// Loads once the cookies set so far have reached the web engine.
    void loadWhenCookiesAreIn(const QUrl& url);

    QString webUrl_;
    unsigned webType_ = 0;
    ui::WebView* webView_ = nullptr;
    WebLoadingIndicator* progressIndicatorView_ = nullptr;
    bool isHasFinish_ = false;
    ui::Weak<DoubleStateButton> webRefreshBtn_;
    platform::Connection cookiesReady_;
};

/// The product's pages: logo, slogan, version badge and three links.
class AboutViewController final : public BaseViewController {
public:
    void wapButtonClicked();
    void agreementButtonClicked();
    void rightButtonClicked();

    /// The product web site's address with a path.
    static QString productPage(const QString& path);

protected:
    void loadView() override;
    void viewDidLoad() override;

private:
    void layout();
    void open(const QString& path);

    ui::View* logo_ = nullptr;
    ui::View* slogan_ = nullptr;
    ui::View* footer_ = nullptr;
    ui::View* badge_ = nullptr;
    ui::View* wapButton_ = nullptr;
    ui::View* agreementButton_ = nullptr;
    ui::View* rightButton_ = nullptr;
    ui::View* leftLine_ = nullptr;
    ui::View* rightLine_ = nullptr;
};

/// The agreement page, fetched and shown with the page's colour changed to the app's.
class AgreementViewController final : public BaseViewController {
public:
    AgreementViewController();
    ~AgreementViewController() override;

    ui::WebView* webView() const { return webView_; }
    bool isFetching() const;

protected:
    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;

private:
    void dropFetch();

    ui::WebView* webView_ = nullptr;
    struct Fetch;
    std::unique_ptr<Fetch> fetch_;
};
