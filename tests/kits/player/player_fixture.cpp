#include <gtest/gtest.h>

#include "player_fixture.h"

#include "kits/player/sdk/zavuvezudoda_file_manager.h"

#include <cstdlib>

namespace playertest {

NotificationLog::NotificationLog()
{
    auto& center = platform::NotificationCenter::defaultCenter();
    for (const QString& name :
         {player::SPXOnPrepared, player::SPXOnCompletion, player::SPXOnError, player::SPXOnCache,
          player::SPXOnCachePercent, player::SPXOnSeek, player::SPXOnPlayStateChange, player::SPXOnMediaTypeAudioOnly,
          player::SPXNetworkBitrate, player::SPXUOnSniffCompletion, player::SPXUOnSniffError}) {
        observers_.push_back(center.addObserver(name, [this](const platform::Notification& notification) {
            std::lock_guard lock(mutex_);
            heard_.push_back({notification.name,
                              notification.userInfo.isEmpty() ? notification.object : QVariant(notification.userInfo)});
        }));
    }
}

std::vector<Heard> NotificationLog::all() const
{
    std::lock_guard lock(mutex_);
    return heard_;
}

int NotificationLog::count(const QString& name) const
{
    std::lock_guard lock(mutex_);
    int total = 0;
    for (const auto& heard : heard_) {
        total += heard.name == name;
    }
    return total;
}

std::vector<QVariant> NotificationLog::objects(const QString& name) const
{
    std::lock_guard lock(mutex_);
    std::vector<QVariant> result;
    for (const auto& heard : heard_) {
        if (heard.name == name) {
            result.push_back(heard.object);
        }
    }
    return result;
}

std::vector<QString> NotificationLog::names() const
{
    std::lock_guard lock(mutex_);
    std::vector<QString> result;
    for (const auto& heard : heard_) {
        result.push_back(heard.name);
    }
    return result;
}

PlayerTest::PlayerTest()
{
    player::ZavuvezudodaFileManager::setDocumentDir(folder.file(QStringLiteral("Documents")));
    if (!std::getenv("SDL_AUDIODRIVER")) {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
}

PlayerTest::~PlayerTest() = default;

std::string PlayerTest::movie(const std::string& name, const MovieSpec& spec)
{
    const std::string path = folder.file(QString::fromStdString(name)).toStdString();
    const std::string failure = writeMovie(path, spec);
    EXPECT_EQ(failure, "");
    return path;
}

} // namespace playertest
