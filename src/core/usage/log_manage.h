#pragma once
/// The usage log: counts what users do and what goes wrong under named keys, keeps the counts in a property-list
/// file in Documents, and uploads them as one gzip-compressed, RC4-enciphered text; also the app's thin wrappers of
/// the statistics kit. `VideoLogManage` keeps the player's stutter reports in a second store of the same kind.

#include "core/util/base_manage.h"
#include "platform/runtime/connection.h"
#include "platform/runtime/dispatch.h"

#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

inline constexpr const char* ZQLogUploadCompleteNotification = "ZQLogUploadCompleteNotification";

// Simple counters.
inline constexpr const char* ZQLog_User_Active = "ZQLog_User_Active";
inline constexpr const char* ZQLog_User_Bg_Active = "ZQLog_User_Bg_Active";
inline constexpr const char* ZQLog_OnlyWifi_Accept = "ZQLog_OnlyWifi_Accept";
inline constexpr const char* ZQLog_OnlyWifi_Reject = "ZQLog_OnlyWifi_Reject";
inline constexpr const char* ZQLog_Upload_Success = "ZQLog_Upload_Success";
inline constexpr const char* ZQLog_Download_Success = "ZQLog_Download_Success";
inline constexpr const char* ZQLog_Download_Fail = "ZQLog_Download_Fail";
inline constexpr const char* ZQLog_UploadFail_WWANTimeOut = "ZQLog_UploadFail_WWANTimeOut";
inline constexpr const char* ZQLog_UploadFail_WIFITimeOut = "ZQLog_UploadFail_WIFITimeOut";
inline constexpr const char* ZQLog_UploadFail_QBSFail = "ZQLog_UploadFail_QBSFail";
inline constexpr const char* ZQLog_UploadFail_FileNotExist = "ZQLog_UploadFail_FileNotExist";
inline constexpr const char* ZQLog_UploadFail_CloudFull = "ZQLog_UploadFail_CloudFull";
inline constexpr const char* ZQLog_UploadFail_AblumFail = "ZQLog_UploadFail_AblumFail";
inline constexpr const char* ZQLog_UploadFail_ServerError = "ZQLog_UploadFail_ServerError";
inline constexpr const char* ZQLog_UploadFail_NetWorkError = "ZQLog_UploadFail_NetWorkError";
inline constexpr const char* ZQLog_UploadFail_GerrnalError = "ZQLog_UploadFail_GerrnalError";
inline constexpr const char* ZQLog_UploadFail_CancelFail = "ZQLog_UploadFail_CancelFail";
inline constexpr const char* ZQLog_UploadFail_TokenError = "ZQLog_UploadFail_TokenError";
inline constexpr const char* ZQLog_User_Logout = "ZQLog_User_Logout";
inline constexpr const char* ZQLog_LogOut_TokenExpired = "ZQLog_LogOut_TokenExpired";
// Per-error-code counters.
inline constexpr const char* ZQLog_UploadFail_QBSUploadFail = "ZQLog_UploadFail_QBSUploadFail";
inline constexpr const char* ZQLog_UploadFail_PrecreateFail = "ZQLog_UploadFail_PrecreateFail";
inline constexpr const char* ZQLog_UploadFail_CreateFail = "ZQLog_UploadFail_CreateFail";
inline constexpr const char* ZQLog_Download_FailByReason = "ZQLog_Download_FailByReason";
// Per-source counters.
inline constexpr const char* ZQLog_Core_Data = "ZQLog_Core_Data";
inline constexpr const char* ZQLog_UnloginUser_Convert = "ZQLog_UnloginUser_Convert";
inline constexpr const char* ZQLog_LoginUser_Convert = "ZQLog_LoginUser_Convert";
inline constexpr const char* ZQLog_Video_Edit = "ZQLog_Video_Edit";
inline constexpr const char* ZQLog_Video_Publish = "ZQLog_Video_Publish";
inline constexpr const char* ZQLog_Video_Share = "ZQLog_Video_Share";
inline constexpr const char* ZQLog_Video_Hot = "ZQLog_Video_Hot";
inline constexpr const char* ZQLog_Video_Operation = "ZQLog_Video_Operation";
inline constexpr const char* ZQLog_Video_Setting = "ZQLog_Video_Setting";
inline constexpr const char* ZQLog_Video_Service = "ZQLog_Video_Service";
inline constexpr const char* ZQLog_Video_Album = "ZQLog_Video_Album";
inline constexpr const char* ZQLog_Video_Subject = "ZQLog_Video_Subject";
// The video store's one array record.
inline constexpr const char* ZQLog_Video_Play_SpeedInfo = "ZQLog_Video_Play_SpeedInfo";

