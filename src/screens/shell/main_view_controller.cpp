#include "screens/shell/main_view_controller.h"

#include "core/account/jx_user.h"
#include "core/service/zq_settings.h"
#include "core/usage/log_manage.h"
#include "core/util/localized_string.h"
#include "screens/common/guide_bubble_view.h"
#include "screens/shell/ui_manage.h"

#include "platform/runtime/dispatch.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/registry.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/animation.h"
#include "platform/ui/button.h"
#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"

namespace {

const char* const QuietColor = "#646478";
const char* const VioletColor = "#ac83ed";
const char* const SurfaceColor = "#2b2b38";
constexpr double TitleWidth = 200;
constexpr double BarContentHeight = 44;

/// Shown where another folder's list screen is not wired in: the feed's colours and, for the user's page while
/// nobody is logged in, the way to log in.
class EmptyListScreen final : public ui::ViewController {
public:
    explicit EmptyListScreen(bool offersLogin) : offersLogin_(offersLogin) {}

protected:
    void viewDidLoad() override
    {
        view()->setBackgroundColor(ui::Color::hex(QString::fromLatin1(SurfaceColor)));
        view()->setAutoresizingMask(ui::FlexibleSize);
        if (!offersLogin_) {
            return;
        }
        const double width = view()->bounds().size.width;
        auto button = std::make_unique<ui::Button>(ui::Rect((width - 160) / 2, 200, 160, 44));
        button->setAutoresizingMask(ui::FlexibleLeftMargin | ui::FlexibleRightMargin);
        button->setTitle(QStringLiteral("登录"));
        button->setTitleColor(ui::Color::white());
        button->setFont(ui::Font::system(17));
        button->setBackgroundColor(ui::Color::hex(QString::fromLatin1(VioletColor)));
        button->setCornerRadius(22);
        button->addAction(ui::ControlEvent::TouchUpInside, [](ui::Control&) { UIManage::sharedUIManage().login(); });
        login_ = view()->addSubview(std::move(button));
        observers_.push_back(platform::NotificationCenter::defaultCenter().addObserver(
            QString::fromLatin1(ZQUserLoginInNotification), [this](const platform::Notification&) { update(); }));
        observers_.push_back(platform::NotificationCenter::defaultCenter().addObserver(
            QString::fromLatin1(ZQUserLoginOutNotification), [this](const platform::Notification&) { update(); }));
        update();
    }

private:
    void update() { login_->setHidden(JXUser::isLogin()); }

    bool offersLogin_;
    ui::Button* login_ = nullptr;
    std::vector<platform::Connection> observers_;
};

std::unique_ptr<ui::Button> tabButtonWith(int tag, const ui::Rect& frame, const QString& key)
{
    auto button = std::make_unique<ui::Button>(frame);
    button->setTag(tag);
    button->setTitle(localizedString(key));
    button->setFont(ui::Font::boldSystem(18));
    button->setTitleColor(ui::Color::hex(QString::fromLatin1(QuietColor)), ui::StateNormal);
    button->setTitleColor(ui::Color::hex(QString::fromLatin1(VioletColor)), ui::StateHighlighted);
    button->setTitleColor(ui::Color::hex(QString::fromLatin1(VioletColor)), ui::StateSelected);
    return button;
}

} // namespace

MainViewController::MainViewController() = default;

MainViewController::~MainViewController() = default;

MainScreenParts& MainViewController::parts()
{
    return platform::shared<MainScreenParts>();
}

void MainViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    view()->setBackgroundColor(ui::Color::hex(QString::fromLatin1(SurfaceColor)));
    if (auto* navigation = navigationController()) {
        navigation->interactivePopShouldBegin = [navigation] { return navigation->viewControllers().size() != 1; };
    }
    hot_ = child(1);
    personal_ = child(2);
    (void)personal_->view();
    setNavigationItem();
    ui::Weak<MainViewController> self(this);
    switchObserver_ = platform::NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(ZQSwitchToPersonalPageNotification), [self](const platform::Notification& notification) {
            if (auto* screen = self.get()) {
                screen->switchToPersonalPage(notification.object);
            }
        });

    const ui::Size size = view()->bounds().size;
    auto create = std::make_unique<ui::Button>(ui::Rect((size.width - CreateButtonSize) / 2,
                                                        size.height - CreateButtonSize - CreateButtonBottom,
                                                        CreateButtonSize, CreateButtonSize));
    create->setAutoresizingMask(ui::FlexibleLeftMargin | ui::FlexibleRightMargin | ui::FlexibleTopMargin);
    create->setImage(ui::Image::named(QStringLiteral("home_create_button_normal")), ui::StateNormal);
    create->setImage(ui::Image::named(QStringLiteral("home_create_button_press")), ui::StateSelected);
    create->setImage(ui::Image::named(QStringLiteral("home_create_button_press")), ui::StateHighlighted);
    create->addAction(
        ui::ControlEvent::TouchUpInside, [this](ui::Control&) { creatVideoBtnAction(); }, this);
    createButton_ = view()->addSubview(std::move(create));
    if (selectedChild_) {
        view()->bringSubviewToFront(createButton_);
    }
}

