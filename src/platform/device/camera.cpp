#include "platform/device/camera.h"

#include "platform/runtime/dispatch.h"
#include "platform/runtime/registry.h"

namespace platform {

Camera& Camera::shared()
{
    return platform::shared<Camera>();
}

bool Camera::isSourceAvailable(PictureSource source) const
{
    return source != PictureSource::Camera;
}

bool Camera::isDeviceAvailable(CameraDevice) const
{
    return false;
}

bool Camera::canTakePhotos() const
{
    return false;
}

CameraAuthorization Camera::authorization() const
{
    std::lock_guard lock(mutex_);
    return authorization_;
}

void Camera::requestAccess(std::function<void(bool granted)> reply)
{
    bool granted;
    {
        std::lock_guard lock(mutex_);
        if (authorization_ == CameraAuthorization::NotDetermined) {
            authorization_ = CameraAuthorization::Authorized;
        }
        granted = authorization_ == CameraAuthorization::Authorized;
    }
    mainQueue().async([reply = std::move(reply), granted] { reply(granted); });
}

void Camera::setAuthorization(CameraAuthorization status)
{
    std::lock_guard lock(mutex_);
    authorization_ = status;
}

} // namespace platform
