#pragma once
/// Sets the phone up on this desktop from the command line: its data folder, services, device and album.

#include "app/app_arguments.h"
#include "platform/runtime/result.h"

#include <QString>

#include <memory>

namespace platform {
class PhotoLibrary;
class Sandbox;
} // namespace platform

class DesktopPhone {
public:
    ~DesktopPhone();
    DesktopPhone(const DesktopPhone&) = delete;
    DesktopPhone& operator=(const DesktopPhone&) = delete;

    /// Opens the data folder (owner-only, one process at a time); needs no application object, so that a bad
    /// folder is reported before any window system is asked for.
    static platform::Result<std::unique_ptr<DesktopPhone>> open(const AppArguments& arguments);

    /// Reads the deployment values and points them at `--service`, loads the device profile and opens the album.
    /// Needs the application object.
    platform::Status start(const AppArguments& arguments);

    platform::PhotoLibrary& photoLibrary() const { return *photos_; }
    QString dataFolder() const;

private:
    DesktopPhone() = default;

    std::shared_ptr<platform::Sandbox> sandbox_;
    std::shared_ptr<platform::PhotoLibrary> photos_; // shared with the transfer engine
};
