#include "screens/common/base_view_controller.h"

#include "screens/common/status_hud.h"
#include "screens/common/zq_styles.h"

#include "core/account/account_notifications.h"
#include "core/network/base_request.h"
#include "core/network/zq_error.h"
#include "core/util/localized_string.h"

#include "platform/runtime/notification_center.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_item.h"

#include <algorithm>

namespace {

constexpr double ToastSeconds = 2;
constexpr double TitleFontSize = 18;
constexpr double LimitedTitleFontSize = 17;
const char* const DefaultBackTitle = "返回";

QString text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

std::unique_ptr<ui::Label> titleLabel(const QString& title, double fontSize)
{
    auto label = std::make_unique<ui::Label>();
    label->setText(title);
    label->setTextColor(ZQStyles::navigationBarTitleColor());
    label->setFont(ui::Font::boldSystem(fontSize));
    label->setAlignment(ui::TextAlignment::Center);
    label->setBackgroundColor(ui::Color::clear());
    label->setLineBreakMode(ui::LineBreak::TruncateMiddle);
    label->sizeToFit();
    return label;
}

bool showsOwnTitleView(const ui::NavigationItem& item)
{
    return item.titleView() != nullptr && dynamic_cast<ui::Label*>(item.titleView()) == nullptr;
}

} // namespace

// ---- AlignmentBarButton ------------------------------------------------------------------------------------

ui::EdgeInsets AlignmentBarButton::alignmentRectInsets()
{
    if (!ZQStyles::isiOS7()) {
        return {};
    }
    if (isLeft_) {
        return {0, isBack_ ? 10.0 : 9.0, 0, 0};
    }
    // Our bar keeps 8-point margins where the phone's kept 16: a back arrow moved 9 points out would be cut.
    if (!isBack_) {
        setContentEdgeInsets({0, -9, 0, -8});
    }
    return {};
}

void AlignmentBarButton::didMoveToSuperview()
{
    if (superview() != nullptr) {
        (void)alignmentRectInsets();
    }
}

// ---- BaseViewController ------------------------------------------------------------------------------------

std::unique_ptr<ui::BarButtonItem> BaseViewController::newBarButtonWithText(const QString& text,
                                                                            std::function<void()> action, bool isBack)
{
    const ui::Font font = ui::Font::system(17);
    double width = text.isEmpty() ? 0 : std::min(font.measure(text).width, BarButtonMaxWidth);
    auto button = std::make_unique<AlignmentBarButton>(ui::Rect(0, 0, width, BarButtonHeight));
    button->setBackgroundColor(ui::Color::clear());
    button->setTitleColor(ZQStyles::navigationBarButtonColorNormal(), ui::StateNormal);
    button->setTitleColor(ZQStyles::navigationBarButtonColorHlighted(), ui::StateHighlighted);
    button->setTitleColor(ZQStyles::navigationBarButtonColorDisabled(), ui::StateDisabled);
    button->setFont(font);
    button->setTitleLineBreak(ui::LineBreak::TruncateTail);
    button->setIsBack(isBack);
    if (!text.isEmpty()) {
        button->setTitle(text, ui::StateNormal);
    }
    if (action) {
        button->addAction(ui::ControlEvent::TouchUpInside, [action = std::move(action)](ui::Control&) { action(); });
    }
    if (isBack) {
        button->setImage(ui::Image::named(QStringLiteral("back_icon.png")), ui::StateNormal);
        const ui::Image pressed = ui::Image::named(QStringLiteral("back_icon_press.png"));
        button->setImage(pressed, ui::StateHighlighted);
        button->setImage(pressed, ui::StateSelected);
        // The phone drew the arrow 5 points outside the button and the title 3 points past its end; our buttons
        // draw within their bounds, so both keep their places in the 8 points the width grows by.
        width += BackButtonExtraWidth;
        button->setFrame(ui::Rect(0, 0, width, BarButtonHeight));
    }
    return std::make_unique<ui::BarButtonItem>(std::move(button));
}

