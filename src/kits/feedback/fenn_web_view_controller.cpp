#include "kits/feedback/fenn_web_view_controller.h"

#include "kits/feedback/fenn_feedback_input_view_controller.h"
#include "kits/feedback/fenn_feedback_list_view_controller.h"
#include "kits/feedback/fenn_utils.h"
#include "kits/feedback/user_app_info_manager.h"
#include "platform/device/device_profile.h"
#include "platform/runtime/log.h"
#include "platform/runtime/registry.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_item.h"
#include "platform/ui/web_view.h"

#include <algorithm>

namespace feedback {

namespace {

constexpr const char* LogCategory = "feedback";
constexpr double StatusBarHeight = 20;
constexpr double RedDotSide = 6;
constexpr double RedDotGap = 5;
constexpr double BarContentHeight = 44;

/// Whether a FAQ page has asked for registration since the last one was destroyed.
struct RegistrationAsked {
    bool value = false;
};

bool& registrationAsked()
{
    return platform::shared<RegistrationAsked>().value;
}

QString afterScheme(const QString& text, int index)
{
    return text.size() > index ? text.mid(index) : QString();
}

} // namespace

FennWebViewController::FennWebViewController(qint32 type) : type_(type) {}

FennWebViewController::~FennWebViewController()
{
    if (waitingVC_) {
        waitingVC_->setDelegate(nullptr);
    }
    registrationAsked() = false;
    platform::logDebug(LogCategory, QStringLiteral("FennWebViewController released"));
}

void FennWebViewController::viewDidLoad()
{
    const UserApplicationModel& model = appModel();
    view()->setBackgroundColor(model.rootBgColor.value_or(ui::Color::white()));
    titleLabel_ = installTitleLabel(type_ == HotQuestion ? QStringLiteral("热门问题") : QStringLiteral("帮助与反馈"));
    installBackButton([this] { backBtnClick(); });

    auto right = std::make_unique<ui::Button>(ui::Rect(0, 0, 68, 30));
    right->setBackgroundColor(ui::Color::clear());
    right->setTitleColor(model.titleControlColor.value_or(ui::Color::white()), ui::StateNormal);
    right->setTitleColor(model.titleControlHoverColor.value_or(ui::Color{0, 0.463, 0.851, 1}), ui::StateHighlighted);
    right->setFont(model.rightButtonFont);
    right->setTitleEdgeInsets({2, 3, 0, 0}); // the title 2 points down and 3 right of the centre
    right->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { goToMyFeedback(); });
    rightButton_ = right.get();
    navigationItem().setRightItem(std::make_unique<ui::BarButtonItem>(std::move(right)));

    const ui::Size screen = FennWaitingViewContrller::getApplicationSize();
    webView_ = contentView()->add<ui::WebView>(
        ui::Rect(0, 0, screen.width, screen.height - StatusBarHeight - BarContentHeight));
    webView_->setBackgroundColor(ui::Color::clear());
    webView_->shouldStartLoad = [this](const QUrl& url, ui::WebNavigationType, bool) { return handleLink(url); };
    webView_->onStart = [this] { startSpinner(); };
    webView_->onFinish = [this] { stopSpinner(); };
    loadHtmlPage();

    if (type_ == HotQuestion) {
        rightButton_->setHidden(true);
        rightButton_->setEnabled(false);
    } else {
        rightButton_->setTitle(QStringLiteral("我的反馈"));
        fitShiftedTitle(*rightButton_);
    }
    applyNavTexts();
}

void FennWebViewController::viewWillAppear(bool animated)
{
    (void)animated;
    applyBarTheme();
    if (!registrationAsked()) {
        requestAppID();
        registrationAsked() = true;
    }
}

void FennWebViewController::viewDidAppear(bool animated)
{
    (void)animated;
    if (type_ == HelpList) {
        requestNewFeedback();
    }
}

