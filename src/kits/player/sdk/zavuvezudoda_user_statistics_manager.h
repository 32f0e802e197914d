#pragma once
/// Collects one usage record per playback session in two files and uploads them in batches to the statistics
/// endpoint; a switch file from the service's replies turns collecting on or off and sets batch size and intervals.

#include "platform/net/http_client.h"

#include <QByteArray>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace platform {
class SerialQueue;
}

namespace player {

class ZavuvezudodaFileManager;
class ZavuvezudodaIDManager;
class ZavuvezudodaNetwork;

class ZavuvezudodaUserStatisticsManager {
public:
    /// Sends one POST and answers with the status (0 when no reply came) and the whole body. The default goes
    /// through the shared HTTP client and answers on the main queue.
    using Transport = std::function<void(const QString& url, const QByteArray& body,
                                         std::function<void(int status, const QByteArray& body)> done)>;

    ZavuvezudodaUserStatisticsManager();
    ~ZavuvezudodaUserStatisticsManager();
    static ZavuvezudodaUserStatisticsManager& sharedInstance();

    void addupUserAction(const QVariantMap& record);
    void addupUserActionID(int action, int subAction, const QVariantMap& values);
    /// Runs the upload step on a background thread and returns at once.
    void sendFinalUserStatisticsData();
    void writeFileAndCleanCacheWhenEnterBackground();
    void deleteFilesAccordingSwitch();

    /// The upload step itself, on the calling thread (for the background task and for tests).
    void uploadStep();
    /// Waits until the background work queued so far has run.
    void waitForBackgroundWork();

    static QString md5(const QString& text);
    static float getEffectiveNumber(double seconds);
    static QString getCurrentTimestampWithMS();
    /// The compressed, encoded form body for an upload document ("records=..."), empty for no document.
    static QByteArray encodeBody(const QVariantMap& document);

    /// The developer key sent as "ak" (a deployment value).
    static void setDeveloperKey(const QString& key);
    void setTransport(Transport transport);

    std::optional<QVariantMap> switchInfo() const;
    int batchThresholdBytes() const;
    bool isUploading() const;

private:
    void readSwitchFile();
    void persist();
    bool timeIsUp() const;
    bool timedOut() const;
    QVariantMap uploadDocument(const QVariantList& records, const QString& deviceId) const;
    void onReply(int status, const QByteArray& body);
    void storeSwitch(QVariantMap dictionary);
    int days(const char* key, int minimum, int maximum, int fallback) const;
    void post(const QString& url, const QByteArray& body, std::function<void(int, const QByteArray&)> done);

    // Taken before the files' lock, never after it; the other services are looked up once, outside both.
    ZavuvezudodaFileManager& files_;
    ZavuvezudodaIDManager& ids_;
    ZavuvezudodaNetwork& network_;
    mutable std::recursive_mutex mutex_;
    std::optional<QVariantMap> switch_;
    QVariantList pending_;
    bool uploading_ = false;
    Transport transport_;
    std::unique_ptr<platform::SerialQueue> background_;
    std::mutex uploadMutex_;
    platform::HttpTask upload_; // last: its reports reach the members above until it ends
};

} // namespace player