ui::ViewController* MainViewController::child(int tag)
{
    auto& made = tag == 1 ? hot_ : personal_;
    if (made) {
        return made;
    }
    std::unique_ptr<ui::ViewController> screen;
    if (tag == 1) {
        screen = parts().makeHotList ? parts().makeHotList() : std::make_unique<EmptyListScreen>(false);
    } else {
        const QString uk = JXUser::userUK().value_or(QString());
        screen = parts().makePersonalPage ? parts().makePersonalPage(uk) : std::make_unique<EmptyListScreen>(true);
    }
    made = addChildViewController(std::move(screen));
    if (auto* list = dynamic_cast<BaseTableViewController*>(made)) {
        list->setDelegate(this);
    }
    return made;
}

void MainViewController::setNavigationItem()
{
    auto title = std::make_unique<ui::View>(ui::Rect(0, 0, TitleWidth, BarContentHeight));
    auto* hot = title->addSubview(tabButtonWith(1, ui::Rect(34, 0, 66, BarContentHeight), QStringLiteral("Hot")));
    auto* mine =
        title->addSubview(tabButtonWith(2, ui::Rect(100, 0, 100, BarContentHeight), QStringLiteral("MyVideo")));
    auto divider = std::make_unique<ui::View>(ui::Rect(100, 14.5, 1, 15));
    divider->setBackgroundColor(ui::Color::hex(QString::fromLatin1(QuietColor)));
    title->addSubview(std::move(divider));
    for (ui::Button* button : {hot, mine}) {
        button->addAction(
            ui::ControlEvent::TouchUpInside,
            [this](ui::Control& control) { switchAction(static_cast<ui::Button&>(control)); }, this);
    }
    titleView_ = title.get();
    navigationItem().setTitleView(std::move(title));
    switchAction(*hot);

    auto settings = std::make_unique<ui::Button>(ui::Rect(0, 0, 32, BarContentHeight));
    settings->setImage(ui::Image::named(QStringLiteral("seting_icon_normal")), ui::StateNormal);
    settings->setImage(ui::Image::named(QStringLiteral("seting_icon_press")), ui::StateHighlighted);
    settings->setImageEdgeInsets(ui::EdgeInsets{0, 9, 0, 0});
    settings->addAction(
        ui::ControlEvent::TouchUpInside, [this](ui::Control&) { settingBtnAction(); }, this);
    navigationItem().setRightItem(std::make_unique<ui::BarButtonItem>(std::move(settings)));
}

ui::Button* MainViewController::tabButton(int tag) const
{
    return titleView_ ? dynamic_cast<ui::Button*>(titleView_->viewWithTag(tag)) : nullptr;
}

void MainViewController::switchAction(ui::Button& button)
{
    if (button.isSelected()) {
        return;
    }
    const int tag = button.tag();
    if (tag != 1 && tag != 2) {
        makeCreateBtnEnable(true);
        return;
    }
    button.setSelected(true);
    if (auto* other = tabButton(tag == 1 ? 2 : 1)) {
        other->setSelected(false);
    }
    ui::ViewController* target = child(tag);
    if (selectedChild_ && selectedChild_->isViewLoaded()) {
        (void)selectedChild_->view()->removeFromSuperview();
    }
    ui::View* shown = target->view();
    shown->setFrame(view()->bounds());
    shown->setAutoresizingMask(ui::FlexibleSize);
    if (createButton_) {
        view()->insertSubviewBelow(*shown, createButton_);
    } else {
        view()->addSubview(*shown);
    }
    selectedChild_ = target;
    selected_ = tag;
    makeCreateBtnEnable(true);
}

void MainViewController::setSelectedIndex(int index)
{
    if (auto* button = tabButton(index)) {
        switchAction(*button);
    }
}

void MainViewController::viewWillAppear(bool animated)
{
    (void)animated;
    if (auto* navigation = navigationController()) {
        navigation->setNavigationBarHidden(false);
        auto& bar = navigation->navigationBar();
        setNavgationDefaultStyle();
        bar.setTranslucent(false);
        bar.setTintColor(ui::Color::white());
        bar.setTitleColor(ui::Color::white());
    }
    makeCreateBtnEnable(true);
}

void MainViewController::viewDidAppear(bool animated)
{
    (void)animated;
    showReleaseGuide();
}

void MainViewController::makeCreateBtnEnable(bool enabled)
{
    ++fadeGeneration_;
    isInHiddenAnimation_ = false;
    isInVisibleAnimation_ = false;
    if (createButton_) {
        ui::performWithoutAnimation([&] { createButton_->setAlpha(enabled ? 1.0 : DimmedAlpha); });
    }
}