void BaseViewController::setBackItemText(const QString& text, std::function<void()> action)
{
    auto& item = navigationItem();
    item.setHidesBackButton(false);
    item.setLeftItem(nullptr);
    item.setBackItem(newBarButtonWithText(text, action, true));
    // The bar shows the back item of the screen below: that one gets the same item, so it shows here.
    auto* navigation = navigationController();
    if (navigation != nullptr) {
        const auto stack = navigation->viewControllers();
        const auto at = std::find(stack.begin(), stack.end(), this);
        ui::ViewController* below = nullptr;
        if (at == stack.end()) {
            below = stack.empty() ? nullptr : stack.back();
        } else if (at != stack.begin()) {
            below = *(at - 1);
        }
        if (below != nullptr) {
            // The twin outlives this screen when it is popped: then it only pops whatever is on top.
            ui::Weak<ui::ViewController> self(this);
            ui::Weak<ui::ViewController> stackOwner(navigation);
            auto twin = [self, stackOwner, action] {
                if (self.get() != nullptr) {
                    if (action) {
                        action();
                    }
                } else if (auto* owner = static_cast<ui::NavigationController*>(stackOwner.get())) {
                    owner->popViewController(true);
                }
            };
            below->navigationItem().setBackItem(newBarButtonWithText(text, twin, true));
        }
        navigation->navigationBar().setTintColor(ZQStyles::navigationBarTintColor());
    }
}

void BaseViewController::setLeftNavigationItem(std::unique_ptr<ui::BarButtonItem> item, bool animated)
{
    (void)animated;
    if (auto* button = item ? dynamic_cast<AlignmentBarButton*>(item->customView()) : nullptr) {
        button->setIsLeft(true);
    }
    navigationItem().setLeftItem(std::move(item));
}

void BaseViewController::setRightNavigationItem(std::unique_ptr<ui::BarButtonItem> item)
{
    if (auto* button = item ? dynamic_cast<AlignmentBarButton*>(item->customView()) : nullptr) {
        button->setContentHorizontalAlignment(ui::HorizontalAlignment::Right);
    }
    navigationItem().setRightItem(std::move(item));
}

void BaseViewController::setLeftItemText(const QString& text, std::function<void()> action)
{
    setLeftNavigationItem(newBarButtonWithText(text, std::move(action), false), false);
}

void BaseViewController::setRightItemText(const QString& text, std::function<void()> action)
{
    setRightNavigationItem(newBarButtonWithText(text, std::move(action), false));
}

void BaseViewController::setRightItemEnable(bool enabled)
{
    auto* item = navigationItem().rightItem();
    if (auto* button = item ? dynamic_cast<ui::Button*>(item->customView()) : nullptr) {
        button->setEnabled(enabled);
    }
}

void BaseViewController::setCancelItem()
{
    setBackItemText(backNavItemTitle(), [this] { cancelBtnClick(); });
}

void BaseViewController::setCancelItem(const QString& text)
{
    if (text.isEmpty()) {
        setCancelItem();
        return;
    }
    setBackItemText(text, [this] { cancelBtnClick(); });
}

void BaseViewController::setLeftItemCancelStyleWith(const QString& text)
{
    if (text.isEmpty()) {
        setCancelItem();
        return;
    }
    navigationItem().setLeftItem(newBarButtonWithText(
        text, [this] { cancelBtnClick(); }, true));
}

QString BaseViewController::backNavItemTitle() const
{
    auto* navigation = navigationController();
    if (navigation != nullptr) {
        const auto stack = navigation->viewControllers();
        if (stack.size() >= 2) {
            const QString title = stack[stack.size() - 2]->navigationItem().title();
            if (!title.isEmpty()) {
                return title;
            }
        }
    }
    return text(DefaultBackTitle);
}

void BaseViewController::cancelBtnClick()
{
    if (auto* navigation = navigationController()) {
        navigation->popViewController(true);
    }
}

ui::NavigationBar* BaseViewController::navigationBar() const
{
    auto* navigation = navigationController();
    return navigation ? &navigation->navigationBar() : nullptr;
}

