#pragma once
/// The FAQ page: the service's help pages in a web view, whose command links open the compose screen, another
/// question or a thank-you alert; it registers the client and marks unread replies with a red dot.

#include "kits/feedback/fenn_base_view_controller.h"
#include "kits/feedback/fenn_engine.h"
#include "kits/feedback/fenn_waiting_view_contrller.h"

#include <QUrl>
#include <optional>

namespace ui {
class Button;
class Label;
class WebView;
} // namespace ui

namespace feedback {

class FennWebViewController final : public FennBaseViewController, public EngineDelegate, public WaitingViewDelegate {
public:
    enum Type : qint32 { HelpList = 0, HotQuestion = 1 };
    static constexpr int RedDotTag = 0x7EDD07;

    explicit FennWebViewController(qint32 type = HelpList);
    ~FennWebViewController() override;

    qint32 type() const { return type_; }
    QString itemID() const { return itemID_; }
    void setItemID(const QString& itemID) { itemID_ = itemID; }

    /// The page address for the current identity; none before registration.
    std::optional<QUrl> pageUrl() const;
    void loadHtmlPage();
    void requestAppID();
    void requestNewFeedback();
    void didRecieveMsg(const QVariantMap& result) override;
    void goToProblem(const QString& questionID);
    void goToFeedbackInput(const std::optional<QString>& feedID);
    void goToMyFeedback();
    /// Works before the view exists too: the texts are applied when it loads.
    void updateNavItemText(const std::optional<QString>& title, const std::optional<QString>& rightText);
    void loadTimeOutTip() override;
    void setSendButEnable(bool enable) { (void)enable; }
    void backBtnClick();
    void reloadPage();

    /// Acts on a link the page follows; false for the command schemes, which never load.
    bool handleLink(const QUrl& url);

    ui::WebView* webView() const { return webView_; }
    ui::Button* rightButton() const { return rightButton_; }
    FennWaitingViewContrller* waitingVC() const { return waitingVC_.get(); }

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

private:
    void startSpinner();
    void stopSpinner();
    void showAlert(const QString& title);
    void applyNavTexts();

    qint32 type_;
    QString itemID_;
    ui::WebView* webView_ = nullptr;
    ui::Label* titleLabel_ = nullptr;
    ui::Button* rightButton_ = nullptr;
    std::unique_ptr<FennWaitingViewContrller> waitingVC_;
    std::optional<QString> pendingTitle_;
    std::optional<QString> pendingRightText_;
    bool hasPendingRight_ = false;
};

} // namespace feedback
