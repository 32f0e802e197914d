#pragma once
/// Picks one photo from the phone's photo library: its albums, then a grid of an album's photos.

#include "platform/runtime/connection.h"
#include "platform/ui/image.h"
#include "platform/ui/navigation_controller.h"

#include <QString>

#include <functional>
#include <memory>

namespace platform {
class PhotoLibrary;
struct Asset;
} // namespace platform

namespace ui {

enum class PickerSource : int { PhotoLibrary = 0, Camera = 1 };

class ImagePickerController final : public NavigationController {
public:
    static constexpr int Columns = 4;

    /// The library is read off the main thread; a refused library shows why instead of its albums. The camera
    /// source shows that there is no camera where the device has none.
    ImagePickerController(std::shared_ptr<platform::PhotoLibrary> library,
                          PickerSource kind = PickerSource::PhotoLibrary);

    /// The album sources always; the camera as the device's camera says.
    static bool isSourceAvailable(PickerSource kind);

    /// The photo picked, upright and scaled down to the screen; `path` names its original file.
    std::function<void(const Image& photo, const QString& path)> onPick;
    std::function<void()> onCancel;

    /// Stays upright, as the app's pickers do.
    bool prefersStatusBarHidden() const override { return false; }
    bool handleEscape() override;

private:
    friend class PickerAlbumList;
    friend class PickerGrid;
    void cancel();
    void pick(const platform::Asset& asset);

    std::shared_ptr<platform::PhotoLibrary> library_;
    platform::Connection picking_;
};

} // namespace ui
