#pragma once
/// What the feed core asks of the screens above it: failure toasts, the login screen, the action sheet and the
/// full-screen player. The screens install them at launch; until then toasts and sheets go nowhere.

#include "platform/ui/geometry.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>

class VideoModel;

namespace ui {
class AlertController;
class View;
class ViewController;
} // namespace ui

struct FeedHooks {
    static constexpr std::chrono::milliseconds ToastDuration{1500};

    /// A failure toast with the text, for the duration.
    std::function<void(const QString& text, std::chrono::milliseconds duration)> showFailureToast;
    /// A success toast with the text, for the duration.
    std::function<void(const QString& text, std::chrono::milliseconds duration)> showSuccessToast;
    /// Opens the login screen.
    std::function<void()> login;
    /// Shows an action sheet over the top screen.
    std::function<void(std::unique_ptr<ui::AlertController>)> showActionSheet;
    /// Makes the full-screen player for a video of `size` showing `playerView` (kept, not owned). `onClose` runs
    /// when its close button is tapped; `onGone` when the screen goes away by any road, closed or not.
    std::function<std::unique_ptr<ui::ViewController>(ui::View& playerView, ui::Size size,
                                                      std::function<void()> onClose, std::function<void()> onGone)>
        makeFullScreenPlayer;
    /// Opens the share screen for a video.
    std::function<void(const std::shared_ptr<VideoModel>&)> openShare;
    /// Presents a screen over the root screen without animation.
    std::function<void(std::unique_ptr<ui::ViewController>)> presentOverRoot;

    /// The hooks of the current registry.
    static FeedHooks& shared();
    /// The failure toast with the text of a string key.
    void toast(const QString& textKey) const;
    void successToast(const QString& textKey) const;
};
