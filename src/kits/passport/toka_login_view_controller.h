#pragma once
/// The passport login screen: the service's login page in a web view, with its own close control. A login
/// reported by the page is stored and handed to the manager's delegate; dismissing the screen is the app's job.
/// A page that cannot load shows the fail view, whose tap loads it again.

#include "platform/ui/geometry.h"
#include "platform/ui/view_controller.h"

#include <QUrl>

#include <memory>

namespace ui {
class Button;
class View;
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
    /// Shown while the login page could not be loaded; a tap on it tries again.
    ui::View* failView() const { return failView_; }
    bool prefersStatusBarHidden() const override { return false; }

protected:
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    void close();
    std::unique_ptr<ui::View> makeFailView(const ui::Rect& frame);
    void retry();

    ui::WebView* web_ = nullptr;
    ui::View* failView_ = nullptr;
    ui::Button* closeButton_ = nullptr;
    bool pageShown_ = false;
    bool loginNotKept_ = false; // the fail view says so until a tap tries again, whatever the page does meanwhile
};

} // namespace passport
