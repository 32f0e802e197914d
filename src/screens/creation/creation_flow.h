#pragma once
/// Puts the creation flow behind the home screen's create button and gives the producer its screens: alerts,
/// toasts, the login page, the nickname editor and the switch to the user's page.

#include <QString>

#include <functional>
#include <memory>

namespace ui {
class ViewController;
}

class VideoProducerPresenter;

namespace creationflow {

/// The nickname editor over the top screen; installed by the folder that owns it. Without one the producer
/// hears that no name was accepted.
using NicknameEditor = std::function<void(std::function<void(bool success, const QString& nickname)> done)>;
void setNicknameEditor(NicknameEditor editor);

/// The producer's screens, as the coordinator shows them.
std::shared_ptr<VideoProducerPresenter> makePresenter();

/// Installs the create button's parts of the home screen and the producer's presenter.
void install();

} // namespace creationflow
