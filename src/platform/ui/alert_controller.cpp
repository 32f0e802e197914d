#include "platform/ui/alert_controller.h"

#include "platform/runtime/dispatch.h"
#include "platform/runtime/registry.h"
#include "platform/ui/animation.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/screen.h"
#include "platform/ui/window.h"

#include <QEventLoop>

#include <algorithm>

namespace ui {

namespace {

constexpr double AlertWidth = 270;
constexpr double AlertButtonHeight = 44;
constexpr double SheetButtonHeight = 57;
constexpr double SheetMargin = 8;
constexpr double FadeDuration = 0.2;
const Color Violet = Color::hex(QStringLiteral("#ac83ed"));
const Color Dark = Color::hex(QStringLiteral("#2b2b38"));
const Color Red = Color::hex(QStringLiteral("#ff3b30"));
const Color Line = Color::hex(QStringLiteral("#dbdbe0"));

/// The alerts on screen, which own themselves until answered.
struct AlertShelf {
    std::vector<std::unique_ptr<AlertController>> alerts;
};

AlertShelf& shelf()
{
    return platform::shared<AlertShelf>();
}

Button* makeButton(View& parent, const AlertAction& action, const Rect& frame)
{
    auto* button = parent.add<Button>(frame);
    button->setTitle(action.title);
    button->setFont(action.style == AlertActionStyle::Cancel ? Font::boldSystem(17) : Font::system(17));
    const Color color = action.style == AlertActionStyle::Destructive ? Red : Violet;
    button->setTitleColor(color);
    button->setTitleColor(color.withAlpha(0.4), StateHighlighted);
    return button;
}

} // namespace

AlertController::AlertController(QString title, QString message, AlertStyle style)
    : title_(std::move(title)), message_(std::move(message)), style_(style)
{}

AlertController::~AlertController() = default;

void AlertController::addAction(AlertAction action)
{
    actions_.push_back(std::move(action));
}

std::optional<double> AlertController::presentationWindowLevel() const
{
    return WindowLevel::Alert;
}

void AlertController::loadView()
{
    const Rect full = Screen::main() ? Screen::main()->bounds() : Rect{0, 0, 375, 667};
    auto root = std::make_unique<View>(full);
    root->setBackgroundColor(Color::black(0.4));
    const double textWidth = (style_ == AlertStyle::Alert ? AlertWidth : full.width() - 2 * SheetMargin) - 32;
    auto addText = [&](View& box, const QString& text, const Font& font, const Color& color, double& y) {
        if (text.isEmpty()) {
            return;
        }
        auto* label = box.add<Label>(Rect{16, y, textWidth, 0}, text);
        label->setFont(font);
        label->setTextColor(color);
        label->setNumberOfLines(0);
        label->setAlignment(TextAlignment::Center);
        const Size s = label->sizeThatFits({textWidth, 0});
        label->setFrame({16, y, textWidth, s.height});
        y += s.height + 6;
    };
    if (style_ == AlertStyle::Alert) {
        auto* box = root->add<View>();
        box->setBackgroundColor(Color::white(0.98));
        box->setCornerRadius(12);
        box->setClipsToBounds(true);
        double y = 20;
        addText(*box, title_, Font::boldSystem(17), Dark, y);
        addText(*box, message_, Font::system(13), Dark, y);
        y += 12;
        const bool sideBySide = actions_.size() == 2;
        for (std::size_t i = 0; i < actions_.size(); ++i) {
            Rect frame = sideBySide ? Rect{i * AlertWidth / 2, y, AlertWidth / 2, AlertButtonHeight}
                                    : Rect{0, y + double(i) * AlertButtonHeight, AlertWidth, AlertButtonHeight};
            box->add<View>(Rect{frame.x(), frame.y(), frame.width(), 0.5})->setBackgroundColor(Line);
            if (sideBySide && i == 1) {
                box->add<View>(Rect{frame.x(), frame.y(), 0.5, frame.height()})->setBackgroundColor(Line);
            }
            Button* button = makeButton(*box, actions_[i], frame);
            button->addAction(ControlEvent::TouchUpInside, [this, i](Control&) { choose(i); });
        }
        const double height =
            y + (sideBySide ? 1 : double(actions_.size())) * AlertButtonHeight * (actions_.empty() ? 0 : 1);
        box->setFrame({(full.width() - AlertWidth) / 2, (full.height() - height) / 2, AlertWidth, height});
    } else {
        // Cancel sits apart at the bottom, the other actions in one rounded group above it.
        std::vector<std::size_t> group, cancel;
        for (std::size_t i = 0; i < actions_.size(); ++i) {
            (actions_[i].style == AlertActionStyle::Cancel ? cancel : group).push_back(i);
        }
        const double width = full.width() - 2 * SheetMargin;
        double bottom = full.height() - SheetMargin;
        for (auto it = cancel.rbegin(); it != cancel.rend(); ++it) {
            auto* box = root->add<View>(Rect{SheetMargin, bottom - SheetButtonHeight, width, SheetButtonHeight});
            box->setBackgroundColor(Color::white());
            box->setCornerRadius(12);
            box->setClipsToBounds(true);
            const std::size_t i = *it;
            Button* button = makeButton(*box, actions_[i], box->bounds());
            button->addAction(ControlEvent::TouchUpInside, [this, i](Control&) { choose(i); });
            bottom -= SheetButtonHeight + SheetMargin;
        }
        double y = 0;
        auto* box = root->add<View>();
        box->setBackgroundColor(Color::white(0.97));
        box->setCornerRadius(12);
        box->setClipsToBounds(true);
        if (!title_.isEmpty() || !message_.isEmpty()) {
            y = 14;
            addText(*box, title_, Font::boldSystem(13), Color::hex(QStringLiteral("#8f8e94")), y);
            addText(*box, message_, Font::system(13), Color::hex(QStringLiteral("#8f8e94")), y);
            y += 8;
        }
        for (std::size_t n = 0; n < group.size(); ++n) {
            const std::size_t i = group[n];
            const Rect frame{0, y, width, SheetButtonHeight};
            if (y > 0) {
                box->add<View>(Rect{0, y, width, 0.5})->setBackgroundColor(Line);
            }
            Button* button = makeButton(*box, actions_[i], frame);
            button->addAction(ControlEvent::TouchUpInside, [this, i](Control&) { choose(i); });
            y += SheetButtonHeight;
        }
        box->setFrame({SheetMargin, bottom - y, width, y});
        box->setHidden(y == 0);
    }
    setView(std::move(root));
}

AlertController* AlertController::show(std::unique_ptr<AlertController> alert)
{
    AlertController* raw = alert.get();
    raw->window_ = std::make_unique<Window>();
    raw->window_->setLevel(WindowLevel::Alert);
    raw->window_->setRootViewController(raw);
    raw->window_->makeKeyAndVisible();
    View* view = raw->view();
    view->setAlpha(0);
    animate(FadeDuration, [view] { view->setAlpha(1); });
    shelf().alerts.push_back(std::move(alert));
    return raw;
}

int AlertController::runModal(std::unique_ptr<AlertController> alert)
{
    QEventLoop loop;
    int chosen = -1;
    alert->onChosen_ = [&](int index) {
        chosen = index;
        loop.quit();
    };
    show(std::move(alert));
    loop.exec();
    return chosen;
}

std::vector<AlertController*> AlertController::visibleAlerts()
{
    std::vector<AlertController*> list;
    for (const auto& a : shelf().alerts) {
        if (!a->chosen_) {
            list.push_back(a.get());
        }
    }
    return list;
}

void AlertController::choose(std::size_t index)
{
    if (chosen_ || index >= actions_.size()) {
        return;
    }
    chosen_ = true;
    const auto handler = actions_[index].handler;
    const auto chosenCallback = std::move(onChosen_);
    // The alert goes first; it is destroyed on a later turn, after the handler has run.
    beginAppearance(false, false);
    window_.reset();
    endAppearance();
    auto& alerts = shelf().alerts;
    auto it = std::find_if(alerts.begin(), alerts.end(), [&](const auto& a) { return a.get() == this; });
    std::shared_ptr<AlertController> self;
    if (it != alerts.end()) {
        self = std::shared_ptr<AlertController>(std::move(*it));
        alerts.erase(it);
    }
    if (!self && presentingViewController()) {
        dismissViewController(false);
    }
    if (handler) {
        handler();
    }
    if (chosenCallback) {
        chosenCallback(int(index));
    }
    if (self) {
        platform::mainQueue().async([self] {});
    }
}

bool AlertController::handleEscape()
{
    for (std::size_t i = 0; i < actions_.size(); ++i) {
        if (actions_[i].style == AlertActionStyle::Cancel) {
            choose(i);
            return true;
        }
    }
    return true; // an alert without a cancel button keeps Escape from the screens below
}

} // namespace ui
