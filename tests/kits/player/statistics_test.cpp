// Usage records, their files and uploads, and the SDK's small services.
#include <gtest/gtest.h>

#include "player_fixture.h"

#include "kits/player/sdk/zavuvezudoda_file_manager.h"
#include "kits/player/sdk/zavuvezudoda_id_manager.h"
#include "kits/player/sdk/zavuvezudoda_sniff.h"
#include "kits/player/sdk/zavuvezudoda_user_statistics_manager.h"
#include "kits/player/sdk/zavuvezudoda_utils.h"

#include "platform/net/http_client.h"
#include "platform/runtime/log.h"

#include "support/wait.h"

#include <QFile>
#include <QJsonDocument>
#include <QUrl>

#include <algorithm>
#include <vector>

#include <zlib.h>

using namespace player;
using namespace playertest;

namespace {

class Statistics : public PlayerTest {
protected:
    ZavuvezudodaFileManager& files() { return ZavuvezudodaFileManager::sharedInstance(); }
    QVariantList collected()
    {
        return files().readFileAndGenerateObject(files().getUserActionStatisticsFirstFilePath()).toList();
    }
    QString uploadFile() { return files().getUserActionStatisticsSecondFilePath(); }

    /// Records what would be posted and answers with the given reply.
    void answerWith(int status, QByteArray body)
    {
        manager().setTransport([this, status, body](const QString& url, const QByteArray& posted, auto done) {
            postedUrl = url;
            postedBody = posted;
            ++posts;
            done(status, body);
        });
    }
    ZavuvezudodaUserStatisticsManager& manager() { return ZavuvezudodaUserStatisticsManager::sharedInstance(); }

    void fillBatch()
    {
        for (int i = 0; i < 40; ++i) {
            manager().addupUserAction({{"01", "010101"}, {"04", QString(60, QLatin1Char('x'))}});
        }
    }

