#pragma once
/// The kit's own HUD: a dark rounded panel with a spinner and a text, or the text alone, over a view.

#include "platform/ui/weak.h"

#include <QString>

#include <chrono>
#include <memory>

namespace ui {
class View;
}

namespace social {

class JXSocialWaitingHUD {
public:
    /// Over the key window; nothing is shown when there is none.
    static std::unique_ptr<JXSocialWaitingHUD> showInKeyWindow(const QString& text, bool spinner);
    /// A text-only notice over the key window's root screen that hides itself after `duration`.
    static void showNotice(const QString& text, std::chrono::milliseconds duration);

    JXSocialWaitingHUD(ui::View& host, const QString& text, bool spinner);
    ~JXSocialWaitingHUD(); // removes the panel

    QString text() const { return text_; }
    /// The HUD now shown, for the tests of what the user sees; null when none.
    static JXSocialWaitingHUD* current();

private:
    QString text_;
    ui::Weak<ui::View> panel_;
};

} // namespace social
