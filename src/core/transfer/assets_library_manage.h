#pragma once
/// The app's one photo-library object and the one serial queue on which photo-library lookups run.

#include "core/util/base_manage.h"

#include "platform/runtime/dispatch.h"

#include <QString>

#include <memory>
#include <mutex>

namespace platform {
class PhotoLibrary;
}

class ALAssetsLibraryManage : public BaseManage {
public:
    ALAssetsLibraryManage();
    ~ALAssetsLibraryManage() override;

    static ALAssetsLibraryManage& sharedALAssetsLibraryManage();

    /// The library the app opened, handed over at start-up; without one, a library over the user's Pictures
    /// folder is made on first use.
    static void useLibrary(std::shared_ptr<platform::PhotoLibrary> library);
    platform::PhotoLibrary& alAssetsLibray();
    /// The same library, for a picker that keeps it.
    std::shared_ptr<platform::PhotoLibrary> sharedLibrary();

    /// Runs the task on "assetqueue" and returns when it has run. Never call it from that queue.
    static void runAsset(const platform::Task& task);

private:
    std::mutex mutex_;
    std::shared_ptr<platform::PhotoLibrary> library_;
    platform::SerialQueue queue_{QStringLiteral("assetqueue")};
};
