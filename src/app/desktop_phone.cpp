#include "app/desktop_phone.h"

#include "core/transfer/assets_library_manage.h"
#include "platform/device/device_profile.h"
#include "platform/device/photo_library.h"
#include "platform/net/http_client.h"
#include "platform/net/reachability.h"
#include "platform/storage/deployment.h"
#include "platform/storage/sandbox.h"

#include <QDir>
#include <QFileInfo>

using platform::Error;
using platform::Result;

namespace {

Error startError(const QString& message)
{
    return platform::makeError(QStringLiteral("DesktopPhone"), 1, message);
}

std::optional<platform::NetworkStatus> forcedNetwork(NetworkOverride network)
{
    switch (network) {
    case NetworkOverride::Wifi:
        return platform::NetworkStatus::ViaWiFi;
    case NetworkOverride::Cellular:
        return platform::NetworkStatus::ViaCellular;
    case NetworkOverride::None:
        return platform::NetworkStatus::NotReachable;
    case NetworkOverride::System:
        break;
    }
    return std::nullopt;
}

} // namespace

DesktopPhone::~DesktopPhone() = default;

Result<std::unique_ptr<DesktopPhone>> DesktopPhone::open(const AppArguments& arguments)
{
    const QString dataPath =
        arguments.dataFolder.isEmpty() ? platform::Sandbox::defaultPath() : QDir(arguments.dataFolder).absolutePath();
    auto sandbox = platform::Sandbox::open(dataPath);
    if (!sandbox) {
        return startError(QStringLiteral("cannot use the data folder %1: %2").arg(dataPath, sandbox.error().message));
    }
    std::unique_ptr<DesktopPhone> phone(new DesktopPhone);
    phone->sandbox_ = std::move(sandbox).value();
    return phone;
}

platform::Status DesktopPhone::start(const AppArguments& arguments)
{
    platform::Sandbox::setCurrent(sandbox_);
    auto& deployment = platform::Deployment::shared();
    if (!arguments.serviceBase.isEmpty()) {
        if (auto pointed = deployment.setServiceBase(arguments.serviceBase, QUrl(arguments.secureServiceBase));
            !pointed) {
            return startError(
                QStringLiteral("cannot use --service %1: %2").arg(arguments.serviceBase, pointed.error().message));
        }
    }

    if (!arguments.serviceCaFile.isEmpty()) {
        if (!QFileInfo(arguments.serviceCaFile).isReadable()) {
            return startError(QStringLiteral("cannot read the certificate file %1").arg(arguments.serviceCaFile));
        }
        deployment.setExtraCaFile(QFileInfo(arguments.serviceCaFile).absoluteFilePath());
    }
    if (const QString caFile = deployment.extraCaFile(); !caFile.isEmpty()) {
        platform::HttpClient::shared().setExtraCaFile(caFile);
    }
    if (const auto network = forcedNetwork(arguments.network)) {
        platform::Reachability::shared().setOverride(*network);
    }
    // Like a phone's, the network is known from the first request on, whoever asks first and on whatever thread.
    platform::Reachability::shared().start();

    auto profile = platform::DeviceProfile::load(arguments.device, sandbox_->root());
    if (!profile) {
        return startError(QStringLiteral("cannot set up the device: %1").arg(profile.error().message));
    }
    platform::DeviceProfile::setCurrent(profile.value());

    const QString photos = arguments.photoFolder.isEmpty() ? platform::PhotoLibrary::defaultRoot()
                                                           : QDir(arguments.photoFolder).absolutePath();
    photos_ = std::make_shared<platform::PhotoLibrary>(photos, platform::PhotoLibrary::defaultIndexFile());
    ALAssetsLibraryManage::useLibrary(photos_); // uploads read the photos of the album the app shows
    return {};
}

QString DesktopPhone::dataFolder() const
{
    return sandbox_->root();
}