void MainViewController::fadeCreateButton(double alpha)
{
    const bool hiding = alpha < 1.0;
    bool& running = hiding ? isInHiddenAnimation_ : isInVisibleAnimation_;
    if (running || !createButton_) {
        return;
    }
    running = true;
    const unsigned generation = ++fadeGeneration_;
    ui::Weak<MainViewController> self(this);
    ui::animate(
        FadeSeconds, [this, alpha] { createButton_->setAlpha(alpha); },
        [self, generation, alpha, hiding](bool) {
            auto* screen = self.get();
            // A later fade or enable has taken over: its value stands.
            if (!screen || screen->fadeGeneration_ != generation) {
                return;
            }
            screen->createButton_->setAlpha(alpha);
            (hiding ? screen->isInHiddenAnimation_ : screen->isInVisibleAnimation_) = false;
        });
}

void MainViewController::tableViewWillBeginDragging(ui::ScrollView& scrollView)
{
    (void)scrollView;
    fadeCreateButton(DimmedAlpha);
}

void MainViewController::tableViewDidEndDragging(ui::ScrollView& scrollView)
{
    (void)scrollView;
    fadeCreateButton(1.0);
}

void MainViewController::creatVideoBtnAction()
{
    if (!createButton_ || createButton_->alpha() != 1.0 || isInHiddenAnimation_) {
        return;
    }
    LogManage::sharedLogManage().addMutiLogKey(QString::fromLatin1(ZQLog_LoginUser_Convert), 1,
                                               QStringLiteral("CreatVideo"));
    const std::optional<QVariant> draft = parts().localDraft ? parts().localDraft() : std::nullopt;
    if (draft) {
        auto alert =
            std::make_unique<ui::AlertController>(QString(), localizedString(QStringLiteral("VideoPruduce_Draft_Tip")));
        ui::Weak<MainViewController> self(this);
        const QVariant kept = *draft;
        // "New video" deletes the draft, so it is never what Escape or an outside click picks.
        alert->addAction(
            {localizedString(QStringLiteral("VideoProduce_NewVideo")), ui::AlertActionStyle::Destructive, [self, kept] {
                 if (auto* screen = self.get()) {
                     if (parts().deleteDraft) {
                         parts().deleteDraft(kept);
                     }
                     screen->openCreation(QVariant());
                 }
             }});
        alert->addAction(
            {localizedString(QStringLiteral("VideoProduce_Go_On")), ui::AlertActionStyle::Default, [self, kept] {
                 if (auto* screen = self.get()) {
                     screen->openCreation(kept);
                 }
             }});
        ui::AlertController::show(std::move(alert));
    } else {
        openCreation(QVariant());
    }
}

void MainViewController::openCreation(const QVariant& draft)
{
    LogManage::tallyoLogEvent(QStringLiteral("tallyo_unlogin_createbtncount"), QStringLiteral("clickcreatebtn"));
    if (!JXUser::isLogin() && !ZQSettings::isTallyoVideoCreateClickLoged()) {
        LogManage::tallyoLogEvent(QStringLiteral("tallyo_unlogin_click_createbtn"), QStringLiteral("clickcreatebtn"));
        ZQSettings::setTallyoVideoCreateClickLoged(true);
    }
    if (!parts().makeCreation) {
        return;
    }
    if (auto* navigation = navigationController()) {
        navigation->presentViewController(parts().makeCreation(draft), true);
    }
}

void MainViewController::settingBtnAction()
{
    if (!parts().makeSettings) {
        return;
    }
    if (auto* navigation = navigationController()) {
        navigation->pushViewController(parts().makeSettings(), true);
    }
}

void MainViewController::switchToPersonalPage(const QVariant& video)
{
    if (auto* navigation = navigationController()) {
        navigation->popToRootViewController(false);
    }
    setSelectedIndex(2);
    if (parts().positionPersonalPage && personal_) {
        parts().positionPersonalPage(*personal_, video);
    }
}

GuideBubbleView* MainViewController::guideBubbleView() const
{
    return guideBubbleView_ && guideBubbleView_->isShowing() ? guideBubbleView_.get() : nullptr;
}

void MainViewController::showReleaseGuide()
{
    if (ZQSettings::isMainPageReleaseGuideShowed() || !createButton_) {
        return;
    }
    const ui::Point tip{view()->bounds().size.width / 2, createButton_->frame().origin.y - 2};
    guideBubbleView_ = std::make_unique<GuideBubbleView>(localizedString(QStringLiteral("MainPage_Release_Guide")),
                                                         view()->convertPoint(tip, nullptr));
    guideBubbleView_->show();
    // The press that closes the bubble is still on its way through the screen: the bubble goes a turn later.
    guideObserver_ = platform::NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(GuideBubbleViewDismissNotification), [this](const platform::Notification&) {
            guideObserver_.disconnect();
            platform::mainQueue().async([gone = std::shared_ptr<GuideBubbleView>(guideBubbleView_.release())] {});
        });
    ZQSettings::setMainPageReleaseGuideShowed(true);
}
