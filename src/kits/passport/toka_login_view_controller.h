#pragma once
/// The passport login screen: the service's login page in a web view, with its own close control. A login
/// reported by the page is stored and handed to the manager's delegate; dismissing the screen is the app's job.

#include "platform/ui/view_controller.h"

#include <QUrl>

namespace ui {
class Button;
class WebView;
} // namespace ui

namespace passport {

class TokaLoginViewController : public ui::ViewController {
public:
    /// The scheme by which the login page reports its result.
    static constexpr const char* ResultScheme = "toka";

    TokaLoginViewController();
    ~TokaLoginViewController() override;

    /// The address of the login page, with the kit's configuration and login options.
    static QUrl loginPageUrl();
    /// Takes a result URL the page navigated to from `pageUrl`; true when it held a complete login.
    bool takeResult(const QUrl& result, const QUrl& pageUrl);

    ui::WebView* webView() const { return web_; }
    bool prefersStatusBarHidden() const override { return false; }

protected:
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    void close();

    ui::WebView* web_ = nullptr;
    ui::Button* closeButton_ = nullptr;
};

} // namespace passport
