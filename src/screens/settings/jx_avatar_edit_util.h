#pragma once
/// Changes the user's avatar: a sheet offers the camera or the album, the permission is checked (and asked for),
/// a picker returns a photo, the crop screen cuts the square and the cut-out goes up as the new portrait.

#include "screens/settings/avatar_cropper_view_controller.h"

#include "platform/runtime/connection.h"
#include "platform/ui/weak.h"

#include <vector>

namespace ui {
class ImagePickerController;
class ViewController;
} // namespace ui

class JXAvatarEditUtil final : public AvatarCropperDelegate {
public:
    /// The crop square starts this far below the top of the screen.
    static constexpr double CropTop = 100;
    static constexpr int CropScaleRatio = 3;
    static constexpr int JpegQuality = 50;

    enum class Authorization : int { Allowed = 0, Refused = 1, Asking = 2 };

    void setAvatarOwnerViewController(ui::ViewController* owner) { owner_ = owner; }
    ui::ViewController* avatarOwnerViewController() const { return owner_.get(); }

    void showAvatarActionSheet();
    Authorization checkPhotoAuthorization();
    Authorization checkCameraAuthorization();
    void showAuthorizationAlert();
    void showCameraAuthorizationAlert();
    void showImagePickViewController();
    void showCameraPickViewController();

    static bool isCameraAvailable();
    static bool isPhotoLibraryAvailable();
    static bool doesCameraSupportTakingPhotos();

    /// The picked photo: the crop screen goes onto the picker.
    void didPick(const ui::Image& photo, const QString& path);
    void imageCropperDidFinished(AvatarCropperViewController& cropper, const QImage& image) override;
    void imageCropperDidCancel(AvatarCropperViewController& cropper) override;

    /// The JPEG that goes up for a cut-out.
    static QByteArray encode(const QImage& image);

private:
    void dismissPicker();

    ui::Weak<ui::ViewController> owner_;
    ui::Weak<ui::ImagePickerController> picker_;
    std::vector<platform::Connection> callbacks_;
};
