#pragma once
/// Picks one photo: the albums of a photo source, then a grid of its photos; the camera where the source has one.

#include "platform/ui/image.h"
#include "platform/ui/navigation_controller.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace ui {

/// Where the picker finds photos; the device layer supplies the phone's album.
class PhotoSource {
public:
    virtual ~PhotoSource() = default;
    virtual QStringList albums() const = 0;
    /// The photo files of an album, newest first.
    virtual QStringList photos(const QString& album) const = 0;
    /// Whether the user lets the app read the album.
    virtual bool isAuthorized() const { return true; }
    /// A photo just taken, or none where there is no camera.
    virtual bool hasCamera() const { return false; }
};

enum class PickerSource : int { PhotoLibrary = 0, Camera = 1 };

class ImagePickerController final : public NavigationController {
public:
    static constexpr int Columns = 4;

    ImagePickerController(std::shared_ptr<PhotoSource> source, PickerSource kind = PickerSource::PhotoLibrary);

    static bool isSourceAvailable(const PhotoSource& source, PickerSource kind);

    /// The photo picked, decoded with its orientation applied; `path` names its file.
    std::function<void(const Image& photo, const QString& path)> onPick;
    std::function<void()> onCancel;

    /// Stays upright, as the app's pickers do.
    bool prefersStatusBarHidden() const override { return false; }
    bool handleEscape() override;

private:
    friend class PickerAlbumList;
    friend class PickerGrid;
    void cancel();
    void pick(const QString& path);

    std::shared_ptr<PhotoSource> source_;
};

} // namespace ui
