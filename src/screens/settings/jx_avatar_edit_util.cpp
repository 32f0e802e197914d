#include "screens/settings/jx_avatar_edit_util.h"

#include "core/account/jx_account_manage.h"
#include "core/transfer/assets_library_manage.h"
#include "core/util/localized_string.h"
#include "screens/common/status_hud.h"

#include "platform/device/camera.h"
#include "platform/device/photo_library.h"
#include "platform/runtime/dispatch.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/image_picker.h"
#include "platform/ui/view_controller.h"

#include <QBuffer>

namespace {

void plainAlert(const QString& key)
{
    auto alert = std::make_unique<ui::AlertController>(QString(), localizedString(key));
    alert->addAction({QStringLiteral("知道了"), ui::AlertActionStyle::Cancel, {}});
    ui::AlertController::show(std::move(alert));
}

} // namespace

void JXAvatarEditUtil::showAvatarActionSheet()
{
    auto sheet = std::make_unique<ui::AlertController>(QString(), QString(), ui::AlertStyle::ActionSheet);
    ui::Weak<JXAvatarEditUtil> weak(this);
    sheet->addAction({QStringLiteral("拍照"), ui::AlertActionStyle::Default, [weak] {
                          auto* util = weak.get();
                          if (!util) {
                              return;
                          }
                          switch (util->checkCameraAuthorization()) {
                          case Authorization::Allowed:
                              util->showCameraPickViewController();
                              break;
                          case Authorization::Refused:
                              util->showCameraAuthorizationAlert();
                              break;
                          case Authorization::Asking:
                              break;
                          }
                      }});
    sheet->addAction({QStringLiteral("从相册中选取"), ui::AlertActionStyle::Default, [weak] {
                          auto* util = weak.get();
                          if (!util) {
                              return;
                          }
                          switch (util->checkPhotoAuthorization()) {
                          case Authorization::Allowed:
                              util->showImagePickViewController();
                              break;
                          case Authorization::Refused:
                              util->showAuthorizationAlert();
                              break;
                          case Authorization::Asking:
                              break;
                          }
                      }});
    sheet->addAction({QStringLiteral("取消"), ui::AlertActionStyle::Cancel, {}});
    ui::AlertController::show(std::move(sheet));
}

JXAvatarEditUtil::Authorization JXAvatarEditUtil::checkPhotoAuthorization()
{
    switch (ALAssetsLibraryManage::sharedALAssetsLibraryManage().alAssetsLibray().authorization()) {
    case platform::PhotoAuthorization::Restricted:
    case platform::PhotoAuthorization::Denied:
        return Authorization::Refused;
    case platform::PhotoAuthorization::NotDetermined:
        // The desktop's album needs no question: reading it answers at once, and the picker shows a refusal.
        showImagePickViewController();
        return Authorization::Asking;
    case platform::PhotoAuthorization::Authorized:
        break;
    }
    return Authorization::Allowed;
}

JXAvatarEditUtil::Authorization JXAvatarEditUtil::checkCameraAuthorization()
{
    auto& camera = platform::Camera::shared();
    switch (camera.authorization()) {
    case platform::CameraAuthorization::Restricted:
    case platform::CameraAuthorization::Denied:
        return Authorization::Refused;
    case platform::CameraAuthorization::NotDetermined: {
        ui::Weak<JXAvatarEditUtil> weak(this);
        camera.requestAccess([weak](bool granted) {
            platform::mainQueue().async([weak, granted] {
                if (auto* util = weak.get()) {
                    granted ? util->showCameraPickViewController() : util->showCameraAuthorizationAlert();
                }
            });
        });
        return Authorization::Asking;
    }
    case platform::CameraAuthorization::Authorized:
        break;
    }
    return Authorization::Allowed;
}

void JXAvatarEditUtil::showAuthorizationAlert()
{
    plainAlert(QStringLiteral("Show_TurnOn_PrivacySave_Photo_Service"));
}

