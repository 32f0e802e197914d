#pragma once
/// Edits the app's nickname in a small popup over the whole window: checks the name locally, sends it through the
/// account manager, shows the service's refusals in the popup and reports the outcome to the caller.

#include "platform/runtime/connection.h"
#include "platform/ui/view.h"
#include "platform/ui/weak.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ui {
class Label;
class TextField;
class ViewController;
} // namespace ui

/// The popup: a title, the name field, a red message line and the cancel and confirm buttons.
class NicknameView final : public ui::View {
public:
    static constexpr double Width = 260;
    static constexpr double Height = 175;

    explicit NicknameView(const ui::Rect& frame);
    ~NicknameView() override;

    QString nickName() const;
    /// Writes the field and gives it the keyboard focus.
    void setNickName(const QString& name);
    /// The message line; none clears it.
    void setError(const std::optional<QString>& message);
    QString error() const;

    /// Over the key window, behind a new dimming mask, fading in.
    void show();
    void dismiss();
    bool isShown() const { return superview() != nullptr; }

    std::function<void()> confirmBlock;

private:
    ui::TextField* textField_ = nullptr;
    ui::Label* errorLabel_ = nullptr;
    ui::Weak<ui::View> maskView_;
};

class NicknameModificationHelper final : public ui::Referable {
public:
    /// A name is accepted while its length (a letter counts 1, a wide character 2) is below this.
    static constexpr int LengthLimit = 15;
    static constexpr int ErrorNameTaken = 4111;
    static constexpr int ErrorInvalidName = 4112;
    static constexpr int ErrorTooManyChanges = 4113;

    using Completion = std::function<void(bool updated, const QString& name)>;

    NicknameModificationHelper();
    ~NicknameModificationHelper();

    /// Shows the popup with the old name; the screen is not used, the popup covers the key window.
    void modifyWithViewController(ui::ViewController* controller, const QString& oldName, Completion block);
    /// Checks and sends a name: the popup's confirm action.
    void nickNameAction(const QString& name);

    NicknameView* view() const { return view_.get(); }

private:
    void handleKeyboardWillShowNotification(double keyboardHeight);

    Completion block_;
    std::unique_ptr<NicknameView> view_;
    std::vector<platform::Connection> observers_;
    std::vector<platform::Connection> callbacks_;
};
