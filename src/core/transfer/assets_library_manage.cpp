#include "core/transfer/assets_library_manage.h"

#include "platform/device/photo_library.h"
#include "platform/runtime/registry.h"

ALAssetsLibraryManage::ALAssetsLibraryManage() = default;
ALAssetsLibraryManage::~ALAssetsLibraryManage() = default;

ALAssetsLibraryManage& ALAssetsLibraryManage::sharedALAssetsLibraryManage()
{
    return platform::shared<ALAssetsLibraryManage>();
}

void ALAssetsLibraryManage::useLibrary(std::shared_ptr<platform::PhotoLibrary> library)
{
    auto& manage = sharedALAssetsLibraryManage();
    std::lock_guard lock(manage.mutex_);
    manage.library_ = std::move(library);
}

std::shared_ptr<platform::PhotoLibrary> ALAssetsLibraryManage::sharedLibrary()
{
    (void)alAssetsLibray();
    std::lock_guard lock(mutex_);
    return library_;
}

platform::PhotoLibrary& ALAssetsLibraryManage::alAssetsLibray()
{
    std::unique_lock lock(mutex_);
    if (!library_) {
        lock.unlock();
        // The library watches its folder from the main thread, so it is made there.
        std::shared_ptr<platform::PhotoLibrary> made;
        platform::runOnMainAndWait(
            [&] { made = std::make_shared<platform::PhotoLibrary>(platform::PhotoLibrary::defaultRoot()); });
        lock.lock();
        if (!library_) {
            library_ = std::move(made);
        }
    }
    return *library_;
}

void ALAssetsLibraryManage::runAsset(const platform::Task& task)
{
    sharedALAssetsLibraryManage().queue_.sync(task);
}