void JXAvatarEditUtil::showCameraAuthorizationAlert()
{
    plainAlert(QStringLiteral("Show_TurnOn_PrivacySave_Camera_Service"));
}

bool JXAvatarEditUtil::isCameraAvailable()
{
    return ui::ImagePickerController::isSourceAvailable(ui::PickerSource::Camera);
}

bool JXAvatarEditUtil::isPhotoLibraryAvailable()
{
    return ui::ImagePickerController::isSourceAvailable(ui::PickerSource::PhotoLibrary);
}

bool JXAvatarEditUtil::doesCameraSupportTakingPhotos()
{
    return platform::Camera::shared().canTakePhotos();
}

void JXAvatarEditUtil::showImagePickViewController()
{
    auto* owner = owner_.get();
    if (!owner || !isPhotoLibraryAvailable()) {
        return;
    }
    auto library = ALAssetsLibraryManage::sharedALAssetsLibraryManage().sharedLibrary();
    auto picker = std::make_unique<ui::ImagePickerController>(library, ui::PickerSource::PhotoLibrary);
    ui::Weak<JXAvatarEditUtil> weak(this);
    picker->onPick = [weak](const ui::Image& photo, const QString& path) {
        if (auto* util = weak.get()) {
            util->didPick(photo, path);
        }
    };
    picker->onCancel = [weak] {
        if (auto* util = weak.get()) {
            util->dismissPicker();
        }
    };
    picker_ = picker.get();
    owner->presentViewController(std::move(picker), true);
}

void JXAvatarEditUtil::showCameraPickViewController()
{
    auto* owner = owner_.get();
    if (!owner || !isCameraAvailable() || !doesCameraSupportTakingPhotos()) {
        return;
    }
    auto library = ALAssetsLibraryManage::sharedALAssetsLibraryManage().sharedLibrary();
    auto picker = std::make_unique<ui::ImagePickerController>(library, ui::PickerSource::Camera);
    ui::Weak<JXAvatarEditUtil> weak(this);
    picker->onPick = [weak](const ui::Image& photo, const QString& path) {
        if (auto* util = weak.get()) {
            util->didPick(photo, path);
        }
    };
    picker->onCancel = [weak] {
        if (auto* util = weak.get()) {
            util->dismissPicker();
        }
    };
    picker_ = picker.get();
    owner->presentViewController(std::move(picker), true);
}

void JXAvatarEditUtil::didPick(const ui::Image& photo, const QString& path)
{
    auto* owner = owner_.get();
    auto* picker = picker_.get();
    if (!owner || !picker) {
        return;
    }
    const double width = owner->view()->bounds().width();
    auto cropper =
        std::make_unique<AvatarCropperViewController>(photo, path, ui::Rect{0, CropTop, width, width}, CropScaleRatio);
    cropper->setDelegate(this);
    picker->pushViewController(std::move(cropper), true);
}

void JXAvatarEditUtil::dismissPicker()
{
    if (auto* picker = picker_.get()) {
        picker->dismissViewController(true);
    }
}

QByteArray JXAvatarEditUtil::encode(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", JpegQuality);
    return bytes;
}

void JXAvatarEditUtil::imageCropperDidFinished(AvatarCropperViewController& cropper, const QImage& image)
{
    (void)cropper;
    dismissPicker();
    StatusHUD::show(localizedString(QStringLiteral("Common_Waiting")), HUDMaskType::Clear);
    const bool started = JXAccountManage::sharedJXAccountManage().uploadPortrait(
        encode(image),
        [](const QVariantMap&) {
            StatusHUD::dismissWithSuccess(localizedString(QStringLiteral("Avatar_Update_Success")));
        },
        [](const QVariantMap&) { StatusHUD::dismissWithError(localizedString(QStringLiteral("Avatar_Update_Fail"))); });
    (void)started;
}

void JXAvatarEditUtil::imageCropperDidCancel(AvatarCropperViewController& cropper)
{
    (void)cropper;
    dismissPicker();
}
