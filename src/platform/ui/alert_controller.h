#pragma once
/// An alert in the middle of the screen or an action sheet from its bottom, above everything, with a callback per
/// button.

#include "platform/ui/view_controller.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace ui {

class Window;

enum class AlertStyle : int { Alert = 0, ActionSheet = 1 };
/// Escape picks the Cancel action; it never picks a Destructive one, so an action that destroys something
/// (even one placed where cancel usually goes) must be Destructive.
enum class AlertActionStyle : int { Default = 0, Cancel = 1, Destructive = 2 };

struct AlertAction {
    QString title;
    AlertActionStyle style = AlertActionStyle::Default;
    std::function<void()> handler;
};

class AlertController final : public ViewController {
public:
    AlertController(QString title, QString message, AlertStyle style = AlertStyle::Alert);
    ~AlertController() override;

    void addAction(AlertAction action);
    const std::vector<AlertAction>& actions() const { return actions_; }
    QString alertTitle() const { return title_; }
    QString message() const { return message_; }
    AlertStyle style() const { return style_; }

    /// Shows the alert above all windows; it lives until one of its buttons is chosen.
    static AlertController* show(std::unique_ptr<AlertController> alert);
    /// Shows the alert and runs the event loop until a button is chosen; returns that button's index.
    /// Timers, notifications and replies keep arriving meanwhile.
    static int runModal(std::unique_ptr<AlertController> alert);
    /// The alerts on screen, oldest first.
    static std::vector<AlertController*> visibleAlerts();

    /// Chooses the action as a tap would: the alert goes, then the handler runs.
    void choose(std::size_t index);
    bool handleEscape() override;
    std::optional<double> presentationWindowLevel() const override;

protected:
    void loadView() override;

private:
    QString title_;
    QString message_;
    AlertStyle style_;
    std::vector<AlertAction> actions_;
    std::unique_ptr<Window> window_;
    std::function<void(int)> onChosen_;
    bool chosen_ = false;
};

} // namespace ui
