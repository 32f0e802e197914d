#pragma once
/// Transfers against the local service: a logged-in user with a database of their own, Wi-Fi, a photo
/// library over a temporary folder, and the notifications the engine posts collected.

#include "core/transfer/assets_library_manage.h"
#include "core/transfer/file_upload_down_engine.h"
#include "core/transfer/trans_notifications.h"

#include "core/account/jx_account_manage.h"
#include "core/data/db_handler.h"
#include "core/data/video_creation_file_model.h"
#include "core/service/http_facade.h"
#include "core/service/service_identity.h"

#include "devservice/cloud/cloud.h"
#include "devservice/cloud/cloud_state.h"
#include "devservice/player/player_media.h"

#include "platform/device/photo_library.h"
#include "platform/net/reachability.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/notification_center.h"
#include "support/app_world.h"
#include "support/wait.h"

#include <QBuffer>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class TransferTest : public ::testing::Test {
protected:
    static constexpr const char* Folder = "/_qbs_.appdata/reelix/tmp/";

    TransferTest()
    {
        // The account manager installs its own identity; the test's user replaces it.
        (void)JXAccountManage::sharedJXAccountManage();
        auto& identity = ServiceIdentity::shared();
        identity.userId = [this] { return userId; };
        identity.userName = [] { return std::optional<QString>(QStringLiteral("tester")); };
        identity.isLogin = [this] { return userId.has_value(); };
        identity.deviceId = [] { return std::optional<QString>(QStringLiteral("DEV-0001")); };
        logIn("uid-tester");
        platform::Reachability::shared().setOverride(platform::NetworkStatus::ViaWiFi);
        QDir().mkpath(photos.path());
        library = std::make_shared<platform::PhotoLibrary>(photos.path());
        ALAssetsLibraryManage::useLibrary(library);
        auto& center = platform::NotificationCenter::defaultCenter();
        observers.push_back(
            center.addObserver(ZQVideoStatusChangedNotification, [this](const platform::Notification& n) {
                const QVariantMap object = n.object.toMap();
                statusChanges.push_back({object.value(ZQVideoCreateModel).value<VideoPointer>(),
                                         object.value(ZQVideoCreateModelNewVideoID).toString()});
            }));
        observers.push_back(center.addObserver(ZQVideoCreateCompletedNotification,
                                               [this](const platform::Notification&) { ++completed; }));
        observers.push_back(
            center.addObserver(ZQNetworkConnectionFail, [this](const platform::Notification&) { ++connectionFails; }));
    }

    ~TransferTest() override { devservice::cloud::waitForRenders(world.service.service()); }

    void logIn(const std::string& uid)
    {
        const QString token = QString::fromStdString(devservice::cloud::issueToken(world.service.service(), uid, uid));
        HTTPFacade::sharedHttpFacade().setUserDOvez(token);
        userId = QString::fromStdString(uid + "-id");
        DBHandler::setUserId(*userId);
    }

    std::shared_ptr<devservice::cloud::Cloud> cloud() { return devservice::cloud::cloudOf(world.service.service()); }

    /// A JPEG of one colour, padded after its end to `size` bytes when asked.
    static QByteArray photoBytes(QColor colour, qint64 size = 0)
    {
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(colour);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG", 90);
        for (qint64 i = bytes.size(); i < size; ++i) {
            bytes.append(char(i * 7 % 251));
        }
        return bytes;
    }

    /// A small clip of a few hundred kilobytes, as a theme preview or a produced video is.
    QByteArray clipBytes()
    {
        const QString path = world.data.path() + QStringLiteral("/clip.mp4");
        EXPECT_EQ(devservice::encodeClip(path.toStdString(), {.seconds = 4.0}), "");
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }

    /// Puts a picture into the album; its asset URL.
    QString addPhoto(const QString& name, const QByteArray& bytes)
    {
        QFile file(QDir(photos.path()).filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        std::optional<QString> url;
        connections.push_back(library->groups(platform::AssetGroupType::SavedPhotos, [&, name](auto groups) {
            if (!groups.ok() || groups.value().empty()) {
                url = QString();
                return;
            }
            connections.push_back(library->assets(groups.value().front(), [&, name](auto assets) {
                url = QString();
                for (const auto& asset : assets.ok() ? assets.value() : std::vector<platform::Asset>{}) {
                    if (asset.fileName == name) {
                        url = asset.url;
                    }
                }
            }));
        }));
        EXPECT_TRUE(testsupport::waitUntil([&] { return url.has_value(); }));
        EXPECT_FALSE(url.value_or(QString()).isEmpty()) << name.toStdString();
        return url.value_or(QString());
    }

    std::shared_ptr<VideoModel> newTask(const QStringList& assets, const QVariantList& netImages = {})
    {
        auto task = std::make_shared<VideoModel>();
        task->themeID = QStringLiteral("2");
        task->musicID = QStringLiteral("3");
        task->videoStatus = VideoStatus::Uploading;
        task->setLocalImagesArray(assets);
        task->setNetImagesArray(netImages);
        return task;
    }

    struct StatusChange {
        VideoPointer task;
        QString newId;
    };

    std::optional<platform::ManualClock> manualClock; // before the world: it outlives every timer
    testsupport::AppWorld world;
    testsupport::TemporaryFolder photos;
    std::shared_ptr<platform::PhotoLibrary> library;
    std::optional<QString> userId;
    std::vector<platform::Connection> connections;
    std::vector<platform::Connection> observers;
    std::vector<StatusChange> statusChanges;
    int completed = 0;
    int connectionFails = 0;
};