std::optional<QUrl> FennWebViewController::pageUrl() const
{
    const UserApplicationModel& model = appModel();
    if (!model.isRegistered()) {
        return std::nullopt;
    }
    auto escaped = [](const std::optional<QString>& value) {
        return FennUtils::encodeToPercentEscapeString(value.value_or(QString()));
    };
    QString query = QStringLiteral("appid=%1&devid=%2&clientid=%3&os=ios")
                        .arg(escaped(model.appID), escaped(model.devID), escaped(model.clientID));
    if (model.userID) {
        query += QStringLiteral("&uid=") + escaped(model.userID);
    }
    QString action = QStringLiteral("getnfaqlist");
    if (type_ == HotQuestion) {
        action = QStringLiteral("getnfaqa");
        if (!itemID_.isEmpty()) {
            query += QStringLiteral("&faq_id=") + FennUtils::encodeToPercentEscapeString(itemID_);
        }
    }
    return QUrl(FennEngine::serviceRoot() + QStringLiteral("?m=Web&a=") + action + u'&' + query, QUrl::StrictMode);
}

void FennWebViewController::loadHtmlPage()
{
    const auto url = pageUrl();
    if (!url || !webView_) {
        return;
    }
    platform::logDebug(LogCategory, QStringLiteral("page ") + url->adjusted(QUrl::RemoveQuery).toString());
    webView_->load(*url);
}

void FennWebViewController::requestAppID()
{
    FennEngine::getInstance().requestWithCmd(this, QLatin1String(FennEngine::PostClientInfo));
}

void FennWebViewController::requestNewFeedback()
{
    FennEngine::getInstance().requestWithCmd(this, QLatin1String(FennEngine::NewMessageNotice));
}

void FennWebViewController::didRecieveMsg(const QVariantMap& result)
{
    const QString cmd = result.value(QStringLiteral("cmd")).toString();
    if (cmd == QLatin1String(FennEngine::PostClientInfo)) {
        loadHtmlPage();
    } else if (cmd == QLatin1String(FennEngine::NewMessageNotice) && rightButton_) {
        if (result.value(QStringLiteral("newmsg")).toLongLong() == 1) {
            // The dot sits 5 points beyond the button's right edge, or as far as the screen leaves it room: the
            // bar puts its right item close to the edge.
            const double width = rightButton_->bounds().width();
            const double room = FennWaitingViewContrller::getApplicationSize().width -
                                rightButton_->convertPoint({width, 0}, nullptr).x - RedDotSide - 1;
            const double x = width + std::clamp(room, -RedDotSide, RedDotGap);
            auto dot = std::make_unique<ui::ImageView>(ui::Rect(x, 4, RedDotSide, RedDotSide));
            dot->setImage(FennUtils::getImageWithName(QStringLiteral("fenn_reddot.png")));
            dot->setBackgroundColor(ui::Color::clear());
            dot->setTag(RedDotTag);
            rightButton_->addSubview(std::move(dot));
        } else {
            while (ui::View* dot = rightButton_->viewWithTag(RedDotTag)) {
                if (dot == rightButton_) {
                    break;
                }
                dot->removeFromSuperview();
            }
        }
    }
}

void FennWebViewController::startSpinner()
{
    // A new load replaces the spinner of the last one, which must not be left to block the page.
    stopSpinner();
    waitingVC_ = std::make_unique<FennWaitingViewContrller>();
    view()->addSubview(*waitingVC_->view());
    waitingVC_->loadViewWithTip(QStringLiteral("加载中"));
    waitingVC_->setDelegate(this);
}

void FennWebViewController::stopSpinner()
{
    if (!waitingVC_) {
        return;
    }
    waitingVC_->setDelegate(nullptr);
    waitingVC_->stopWating();
    waitingVC_->view()->removeFromSuperview();
    waitingVC_.reset();
}

void FennWebViewController::loadTimeOutTip()
{
    stopSpinner();
}

