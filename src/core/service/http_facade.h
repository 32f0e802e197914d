#pragma once
/// The one door to the cloud service: one operation per service call, the shared request engine, the
/// User-Agent, the login token and the capture of the cloud web cookie.

#include "core/network/base_request.h"
#include "core/network/http_data_source.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

using CallBack = std::shared_ptr<HttpCallBack>;

class HTTPFacade : public HttpDataSourceDelegate, public std::enable_shared_from_this<HTTPFacade> {
public:
    HTTPFacade() = default;

    static HTTPFacade& sharedHttpFacade();
    /// The engine of the current registry, with the User-Agent and this facade as its header hook.
    static HttpDataSource& httpDataSource();
    static QString setupUerAgentInfo();
    static QString getUA();
    static QString channelId();

    static RequestTag sendRequest(std::shared_ptr<BaseRequest> request, CallBack callback);
    static void cancelRequestWithTag(RequestTag tag);
    static void cancelMutilRequestWithTag(RequestTag tag);
    static void cancelAllRequest();

    std::optional<QString> userDOvez() const;
    void setUserDOvez(const std::optional<QString>& token);
    /// Keeps the VLTPSC value of a reply's "Set-Cookie" under the current token.
    void handleResponseHeaderInfo(const QVariantMap& headers) override;

    // Service operations; each returns the request tag.
    static RequestTag receiveFreeDiskSpace(CallBack callback, int type);
    static RequestTag sendAnalyticsWithLogs(const QVariant& logs, const QVariant& version, CallBack callback);
    static RequestTag getImageDiffWithCursor(const std::optional<QString>& cursor, CallBack callback);
    static RequestTag getImageDiffStatusWithCallback(CallBack callback);
    static RequestTag sendImageDiffReportFidArray(const QVariantList& fids, CallBack callback);
    static RequestTag sendImageDiffApplyRequestWithType(unsigned dataType, CallBack callback);
    static RequestTag getFileThumbNailWithServerFullPath(const QString& serverPath, const QString& localPath,
                                                         unsigned width, unsigned height, unsigned quality,
                                                         bool isPreview, CallBack callback);
    static RequestTag downFileThumbNailWithServerFullPath(const QString& serverPath, const QString& localPath,
                                                          unsigned width, unsigned height, unsigned quality,
                                                          CallBack callback);
    static RequestTag createVideoWithIDArray(const QVariantList& imageIds, const QString& themeID,
                                             const QString& musicID, const QString& nickName, const QString& oldVideoID,
                                             int type, CallBack callback);
    static RequestTag preCreateWithPath(const QString& path, std::int64_t size, const QVariantList& blockList,
                                        CallBack callback);
    static RequestTag createWithPath(const QString& path, std::uint64_t size, const QVariantList& blockList,
                                     const QString& allMD5, bool isdir, int renameType, CallBack callback);
    static RequestTag uploadFile(const QString& fileName, const QString& dir, const std::vector<QByteArray>& dataList,
                                 const QVariantMap& cdnParam, CallBack callback);
    static RequestTag downResource(const QString& url, const QString& localFullPath, CallBack callback);
    static RequestTag downMutiResource(const QStringList& urls, const QStringList& localFullPaths, CallBack callback);
    static RequestTag getUploadCDN(CallBack callback);
    static RequestTag checkUserGlobalConfig(int configType, const std::optional<QVariantMap>& checkDic,
                                            CallBack callback);
    static RequestTag setBusinessSwitchOn(unsigned business, int disType, CallBack callback);
    static RequestTag setBusinessSwitchOff(unsigned business, int disType, CallBack callback);
    static RequestTag getBusinessSwitch(unsigned business, int disType, CallBack callback);
    static RequestTag checkActivityConfigRequest(int configType, const std::optional<QVariantMap>& checkDic,
                                                 CallBack callback);
    static RequestTag reportDeviceActive(const std::optional<QString>& action, CallBack callback);
    static RequestTag reportUserActiveWithReason(const std::optional<QString>& reason,
                                                 const std::optional<QString>& pushChannelID,
                                                 const std::optional<QString>& pushBindUid, CallBack callback);
    static RequestTag channelSwitchWithBusinessPosition(int position, int businessSwitch, CallBack callback);
    static RequestTag getHotResourceWithStart(int start, int limit, int type, CallBack callback);
    static RequestTag getVersion(CallBack callback);
    static RequestTag createTaskWithType(int type, CallBack callback);
    static RequestTag getUserInfoWithQueryUKArray(const QVariantList& uks, bool isSelfInfo, CallBack callback);
    static RequestTag modifyWithNick(const QString& nick, const QString& reelixName, CallBack callback);
    static RequestTag videoDeleteWithVideoId(const QVariant& videoId, CallBack callback);
    static RequestTag videoLikeAddWithVideoId(const QVariant& videoId, CallBack callback);
    static RequestTag videoLikeDeleteWithVideoId(const QVariant& videoId, CallBack callback);
    static RequestTag videoCountWithVideoId(const QVariant& videoId, int type, CallBack callback);
    static RequestTag videoAccuseWithVideoId(const QVariant& videoId, int type, CallBack callback);
    static RequestTag videoInfoWithVideoIdArray(const QVariantList& videoIds, CallBack callback);
    static RequestTag videoDlinkWithVideoId(const QString& videoId, const QString& fsID, CallBack callback);
    static RequestTag videoPublishWithVideoId(const QString& videoId, const QVariant& description, const QVariant& tags,
                                              CallBack callback);
    static RequestTag videoListWithQueryUK(const QVariant& queryUK, int type, int start, int limit,
                                           const QVariant& cursor, CallBack callback);
    static RequestTag videoDynamicListWithBefore(const QVariant& before, const QVariant& after, int start, int limit,
                                                 CallBack callback);
    static RequestTag videoHotListWithTag(const QVariant& tag, int type, int start, int limit, CallBack callback);

private:
    static RequestTag startGroup(std::shared_ptr<MutilRequestProtocol> request, CallBack callback);
    static RequestTag startLow(std::shared_ptr<BaseRequest> request, CallBack callback);

    mutable std::mutex tokenMutex_;
    std::optional<QString> userDOvez_;
    std::once_flag engineOnce_;
    std::unique_ptr<HttpDataSource> engine_;
};