class LogManage : public BaseManage {
public:
    /// Additions after which the store is written.
    static constexpr int BatchSize = 20;
    /// A written store larger than this is uploaded.
    static constexpr qint64 UploadFileSize = 10240;
    static constexpr int UploadVersion = 1;

    LogManage();
    ~LogManage() override;

    static LogManage& sharedLogManage();

    // Counting: each call queues its work on "logQueue" and returns at once. Keys of no table are ignored.
    void addLogKey(const QString& key, int count, bool uploadImmediately = false);
    void addMutiLogKey(const QString& key, int errcode);
    void addMutiLogKey(const QString& key, int count, const QString& source);
    void appendLogKey(const QString& key, const QString& value);

    /// Writes the store after a batch (or at once when `immediate`) and uploads it when asked or when it grew big.
    void synchronizeAndImmediateSend(bool immediate);
    /// Uploads every record when the store may send; the user and token are those of the moment of the call.
    void sendLog();
    /// Queues a write of the store; `waitForQueuedWork` waits until it is on disk.
    void saveLog();
    void clearLog();
    /// Returns once every piece of work queued on "logQueue" before the call has run.
    void waitForQueuedWork();

    /// Whether the statistics kit was started: the app records nothing with it otherwise (a launch without an app
    /// key runs without statistics), and these three calls do nothing.
    static bool tallyoRunning();
    static void tallyoLogEvent(const QString& eventId, const QString& label);
    static void tallyoPageviewStartWithName(const QString& name);
    static void tallyoPageviewEndWithName(const QString& name);
    /// Hook for run-time method monitors; none is installed.
    void addLogMonitor() {}

    /// What the store holds and its pending additions, read on "logQueue".
    QVariantMap records();
    int addCount();
    bool isSending();
    QString filePath() const;

protected:
    struct Snapshot;
    explicit LogManage(const QString& fileName);

    /// The upload text: one line per record, each the prefix, a body and "\r\n". Runs on "logQueue".
    virtual QString assembleLogWithPrefix(const QString& prefix, const QVariantMap& records) const;
    virtual bool isLogCanSend() const;
    /// Stops the store's queued work from reaching this object; the most derived destructor calls it.
    void shutDown();

private:
    struct State;

    void handleStartLogoutNotification();
    void handleEnterBackgroundNotification();
    void handleAppLanuchNotification();
    void queue(std::function<void(State&)> work);
    void synchronize(State& state, bool immediate, const std::optional<Snapshot>& snapshot);
    std::optional<Snapshot> takeSnapshot() const;
    void sendOnQueue(State& state, const Snapshot& snapshot);
    void upload(const Snapshot& snapshot, const QVariantMap& sent);
    void finishUpload(bool delivered, const QVariantMap& sent);
    void notifySendLogReslut();

    platform::SerialQueue& queue_;
    std::shared_ptr<State> state_;
    std::vector<platform::Connection> observers_;
    std::vector<platform::Connection> callbacks_;
    std::shared_ptr<char> alive_ = std::make_shared<char>(0);
    const std::weak_ptr<char> aliveToken_ = alive_; // what work copies: shutDown() resets alive_ meanwhile
};

/// The player's stutter reports: sent by the same road without a login, on Wi-Fi only when the service says so,
/// and no longer counted once the file reaches 1 MB.
class VideoLogManage final : public LogManage {
public:
    static constexpr qint64 MaximumFileSize = 1024 * 1024;

    VideoLogManage();
    ~VideoLogManage() override;

    static VideoLogManage& sharedVideoLogManage();

    void addVideoPlayLog(const QString& key, const QString& value);

protected:
    QString assembleLogWithPrefix(const QString& prefix, const QVariantMap& records) const override;
    /// No login needed; off Wi-Fi only when the service does not limit log uploads to Wi-Fi.
    bool isLogCanSend() const override;
};
