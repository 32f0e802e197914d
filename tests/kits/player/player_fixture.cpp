#include <gtest/gtest.h>

#include "player_fixture.h"

#include "platform/device/device_profile.h"
#include "platform/storage/sandbox.h"

#include "kits/player/sdk/zavuvezudoda_file_manager.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace playertest {

std::string readFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string gzipDamagedAfter(const std::string& content, size_t decodable, size_t& damagedAt)
{
    std::string packed(compressBound(uLong(content.size())) + 64, '\0');
    z_stream stream{};
    deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
    stream.next_out = reinterpret_cast<Bytef*>(packed.data());
    stream.avail_out = uInt(packed.size());
    // A full flush ends the first part on a byte of its own, so that all of it decodes before the damage.
    stream.avail_in = uInt(decodable);
    deflate(&stream, Z_FULL_FLUSH);
    damagedAt = stream.total_out;
    stream.avail_in = uInt(content.size() - decodable);
    deflate(&stream, Z_FINISH);
    packed.resize(stream.total_out);
    deflateEnd(&stream);
    std::fill(packed.begin() + static_cast<std::ptrdiff_t>(damagedAt),
              packed.begin() + static_cast<std::ptrdiff_t>(std::min(packed.size(), damagedAt + 64)), '\xff');
    return packed;
}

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
    // The keychain and the deployment live in the data folder; the secret service is not asked.
    setenv("REELIX_KEYCHAIN", "file", 1);
    if (auto opened = platform::Sandbox::open(folder.file(QStringLiteral("data"))); opened) {
        sandbox = opened.value();
        platform::Sandbox::setCurrent(sandbox);
    } else {
        ADD_FAILURE() << "the test's data folder did not open";
    }
    player::ZavuvezudodaFileManager::setDocumentDir(folder.file(QStringLiteral("Documents")));
    // The app sets its device profile at launch, before anything plays; made first here too, it ends after the
    // player's queues, whose statistics uploads read it.
    (void)platform::DeviceProfile::current();
    if (!std::getenv("SDL_AUDIODRIVER")) {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
}

PlayerTest::~PlayerTest() = default;

std::string PlayerTest::movie(const std::string& name, const ClipSpec& spec)
{
    const std::string path = folder.file(QString::fromStdString(name)).toStdString();
    const std::string failure = devservice::encodeClip(path, spec);
    EXPECT_EQ(failure, "");
    return path;
}

} // namespace playertest