    QString postedUrl;
    QByteArray postedBody;
    int posts = 0;
};

TEST_F(Statistics, AFreshInstallCollectsAndFilesLieUnderHashedNames)
{
    manager().addupUserAction({{"01", "010201"}, {"10", 302}});
    const QString folderPath = folder.file(QStringLiteral("Documents/com.korvo.zavuvezudoda"));
    EXPECT_TRUE(QFile::exists(folderPath + "/" + ZavuvezudodaFileManager::md5("usswitchinfo")));
    EXPECT_EQ(manager().switchInfo()->value("master").toInt(), 1);
    const QVariantList records = collected();
    ASSERT_EQ(records.size(), 1);
    const QVariantMap record = records.front().toMap();
    EXPECT_EQ(record.value("10").toInt(), 302);
    EXPECT_FALSE(record.value("02").toString().isEmpty());
    EXPECT_EQ(record.value("03").toString(), "connectionless");
    EXPECT_FALSE(QFile::exists(uploadFile())) << "below the batch size nothing is ready";

    ZavuvezudodaIDManager::sharedInstance().readUIDValue();
    EXPECT_TRUE(QFile::exists(folderPath + "/" + ZavuvezudodaFileManager::md5("uid.plist")));
    EXPECT_EQ(ZavuvezudodaIDManager::sharedInstance().readUIDValue(),
              ZavuvezudodaIDManager::sharedInstance().readUIDValue());
}

TEST_F(Statistics, AMalformedRecordFileStartsANewArray)
{
    files().generateJson(QVariantMap{{"not", "an array"}}, files().getUserActionStatisticsFirstFilePath());
    manager().addupUserAction({{"01", "010101"}});
    EXPECT_EQ(collected().size(), 1);
}

TEST_F(Statistics, AFullBatchIsUploadedEncodedAndTheReplySetsTheSwitches)
{
    fillBatch();
    ASSERT_TRUE(QFile::exists(uploadFile()));
    const int batch = files().readFileAndGenerateObject(uploadFile()).toList().size();
    EXPECT_GT(batch, 10);
    EXPECT_LT(batch, 40) << "a batch closes at 3072 bytes";
    answerWith(200, R"({"error":0,"master":1,"threshold":10,"message":"ok"})");
    manager().uploadStep();
    ASSERT_EQ(posts, 1);
    EXPECT_TRUE(postedUrl.contains("/mediasdk/video?method=androidlog&ak="));
    EXPECT_TRUE(postedUrl.endsWith("&platform=iOS"));
    ASSERT_TRUE(postedBody.startsWith("records="));
    // Undo the encoding: percent, Base64, then the gzip stream with its first two bytes put back.
    QByteArray packed = QByteArray::fromBase64(QUrl::fromPercentEncoding(postedBody.mid(8)).toLatin1());
    ASSERT_GT(packed.size(), 2);
    EXPECT_EQ(static_cast<uint8_t>(packed[0]), 0x75);
    EXPECT_EQ(static_cast<uint8_t>(packed[1]), 0x7B);
    packed[0] = static_cast<char>(0x1f);
    packed[1] = static_cast<char>(0x8b);
    z_stream stream{};
    inflateInit2(&stream, 31);
    QByteArray json(1 << 20, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(packed.data());
    stream.avail_in = static_cast<uInt>(packed.size());
    stream.next_out = reinterpret_cast<Bytef*>(json.data());
    stream.avail_out = static_cast<uInt>(json.size());
    ASSERT_EQ(inflate(&stream, Z_FINISH), Z_STREAM_END);
    json.resize(static_cast<int>(stream.total_out));
    inflateEnd(&stream);
    const QVariantMap document = QJsonDocument::fromJson(json).toVariant().toMap();
    EXPECT_EQ(document.value("01").toString(), "1.1");
    EXPECT_EQ(document.value("03").toList().size(), batch);
    EXPECT_EQ(document.value("02").toMap().value("02").toMap().value("03").toString(), "0.9.8.6");

    EXPECT_FALSE(QFile::exists(uploadFile()));
    ASSERT_TRUE(manager().switchInfo());
    EXPECT_FALSE(manager().switchInfo()->contains("message"));
    EXPECT_EQ(manager().batchThresholdBytes(), 10240);
}

TEST_F(Statistics, FailedRepliesKeepTheBatchAndTheSwitches)
{
    fillBatch();
    const auto before = manager().switchInfo();
    // 2^32 and 2^64 cut to their low bits would read as 0, a batch taken.
    for (auto [status, body] : {std::pair{500, QByteArray("oops")}, std::pair{200, QByteArray(R"({"error":7})")},
                                std::pair{200, QByteArray(R"({"error":4294967296})")},
                                std::pair{200, QByteArray(R"({"error":18446744073709551616,"master":1})")},
                                std::pair{200, QByteArray(R"({"error":"busy"})")}}) {
        answerWith(status, body);
        manager().uploadStep();
        EXPECT_TRUE(QFile::exists(uploadFile())) << body.toStdString();
        EXPECT_EQ(manager().switchInfo(), before) << body.toStdString();
        EXPECT_FALSE(manager().isUploading());
    }
    answerWith(200, R"({"error":0,"master":0})");
    manager().uploadStep();
    const int before2 = collected().size();
    manager().addupUserAction({{"01", "010101"}});
    EXPECT_EQ(collected().size(), before2) << "collecting is off";
}

TEST_F(Statistics, SettingsOutsideTheirRangeUseTheDefaults)
{
    // 4194305 KB is 2^32 + 1024 bytes: cut to 32 bits it would read as 1 KB; 2^32 + 1 KB would read as 1 KB too.
    for (auto [kilobytes, bytes] :
         {std::pair{500LL, 3072}, std::pair{4194305LL, 3072}, std::pair{-4194303LL, 3072},
          std::pair{4294967297LL, 3072}, std::pair{0LL, 3072}, std::pair{1LL, 1024}, std::pair{300LL, 307200}}) {
        files().generateJson(QVariantMap{{"master", 1}, {"threshold", kilobytes}, {"timeupstart", 0.0}},
                             files().getUSSwitchInfoFilePath());
        ZavuvezudodaUserStatisticsManager fresh;
        EXPECT_EQ(fresh.batchThresholdBytes(), bytes) << kilobytes;
    }
}

TEST_F(Statistics, WhatTheUploadQueueReachesIsMadeBeforeTheManager)
{
    // The registry ends its objects newest first, and the manager's queue may still upload while it ends: what an
    // upload reaches must be older than the manager, not made by the queue's first upload.
    std::vector<QString> messages;
    platform::setLogLevel(platform::LogLevel::Info);
    platform::setLogSink([&](platform::LogLevel, const char*, const QString& message) { messages.push_back(message); });
    ASSERT_FALSE(registry.has<platform::HttpClient>());
    (void)manager();
    platform::setLogSink({});
    platform::setLogLevel(platform::LogLevel::Warning);
    EXPECT_TRUE(registry.has<platform::HttpClient>());
    EXPECT_TRUE(std::any_of(messages.begin(), messages.end(), [](const QString& message) {
        return message.contains("keeping secrets");
    })) << "the keychain was not made with the manager";
}

TEST(SupportServices, ModelNamesAndFamilies)
{
    EXPECT_EQ(ZavuvezudodaUtils::platformString("iPad2,4"), "iPad 2 (WiFi)");
    EXPECT_EQ(ZavuvezudodaUtils::platformString("iPad2,1"), "iPad 2 (WiFi)");
    EXPECT_EQ(ZavuvezudodaUtils::platformString("iPhone6,1"), "iPhone6,1");
    EXPECT_EQ(ZavuvezudodaUtils::deviceFamily("iPod5,1"), "iPod");
    EXPECT_EQ(ZavuvezudodaUtils::deviceFamily("x86_64"), "iOS");
    EXPECT_EQ(ZavuvezudodaFileManager::encodeURL("a b/c?d=e&f"), "a%20b%2Fc%3Fd%3De%26f");
}

class Sniff : public PlayerTest {};

TEST_F(Sniff, PostsThePlayableUrlOnlyForAnIphoneAnswer)
{
    ZavuvezudodaSniff::handleReply(200, R"({"video_source_type":"IPHONE","video_source_url":"http://v/1.m3u8"})", {});
    ZavuvezudodaSniff::handleReply(200, R"({"video_source_type":"flash","video_source_url":"http://v/1"})", {});
    ZavuvezudodaSniff::handleReply(200, R"({"video_source_type":"iphone"})", {});
    ZavuvezudodaSniff::handleReply(0, {}, QStringLiteral("refused"));
    ASSERT_EQ(log.count(SPXUOnSniffCompletion), 1);
    EXPECT_EQ(log.objects(SPXUOnSniffCompletion).front().toMap().value("url").toString(), "http://v/1.m3u8");
    EXPECT_EQ(log.count(SPXUOnSniffError), 3);
}

} // namespace
