#pragma once
/// The feeds against the local service: a user who can log in on the login page, videos of any owner put straight
/// into the service's store (with a short playable clip), Wi-Fi, and the toasts and logins the feeds ask for.

#include "core/feed/feed_hooks.h"

#include "core/account/account_notifications.h"
#include "core/account/jx_account_manage.h"
#include "core/account/jx_user.h"
#include "core/data/video_creation_file_model.h"

#include "devservice/cloud/cloud.h"
#include "devservice/cloud/cloud_state.h"
#include "devservice/player/player_media.h"
#include "platform/net/reachability.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/notification_center.h"
#include "support/app_world.h"
#include "support/login/login_page.h"
#include "support/wait.h"

#include <QFile>
#include <QStringList>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

class FeedTest : public ::testing::Test {
protected:
    FeedTest()
    {
        qputenv("REELIX_KEYCHAIN", "file");
        platform::Reachability::shared().setOverride(platform::NetworkStatus::ViaWiFi);
        JXAccountManage::sharedJXAccountManage().handleApplicationLaunched({});
        auto& hooks = FeedHooks::shared();
        hooks.showFailureToast = [this](const QString& text, auto) { toasts << text; };
        hooks.showSuccessToast = [this](const QString& text, auto) { toasts << text; };
        hooks.login = [this] { ++loginScreens; };
        logins = platform::NotificationCenter::defaultCenter().addObserver(
            ZQUserLoginInNotification, [this](const platform::Notification&) { ++loggedIn; });
    }

    ~FeedTest() override { devservice::cloud::waitForRenders(world.service.service()); }

    std::shared_ptr<devservice::cloud::Cloud> cloud() { return devservice::cloud::cloudOf(world.service.service()); }
    devservice::Journal& journal() { return world.service.journal(); }
    devservice::Faults& faults() { return world.service.faults(); }

    /// Signs in on the login page as a user would; returns the user's key.
    QString logIn(const QString& name = QStringLiteral("alice"))
    {
        const int before = loggedIn;
        EXPECT_TRUE(testsupport::logInThroughTheLoginPage(world.service.url(QStringLiteral("/passport/login")), name));
        EXPECT_TRUE(testsupport::waitUntil([&] { return loggedIn > before && JXUser::userUK().has_value(); }));
        return JXUser::userUK().value_or(QString());
    }

    /// Another user of the service, by name; their key.
    QString otherUser(const std::string& name) { return QString::number(cloud()->userForUid("uid-" + name, name)); }

    /// A video in the service's store with a playable clip and a cover; its id. Status 3 is published.
    QString addVideo(const QString& uk, int status = 3, const std::string& tags = "[]", double seconds = 1.0)
    {
        cloud()->run("INSERT INTO cloud_videos (uk, theme_id, music_id, img_ids, status, tags, ctime, mtime,"
                     " cover_w, cover_h, md5, cover_md5) VALUES (?, '1', '1', '[]', ?, ?, 1000, 1000, 320, 240, 'm',"
                     " 'c')",
                     {uk.toLongLong(), static_cast<std::int64_t>(status), tags});
        const auto rows = cloud()->run("SELECT last_insert_rowid()");
        const std::string id = std::to_string(devservice::cloud::integer(rows.at(0)[0]));
        cloud()->putAsset("media/" + id + ".mp4", "video/mp4", clip(seconds));
        return QString::fromStdString(id);
    }

    /// The bytes of a small MP4 clip.
    std::string clip(double seconds)
    {
        if (const auto found = clips.find(seconds); found != clips.end()) {
            return found->second;
        }
        const QString path = world.data.path() + QStringLiteral("/clip.mp4");
        devservice::ClipSpec spec;
        spec.width = 160;
        spec.height = 120;
        spec.fps = 10;
        spec.seconds = seconds;
        EXPECT_EQ(devservice::encodeClip(path.toStdString(), spec), "");
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return clips[seconds] = file.readAll().toStdString();
    }

    /// The query or body parameter of a journal entry.
    static std::string field(const devservice::JournalEntry& entry, const std::string& name)
    {
        for (const std::string& text : {entry.query, entry.body}) {
            for (const QString& pair : QString::fromStdString(text).split(u'&')) {
                if (pair.section(u'=', 0, 0) == QString::fromStdString(name)) {
                    return QUrl::fromPercentEncoding(pair.section(u'=', 1).toUtf8()).toStdString();
                }
            }
        }
        return "<none>";
    }

    std::optional<platform::ManualClock> manualClock; // before the world: it outlives every timer
    testsupport::AppWorld world;
    QStringList toasts;
    int loginScreens = 0;
    int loggedIn = 0;
    platform::Connection logins;
    std::map<double, std::string> clips;
};
