#pragma once
/// The web authorization page: posts the open API's OAuth form in a web view, lets the user log in there and
/// catches the page's success or error redirect, storing the token it carries.

#include "kits/social/login/jx_social_base_view_controller.h"
#include "kits/social/login/jx_social_request_operation.h"

#include <QStringList>
#include <QUrl>

namespace ui {
class Button;
class Label;
class WebView;
} // namespace ui

namespace social {

class JXSocialWaitingHUD;

/// The header bar with a back button and the title, above the web view.
class JXSocialAuthorizeView final : public ui::View {
public:
    static constexpr int kWebViewTag = 401;
    static constexpr int kHeaderTag = 402;
    static constexpr int kTitleTag = 403;
    static constexpr int kBackTag = 404;
    static constexpr int kSplitLineTag = 405;

    JXSocialAuthorizeView(std::unique_ptr<ui::WebView> webView, bool pad);
    std::function<void()> onCancel;
    void doClose();
    void layoutSubviews() override;

private:
    void setFrames(bool landscape);
    bool pad_;
};

class JXSocialAuthBaseViewController : public JXSocialBaseViewController {
public:
    JXSocialAuthBaseViewController(const QString& platform, const QString& appId, const QString& jxuss,
                                   const QStringList& scope, JXSocialResult result);
    ~JXSocialAuthBaseViewController() override;

    void loadAuthWebPage();
    QVariantMap prepareAuthParams() const;
    QByteArray generateBody() const;
    void closeAuthorizeController();
    /// Set by a screen that embeds the page and removes it itself.
    void setAttachedToSocialPage(bool attached) { isAttachedToSocialPage_ = attached; }
    /// Stops loading and forgets the result block: the page reports nothing more.
    void stopPage();

    ui::WebView* webView() const { return webView_; }
    const QString& platformType() const { return platformType_; }
    /// The form's address and the two redirects the page ends in.
    static QUrl authorizeUrl();
    static QString successUrl();
    static QString errorUrl();

    /// Decides on one navigation of the page; false when the page has ended there.
    bool shouldStartLoad(const QUrl& url);
    void userDidCancel();

protected:
    void loadView() override;
    void viewControllerDidShow() override;
    void viewControllerWillClose() override;
    /// The web view in its header frame, made by the subclass's layout.
    virtual std::unique_ptr<ui::View> wrap(std::unique_ptr<ui::WebView> webView) = 0;

    ui::View* authView_ = nullptr;

private:
    void report(int code, const QVariant& response, const std::optional<platform::Error>& error);
    void didFinishLoad();
    void didFail(const platform::Error& error);

    JXSocialResult callback_;
    bool ended_ = false; // reported, or its failure shown
    ui::WebView* webView_ = nullptr;
    QString platformType_;
    bool isAttachedToSocialPage_ = false;
    std::unique_ptr<JXSocialWaitingHUD> progressView_;
    bool progressShown_ = false;
    QStringList scope_;
    QString appId_;
    QString dovez_;
};

/// The iPhone page: a full-screen panel that slides up from the bottom edge.
class JXSocialAuthViewController final : public JXSocialAuthBaseViewController {
public:
    using JXSocialAuthBaseViewController::JXSocialAuthBaseViewController;

protected:
    std::unique_ptr<ui::View> wrap(std::unique_ptr<ui::WebView> webView) override;
    void viewControllerWillShow() override;
    void viewControllerWillOnForeground() override;
    void viewControllerWillOnBackground() override;
};

/// The iPad page: a 550 × 640 card in the middle of the screen.
class JXSocialAuthViewController_iPad final : public JXSocialAuthBaseViewController {
public:
    using JXSocialAuthBaseViewController::JXSocialAuthBaseViewController;

protected:
    std::unique_ptr<ui::View> wrap(std::unique_ptr<ui::WebView> webView) override;
    void viewControllerWillShow() override;
    void viewControllerWillOnForeground() override;
    void viewControllerWillOnBackground() override;
};

} // namespace social
