#include "feed_world.h"

#include "core/feed/video_log_recorder.h"

#include "core/usage/log_manage.h"
#include "platform/storage/json.h"

using namespace std::chrono_literals;

class PlaybackLog : public FeedTest {
protected:
    /// The stutter records the playback-log store holds, decoded.
    std::vector<QVariantMap> written()
    {
        auto& store = VideoLogManage::sharedVideoLogManage();
        store.waitForQueuedWork();
        std::vector<QVariantMap> records;
        for (const QVariant& text : store.records().value(QStringLiteral("op=video_stutter@#value=")).toList()) {
            records.push_back(platform::parseJson(text.toString().toUtf8()).value().toMap());
        }
        return records;
    }

    PlaybackLog() : manual(manualClock.emplace()) {}

    platform::ManualClock& manual;
};

TEST_F(PlaybackLog, StuttersAtOnePositionAreOneAndOnlyARecordWithAStutterIsWritten)
{
    VideoLogRecorder quiet;
    quiet.setErrorCode(QStringLiteral("302"));
    quiet.addVideoLog();
    EXPECT_TRUE(written().empty()); // an error alone is no stutter

    VideoLogRecorder log;
    log.setUrlToSDKTime(manual.wallNow());
    log.setLoginUK(std::nullopt);
    log.setFsID(QStringLiteral("77"));
    log.setVideoPath(QStringLiteral("http://127.0.0.1/v.mp4"));
    manual.advance(250ms);
    log.setStartDuration(manual.wallNow());
    for (int start = 0; start < 2; ++start) {
        log.addStutterWithStutterPlayTime(VideoLogRecorder::playTimeText(1.2349));
        log.setStutterSysTime(manual.wallNow());
        log.setStutterNetworkType(QStringLiteral("WiFi"));
    }
    manual.advance(400ms);
    log.setCurrentStutterEnd();
    log.addStutterWithStutterPlayTime(VideoLogRecorder::playTimeText(-3)); // left open
    log.setStutterSysTime(manual.wallNow());
    log.addVideoLog();

    const auto records = written();
    ASSERT_EQ(records.size(), 1u);
    auto& store = VideoLogManage::sharedVideoLogManage();
    store.saveLog();
    store.waitForQueuedWork();
    EXPECT_TRUE(store.filePath().endsWith("videologlist.plist"));
    QFile file(store.filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("stutters"));
    const QVariantMap record = records[0];
    EXPECT_EQ(record.value("login_uk"), QString(""));
    EXPECT_EQ(record.value("fs_id"), QString("77"));
    EXPECT_EQ(record.value("startduration"), QString("250"));
    const QVariantList stutters = record.value("stutters").toList();
    ASSERT_EQ(stutters.size(), 2);
    EXPECT_EQ(stutters[0].toMap().value("play_time"), QString("1234"));
    EXPECT_EQ(stutters[0].toMap().value("duration"), QString("400"));
    EXPECT_EQ(stutters[0].toMap().value("isStutter"), QString("true"));
    EXPECT_EQ(stutters[1].toMap().value("play_time"), QString("0"));
    EXPECT_FALSE(stutters[1].toMap().contains("duration"));
}
