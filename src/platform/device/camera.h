#pragma once
/// Which picture sources the device has, and whether the app may use the camera.

#include <functional>
#include <mutex>

namespace platform {

enum class PictureSource : int { PhotoLibrary = 0, Camera = 1, SavedPhotosAlbum = 2 };
enum class CameraDevice : int { Rear = 0, Front = 1 };
enum class CameraAuthorization : int { NotDetermined = 0, Restricted = 1, Denied = 2, Authorized = 3 };

class Camera {
public:
    /// The shared instance of the current registry.
    static Camera& shared();

    /// The album sources are always there; a desktop offers no camera to take pictures with.
    bool isSourceAvailable(PictureSource source) const;
    bool isDeviceAvailable(CameraDevice device) const;
    bool canTakePhotos() const;

    CameraAuthorization authorization() const;
    /// Asks once; the answer comes on a later main-queue turn. A desktop asks nobody, so it grants.
    void requestAccess(std::function<void(bool granted)> reply);
    /// Test port: the user's answer, as if given earlier.
    void setAuthorization(CameraAuthorization status);

private:
    mutable std::mutex mutex_;
    CameraAuthorization authorization_ = CameraAuthorization::NotDetermined;
};

} // namespace platform