void BaseViewController::setNavgationBackgroundColor(const ui::Color& color)
{
    if (auto* bar = navigationBar()) {
        bar->setBarTintColor(color);
    }
}

void BaseViewController::setNavgationDefaultStyle()
{
    auto* bar = navigationBar();
    if (bar == nullptr) {
        return;
    }
    bar->setBarTintColor(ZQStyles::navigationBarBackgroundColor());
    const bool hasLine = std::any_of(bar->subviews().begin(), bar->subviews().end(),
                                     [](ui::View* child) { return child->tag() == BarBottomLineTag; });
    if (!hasLine) {
        const ui::Rect b = bar->bounds();
        auto line = std::make_unique<ui::ImageView>(ui::Rect(0, b.height() - 1, b.width(), 1));
        line->setImage(ui::Image::named(QStringLiteral("home_hot_title_button")));
        line->setTag(BarBottomLineTag);
        line->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleTopMargin);
        line->setUserInteractionEnabled(false);
        bar->addSubview(std::move(line));
    }
}

bool BaseViewController::validResponse(const ZQError* error)
{
    if (error == nullptr) {
        return true;
    }
    switch (error->code()) {
    case ZQError::ConnectionFailed:
    case ZQError::RequestFailed:
        StatusHUD::showErrorWithStatus(localizedString(QStringLiteral("Http_Error_Tip2")), ToastSeconds);
        return false;
    case ZQError::TimedOut:
        StatusHUD::showErrorWithStatus(localizedString(QStringLiteral("Http_Error_Tip3")), ToastSeconds);
        return false;
    case -100:
        platform::NotificationCenter::defaultCenter().post(QString::fromLatin1(ZQUserDOVEZTokenExpiredNotification));
        return false;
    default:
        return true;
    }
}

bool BaseViewController::validResponse(const RequestResult& result)
{
    return validResponse(result.error());
}

void BaseViewController::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    view()->setBackgroundColor(ZQStyles::rootViewBackgroundColor());
}

// ---- Title labels ------------------------------------------------------------------------------------------

void setCustomeTitle(ui::NavigationItem& item, const QString& title)
{
    item.setTitle(title);
    if (!showsOwnTitleView(item)) {
        item.setTitleView(titleLabel(title, TitleFontSize));
    }
}

void setCustomeTitle(ui::NavigationItem& item, const QString& title, double maxWidth)
{
    item.setTitle(title);
    if (showsOwnTitleView(item)) {
        return;
    }
    auto label = titleLabel(title, LimitedTitleFontSize);
    if (label->frame().width() > maxWidth) {
        ui::Rect frame = label->frame();
        frame.size.width = maxWidth;
        label->setFrame(frame);
    }
    item.setTitleView(std::move(label));
}

void setCustomTitle(ui::NavigationItem& item, const QString& title, const ui::Rect& frame)
{
    if (item.titleView() != nullptr) {
        return;
    }
    auto holder = std::make_unique<ui::View>(frame);
    holder->setBackgroundColor(ui::Color::clear());
    if (!title.isEmpty()) {
        auto label = titleLabel(title, LimitedTitleFontSize);
        label->setFrame(ui::Rect(ui::Point{0, 0}, frame.size));
        label->setAutoresizingMask(ui::FlexibleSize);
        holder->addSubview(std::move(label));
    }
    item.setTitleView(std::move(holder));
}

// ---- AppNavigationController -------------------------------------------------------------------------------

AppNavigationController::AppNavigationController(std::unique_ptr<ui::ViewController> root)
    : ui::NavigationController(std::move(root))
{
    if (ZQStyles::isiOS72Or3()) {
        // Those systems show the bar's tint only on an opaque bar.
        navigationBar().setTranslucent(false);
    }
    shouldPush = [](ui::ViewController* top) {
        auto* question = dynamic_cast<NavigationPushQuestion*>(top);
        return question == nullptr || question->shouldPushNavigationItem();
    };
}