bool FennWebViewController::handleLink(const QUrl& url)
{
    platform::logDebug(LogCategory, QStringLiteral("link ") + url.scheme());
    setSendButEnable(false);
    const QString scheme = url.scheme().toLower();
    const QString text = url.toString(QUrl::FullyEncoded);
    if (scheme == QLatin1String("setsendbutenable")) {
        setSendButEnable(afterScheme(text, 17) != QLatin1String("no"));
    } else if (scheme == QLatin1String("tofaqq") || scheme == QLatin1String("nsolve")) {
        goToFeedbackInput(std::nullopt);
    } else if (scheme == QLatin1String("tofaqcontinue")) {
        const QString last = text.split(u'&').last();
        if (last.size() > 3) {
            goToFeedbackInput(last.mid(3));
        }
    } else if (scheme == QLatin1String("tonfaqa")) {
        if (const QString id = afterScheme(text, 8); !id.isEmpty()) {
            goToProblem(id);
        }
    } else if (scheme == QLatin1String("tomsgdetail")) {
        if (const QString id = afterScheme(text, 12); !id.isEmpty()) {
            goToProblem(id);
        }
    } else if (scheme == QLatin1String("solve")) {
        showAlert(QStringLiteral("谢谢支持"));
    } else {
        return true;
    }
    return false;
}

void FennWebViewController::showAlert(const QString& title)
{
    auto alert = std::make_unique<ui::AlertController>(title, QString());
    alert->addAction({QStringLiteral("确认"), ui::AlertActionStyle::Cancel, {}});
    ui::AlertController::show(std::move(alert));
}

void FennWebViewController::goToProblem(const QString& questionID)
{
    if (!UserAppInfoManager::isNetworkEnabled()) {
        showAlert(QStringLiteral("网络连接错误，请重试"));
        return;
    }
    ui::NavigationController* navigation = navigationController();
    if (!navigation) {
        return;
    }
    auto page = std::make_unique<FennWebViewController>(HotQuestion);
    page->setItemID(questionID);
    page->updateNavItemText(QStringLiteral("热门问题"), QString());
    navigation->pushViewController(std::move(page), true);
}

void FennWebViewController::goToFeedbackInput(const std::optional<QString>& feedID)
{
    auto compose = std::make_unique<FennFeedbackInputViewController>();
    compose->setNaviController(navigationController());
    compose->setFeedID(feedID.value_or(QString()));
    presentViewController(std::make_unique<MyUINavigationController>(std::move(compose)), true);
}

void FennWebViewController::goToMyFeedback()
{
    if (!UserAppInfoManager::isNetworkEnabled()) {
        showAlert(QStringLiteral("网络连接错误，请重试"));
        return;
    }
    if (ui::NavigationController* navigation = navigationController()) {
        auto list = std::make_unique<FennFeedbackListViewController>();
        list->setBSrollToNew(true);
        navigation->pushViewController(std::move(list), true);
    }
}

void FennWebViewController::updateNavItemText(const std::optional<QString>& title,
                                              const std::optional<QString>& rightText)
{
    if (!title) {
        platform::logDebug(LogCategory, QStringLiteral("wrong para to set item text"));
    }
    pendingTitle_ = title;
    pendingRightText_ = rightText;
    hasPendingRight_ = true;
    if (isViewLoaded()) {
        applyNavTexts();
    }
}

void FennWebViewController::applyNavTexts()
{
    if (pendingTitle_ && titleLabel_) {
        titleLabel_->setText(*pendingTitle_);
    }
    if (!hasPendingRight_ || !rightButton_) {
        return;
    }
    hasPendingRight_ = false;
    if (!pendingRightText_) {
        rightButton_->setTitle(QString(), ui::StateDisabled);
        return;
    }
    const QString text = *pendingRightText_;
    if (text != rightButton_->title(ui::StateNormal)) {
        const double width = FennWaitingViewContrller::getApplicationSize().width;
        if (text == QStringLiteral("发送")) {
            rightButton_->setFrame(ui::Rect(width - 114, 8, 35, 30));
        } else if (text == QStringLiteral("我的反馈")) {
            rightButton_->setFrame(ui::Rect(width - 79, 8, 70, 30));
        }
        rightButton_->setTitle(text);
        fitShiftedTitle(*rightButton_);
    }
}

void FennWebViewController::backBtnClick()
{
    if (ui::NavigationController* navigation = navigationController()) {
        navigation->popViewController(true);
    }
}

void FennWebViewController::reloadPage()
{
    if (UserAppInfoManager::isNetworkEnabled()) {
        loadHtmlPage();
    } else {
        showAlert(QStringLiteral("网络不给力，请稍后加载"));
    }
}

} // namespace feedback
