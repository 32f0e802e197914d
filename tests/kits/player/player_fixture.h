#pragma once
/// What the player's tests share: a fresh registry, the SDK's notifications as they arrive, and media files.

#include "devservice/player/player_media.h"

#include "kits/player/sdk/player_notifications.h"

#include "platform/runtime/connection.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/registry.h"

#include "support/sandbox.h"

#include <QVariant>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {
class Sandbox;
}

namespace playertest {

using devservice::ClipSpec;

/// Reads a whole file.
std::string readFile(const std::string& path);

/// `content` gzip-compressed, with the compressed bytes that follow its first `decodable` bytes damaged so that
/// nothing after those decodes; `damagedAt` receives where the damage begins in the compressed bytes.
std::string gzipDamagedAfter(const std::string& content, size_t decodable, size_t& damagedAt);

struct Heard {
    QString name;
    QVariant object;
};

/// Records the SDK's notifications from whatever thread posts them.
class NotificationLog {
public:
    NotificationLog();

    std::vector<Heard> all() const;
    int count(const QString& name) const;
    std::vector<QVariant> objects(const QString& name) const;
    std::vector<QString> names() const;

private:
    mutable std::mutex mutex_;
    std::vector<Heard> heard_;
    std::vector<platform::Connection> observers_;
};

class PlayerTest : public ::testing::Test {
protected:
    PlayerTest();
    ~PlayerTest() override;

    /// A movie in the test's folder.
    std::string movie(const std::string& name, const ClipSpec& spec);

    platform::Registry registry;
    testsupport::TemporaryFolder folder;
    std::shared_ptr<platform::Sandbox> sandbox;
    NotificationLog log;
};

} // namespace playertest
