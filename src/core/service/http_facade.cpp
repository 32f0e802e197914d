#include "core/service/http_facade.h"

#include "core/service/account_requests.h"
#include "core/service/default_configuration.h"
#include "core/service/download_requests.h"
#include "core/service/image_diff_requests.h"
#include "core/service/upload_requests.h"
#include "core/service/vaultik_base_request.h"
#include "core/service/video_requests.h"
#include "core/service/web_cookie_store.h"
#include "core/util/device_facts.h"
#include "core/util/string_validate.h"

#include "platform/device/device_profile.h"
#include "platform/runtime/registry.h"
#include "platform/storage/bundle.h"

#include <QLocale>

HTTPFacade& HTTPFacade::sharedHttpFacade()
{
    return platform::shared<HTTPFacade>();
}

HttpDataSource& HTTPFacade::httpDataSource()
{
    auto& facade = sharedHttpFacade();
    std::call_once(facade.engineOnce_, [&facade] {
        facade.engine_ = std::make_unique<HttpDataSource>();
        facade.engine_->setRequestUA(setupUerAgentInfo());
        facade.engine_->setDelegate(facade.weak_from_this());
    });
    return *facade.engine_;
}

QString HTTPFacade::setupUerAgentInfo()
{
    const auto& profile = platform::DeviceProfile::current();
    const QString idiom =
        profile.idiom() == platform::DeviceIdiom::Pad ? QStringLiteral("ios-ipad") : QStringLiteral("ios-iphone");
    return QStringLiteral("%1;%2;%3;%4;%5;%6")
        .arg(QStringLiteral("reelix"), platform::Bundle::main().shortVersion(), Hardware::platformString(), idiom,
             profile.systemVersion(), QLocale().name());
}

QString HTTPFacade::getUA()
{
    return httpDataSource().requestUA();
}

QString HTTPFacade::channelId()
{
    return VaultikBaseRequest::channelId();
}

RequestTag HTTPFacade::sendRequest(std::shared_ptr<BaseRequest> request, CallBack callback)
{
    request->setCallBack(std::move(callback));
    return httpDataSource().startRequest(std::move(request));
}

RequestTag HTTPFacade::startLow(std::shared_ptr<BaseRequest> request, CallBack callback)
{
    request->setCallBack(std::move(callback));
    return httpDataSource().startLowPriorityRequest(std::move(request));
}

RequestTag HTTPFacade::startGroup(std::shared_ptr<MutilRequestProtocol> request, CallBack callback)
{
    request->setCallBack(std::move(callback));
    return httpDataSource().startMutilRequests(std::move(request));
}

void HTTPFacade::cancelRequestWithTag(RequestTag tag)
{
    httpDataSource().cancelRequest(tag);
}

void HTTPFacade::cancelMutilRequestWithTag(RequestTag tag)
{
    httpDataSource().cancelMutilRequest(tag);
}

void HTTPFacade::cancelAllRequest()
{
    httpDataSource().cancelAllRequest();
}

std::optional<QString> HTTPFacade::userDOvez() const
{
    std::lock_guard lock(tokenMutex_);
    return userDOvez_;
}

void HTTPFacade::setUserDOvez(const std::optional<QString>& token)
{
    std::lock_guard lock(tokenMutex_);
    userDOvez_ = token && !token->isEmpty() ? token : std::nullopt;
}

void HTTPFacade::handleResponseHeaderInfo(const QVariantMap& headers)
{
    // Header names are case-insensitive; servers and proxies may send "set-cookie".
    QVariant header;
    for (auto it = headers.cbegin(); it != headers.cend(); ++it) {
        if (it.key().compare(DefaultConfiguration::vaultikCookieKey(), Qt::CaseInsensitive) == 0) {
            header = it.value();
        }
    }
    if (header.typeId() != QMetaType::QString) {
        return;
    }
    const auto cookie = StringValidate::getVaultikCookie(header.toString());
    const auto token = userDOvez();
    if (!cookie || cookie->isEmpty() || !token) {
        return;
    }
    webcookies::storeCookie(*token, *cookie);
}

RequestTag HTTPFacade::receiveFreeDiskSpace(CallBack callback, int type)
{
    return sendRequest(BaseRequest::create<SpaceReceiveRequest>(type), std::move(callback));
}

RequestTag HTTPFacade::sendAnalyticsWithLogs(const QVariant& logs, const QVariant& version, CallBack callback)
{
    return sendRequest(BaseRequest::create<LogRequest>(logs, version), std::move(callback));
}

RequestTag HTTPFacade::getImageDiffWithCursor(const std::optional<QString>& cursor, CallBack callback)
{
    return sendRequest(BaseRequest::create<ImageDiffRequest>(cursor), std::move(callback));
}

