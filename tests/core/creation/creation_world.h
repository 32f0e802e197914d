#pragma once
/// Creation against the local service: a user logged in through the passport kit as the login page would, Wi-Fi,
/// a photo library over a temporary folder, and the creation notifications collected.

#include "core/creation/creation_notifications.h"
#include "core/creation/video_create_manage.h"

#include "core/account/account_notifications.h"
#include "core/account/jx_account_manage.h"
#include "core/account/jx_user.h"
#include "core/data/db_handler.h"
#include "core/data/image_file_diff_dao.h"
#include "core/data/image_file_model.h"
#include "core/data/video_creation_file_dao.h"
#include "core/data/video_creation_file_model.h"
#include "core/transfer/assets_library_manage.h"

#include "devservice/cloud/cloud.h"
#include "devservice/cloud/cloud_state.h"

#include "platform/device/photo_library.h"
#include "platform/net/reachability.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/notification_center.h"
#include "support/app_world.h"
#include "support/login/login_page.h"
#include "support/wait.h"

#include <QBuffer>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class CreationTest : public ::testing::Test {
protected:
    CreationTest()
    {
        qputenv("REELIX_KEYCHAIN", "file");
        platform::Reachability::shared().setOverride(platform::NetworkStatus::ViaWiFi);
        QDir().mkpath(photos.path());
        library = std::make_shared<platform::PhotoLibrary>(photos.path());
        ALAssetsLibraryManage::useLibrary(library);
        (void)JXAccountManage::sharedJXAccountManage();
        auto& center = platform::NotificationCenter::defaultCenter();
        observe(ZQVideoStatusChangedNotification, [this](const platform::Notification& n) {
            auto task = n.object.toMap().value(ZQVideoCreateModel).value<VideoPointer>();
            statusChanges.push_back({task, task ? task->videoStatus : VideoStatus::New});
        });
        observe(ZQVideoCreateStartNotification,
                [this](const platform::Notification& n) { starts.push_back(n.object.value<VideoPointer>()); });
        observe(ZQUserLoginInNotification, [this](const platform::Notification&) { ++logins; });
        (void)center;
    }

    ~CreationTest() override { devservice::cloud::waitForRenders(world.service.service()); }

    void observe(const char* name, std::function<void(const platform::Notification&)> handler)
    {
        observers.push_back(platform::NotificationCenter::defaultCenter().addObserver(name, std::move(handler)));
    }

    std::shared_ptr<devservice::cloud::Cloud> cloud() { return devservice::cloud::cloudOf(world.service.service()); }

    /// Logs a user in as the login page does: signs in on the page, and the kit takes the page's result.
    void logIn(const std::string& uid = "maker", bool withNickname = true)
    {
        const QString loginPage = world.service.url(QStringLiteral("/passport/login"));
        const QUrl result = testsupport::signInOnTheLoginPage(loginPage, QString::fromStdString(uid));
        ASSERT_TRUE(result.isValid());
        if (!withNickname) {
            const QString signedIn = QUrlQuery(result).queryItemValue(QStringLiteral("uid"), QUrl::FullyDecoded);
            cloud()->run("UPDATE cloud_users SET nickname = '' WHERE uid = ?", {signedIn.toStdString()});
        }
        const int before = logins;
        ASSERT_TRUE(testsupport::takeTheLoginPageResult(result, loginPage));
        WAIT_UNTIL(logins == before + 1);
        ASSERT_TRUE(JXUser::isLogin());
    }

    static QByteArray photoBytes(QColor colour)
    {
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(colour);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG", 90);
        return bytes;
    }

    /// Puts a picture into the album; its asset URL.
    QString addPhoto(const QString& name, QColor colour = Qt::red)
    {
        QFile file(QDir(photos.path()).filePath(name));
        EXPECT_FALSE(file.exists()) << name.toStdString();
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(photoBytes(colour));
        file.close();
        std::optional<QString> url;
        std::vector<platform::Connection> lookups;
        lookups.push_back(library->groups(platform::AssetGroupType::SavedPhotos, [&, name](auto groups) {
            if (!groups.ok() || groups.value().empty()) {
                url = QString();
                return;
            }
            lookups.push_back(library->assets(groups.value().front(), [&, name](auto assets) {
                url = QString();
                for (const auto& asset : assets.ok() ? assets.value() : std::vector<platform::Asset>{}) {
                    if (asset.fileName == name) {
                        url = asset.url;
                    }
                }
            }));
        }));
        EXPECT_TRUE(testsupport::waitUntil([&] { return url.has_value(); }));
        return url.value_or(QString());
    }

    /// A cloud photo row of the local photo table.
    std::shared_ptr<ImageFileModel> storeCloudPhoto(quint64 fid, std::optional<double> taken, bool deleted = false)
    {
        auto photo = std::make_shared<ImageFileModel>();
        photo->fid = fid;
        photo->serverFullPath = QStringLiteral("/photos/%1.jpg").arg(fid);
        photo->fileMd5 = QStringLiteral("%1").arg(fid, 32, 10, QLatin1Char('0'));
        photo->fileCategory = 3;
        photo->dateTaken = taken ? std::optional<Date>(dateFromSeconds(*taken)) : std::nullopt;
        photo->isDelete = deleted;
        EXPECT_TRUE(ImageFileDiffDao::insert(photo.get()));
        return photo;
    }

    static std::shared_ptr<VideoModel> storedTask(const QString& id)
    {
        return VideoCreationFileDAO::getVideoCreationFileModel(id);
    }

    std::optional<platform::ManualClock> manualClock; // before the world: it outlives every timer
    testsupport::AppWorld world;
    testsupport::TemporaryFolder photos;
    std::shared_ptr<platform::PhotoLibrary> library;
    std::vector<platform::Connection> observers;
    struct StatusChange {
        VideoPointer task;
        VideoStatus status; // as posted: the task object changes on
    };
    std::vector<StatusChange> statusChanges;
    std::vector<VideoPointer> starts;
    int logins = 0;
};