RequestTag HTTPFacade::getImageDiffStatusWithCallback(CallBack callback)
{
    return sendRequest(BaseRequest::create<ImageDiffStatusRequest>(), std::move(callback));
}

RequestTag HTTPFacade::sendImageDiffReportFidArray(const QVariantList& fids, CallBack callback)
{
    return sendRequest(BaseRequest::create<ImageDiffReportRequest>(fids), std::move(callback));
}

RequestTag HTTPFacade::sendImageDiffApplyRequestWithType(unsigned dataType, CallBack callback)
{
    return sendRequest(BaseRequest::create<ImageDiffApplyRequest>(dataType), std::move(callback));
}

RequestTag HTTPFacade::getFileThumbNailWithServerFullPath(const QString& serverPath, const QString& localPath,
                                                          unsigned width, unsigned height, unsigned quality,
                                                          bool isPreview, CallBack callback)
{
    return startLow(BaseRequest::create<FileThumbnailRequest>(serverPath, localPath, width, height, quality, isPreview),
                    std::move(callback));
}

RequestTag HTTPFacade::downFileThumbNailWithServerFullPath(const QString& serverPath, const QString& localPath,
                                                           unsigned width, unsigned height, unsigned quality,
                                                           CallBack callback)
{
    return startGroup(BaseRequest::create<MultiFileThumbnailRequest>(serverPath, localPath, width, height, quality),
                      std::move(callback));
}

RequestTag HTTPFacade::createVideoWithIDArray(const QVariantList& imageIds, const QString& themeID,
                                              const QString& musicID, const QString& nickName,
                                              const QString& oldVideoID, int type, CallBack callback)
{
    return sendRequest(BaseRequest::create<VideoCreateRequest>(themeID, musicID, nickName, imageIds, oldVideoID, type),
                       std::move(callback));
}

RequestTag HTTPFacade::preCreateWithPath(const QString& path, std::int64_t size, const QVariantList& blockList,
                                         CallBack callback)
{
    return sendRequest(BaseRequest::create<FilePreCreateRequest>(path, size, blockList), std::move(callback));
}

RequestTag HTTPFacade::createWithPath(const QString& path, std::uint64_t size, const QVariantList& blockList,
                                      const QString& allMD5, bool isdir, int renameType, CallBack callback)
{
    return sendRequest(BaseRequest::create<FileCreateRequest>(path, size, blockList, allMD5, isdir, renameType),
                       std::move(callback));
}

RequestTag HTTPFacade::uploadFile(const QString& fileName, const QString& dir, const std::vector<QByteArray>& dataList,
                                  const QVariantMap& cdnParam, CallBack callback)
{
    return startGroup(BaseRequest::create<FileUploadRequest>(fileName, dir, dataList, cdnParam), std::move(callback));
}

RequestTag HTTPFacade::downResource(const QString& url, const QString& localFullPath, CallBack callback)
{
    return sendRequest(BaseRequest::create<ResourceDownRequest>(url, localFullPath), std::move(callback));
}

RequestTag HTTPFacade::downMutiResource(const QStringList& urls, const QStringList& localFullPaths, CallBack callback)
{
    return startGroup(BaseRequest::create<MutiResourceDownRequest>(urls, localFullPaths), std::move(callback));
}

RequestTag HTTPFacade::getUploadCDN(CallBack callback)
{
    return sendRequest(BaseRequest::create<QbsCDNRequest>(QStringLiteral("locateupload"), QString()),
                       std::move(callback));
}

RequestTag HTTPFacade::checkUserGlobalConfig(int configType, const std::optional<QVariantMap>& checkDic,
                                             CallBack callback)
{
    return sendRequest(BaseRequest::create<UserGolbalConfigRequest>(checkDic, configType), std::move(callback));
}

RequestTag HTTPFacade::setBusinessSwitchOn(unsigned business, int disType, CallBack callback)
{
    return sendRequest(BaseRequest::create<AccountBusinessSetSwitchRequest>(AccountBusinessSetSwitchRequest::Change::On,
                                                                            business, disType),
                       std::move(callback));
}

RequestTag HTTPFacade::setBusinessSwitchOff(unsigned business, int disType, CallBack callback)
{
    return sendRequest(BaseRequest::create<AccountBusinessSetSwitchRequest>(
                           AccountBusinessSetSwitchRequest::Change::Off, business, disType),
                       std::move(callback));
}

RequestTag HTTPFacade::getBusinessSwitch(unsigned business, int disType, CallBack callback)
{
    return sendRequest(BaseRequest::create<AccountBusinessGetSwitchRequest>(business, disType), std::move(callback));
}

RequestTag HTTPFacade::checkActivityConfigRequest(int configType, const std::optional<QVariantMap>& checkDic,
                                                  CallBack callback)
{
    return sendRequest(BaseRequest::create<UserActivityConfigRequest>(checkDic, configType), std::move(callback));
}

RequestTag HTTPFacade::reportDeviceActive(const std::optional<QString>& action, CallBack callback)
{
    return sendRequest(BaseRequest::create<UserReportDeviceRequest>(action), std::move(callback));
}

RequestTag HTTPFacade::reportUserActiveWithReason(const std::optional<QString>& reason,
                                                  const std::optional<QString>& pushChannelID,
                                                  const std::optional<QString>& pushBindUid, CallBack callback)
{
    return sendRequest(BaseRequest::create<UserReportUserActiveRequest>(reason, pushChannelID, pushBindUid),
                       std::move(callback));
}

RequestTag HTTPFacade::channelSwitchWithBusinessPosition(int position, int businessSwitch, CallBack callback)
{
    return sendRequest(BaseRequest::create<ChannelSwitchRequest>(position, businessSwitch), std::move(callback));
}

RequestTag HTTPFacade::getHotResourceWithStart(int start, int limit, int type, CallBack callback)
{
    return sendRequest(BaseRequest::create<HotResourceRequset>(start, limit, type), std::move(callback));
}

RequestTag HTTPFacade::getVersion(CallBack callback)
{
    return sendRequest(BaseRequest::create<VersionRequest>(), std::move(callback));
}

RequestTag HTTPFacade::createTaskWithType(int type, CallBack callback)
{
    return sendRequest(BaseRequest::create<TaskCreateRequest>(type), std::move(callback));
}

RequestTag HTTPFacade::getUserInfoWithQueryUKArray(const QVariantList& uks, bool isSelfInfo, CallBack callback)
{
    if (isSelfInfo) {
        return sendRequest(BaseRequest::create<MyUserInfoRequest>(), std::move(callback));
    }
    return sendRequest(BaseRequest::create<UserInfoRequest>(uks, false), std::move(callback));
}

RequestTag HTTPFacade::modifyWithNick(const QString& nick, const QString& reelixName, CallBack callback)
{
    return sendRequest(BaseRequest::create<ModifyNickRequest>(nick, reelixName), std::move(callback));
}

RequestTag HTTPFacade::videoDeleteWithVideoId(const QVariant& videoId, CallBack callback)
{
    return sendRequest(BaseRequest::create<VideoDeleteRequest>(videoId), std::move(callback));
}

RequestTag HTTPFacade::videoLikeAddWithVideoId(const QVariant& videoId, CallBack callback)
{
    return sendRequest(BaseRequest::create<VideoLikeAddRequest>(videoId), std::move(callback));
}

RequestTag HTTPFacade::videoLikeDeleteWithVideoId(const QVariant& videoId, CallBack callback)
{
    return sendRequest(BaseRequest::create<VideoLikeDeleteRequest>(videoId), std::move(callback));
}

RequestTag HTTPFacade::videoCountWithVideoId(const QVariant& videoId, int type, CallBack callback)
{
    return sendRequest(BaseRequest::create<VideoCountRequest>(videoId, type), std::move(callback));
}

RequestTag HTTPFacade::videoAccuseWithVideoId(const QVariant& videoId, int type, CallBack callback)
{
    return sendRequest(BaseRequest::create<VideoAccuseRequest>(videoId, type), std::move(callback));
}

RequestTag HTTPFacade::videoInfoWithVideoIdArray(const QVariantList& videoIds, CallBack callback)
{
    return sendRequest(BaseRequest::create<VideoQueryListRequest>(videoIds), std::move(callback));
}

RequestTag HTTPFacade::videoDlinkWithVideoId(const QString& videoId, const QString& fsID, CallBack callback)
{
    return sendRequest(BaseRequest::create<VideoShareDownloadRequest>(videoId, fsID), std::move(callback));
}

RequestTag HTTPFacade::videoPublishWithVideoId(const QString& videoId, const QVariant& description,
                                               const QVariant& tags, CallBack callback)
{
    return sendRequest(BaseRequest::create<VideoPublishRequest>(videoId, description, tags), std::move(callback));
}

RequestTag HTTPFacade::videoListWithQueryUK(const QVariant& queryUK, int type, int start, int limit,
                                            const QVariant& cursor, CallBack callback)
{
    return sendRequest(BaseRequest::create<VideoListRequest>(queryUK, type, start, limit, cursor), std::move(callback));
}

RequestTag HTTPFacade::videoDynamicListWithBefore(const QVariant& before, const QVariant& after, int start, int limit,
                                                  CallBack callback)
{
    return sendRequest(BaseRequest::create<VideoDynamicListRequest>(before, after, start, limit), std::move(callback));
}

RequestTag HTTPFacade::videoHotListWithTag(const QVariant& tag, int type, int start, int limit, CallBack callback)
{
    return sendRequest(BaseRequest::create<VideoHotListRequest>(tag, type, start, limit), std::move(callback));
}
