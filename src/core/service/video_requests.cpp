#include "core/service/video_requests.h"

#include "core/service/default_configuration.h"
#include "core/service/service_identity.h"
#include "core/service/video_models.h"
#include "core/util/string_helper.h"

using servicetext::intOf;

namespace {

DefaultConfiguration& configuration()
{
    return DefaultConfiguration::sharedDefaultConfiguration();
}

int errnoOf(const QVariantMap& reply)
{
    return intOf(reply.value(QStringLiteral("errno")));
}

/// The dictionaries of a reply list as models of type T, in order; other elements are skipped.
template <class T> std::vector<std::shared_ptr<T>> modelsOf(const QVariant& list)
{
    std::vector<std::shared_ptr<T>> models;
    if (list.typeId() != QMetaType::QVariantList) {
        return models;
    }
    for (const QVariant& element : list.toList()) {
        if (element.typeId() == QMetaType::QVariantMap) {
            models.push_back(servicetext::modelWithKeys<T>(element.toMap()));
        }
    }
    return models;
}

/// Whether a reply object carries no video id, or one in the service's form.
bool hasNoForeignVideoId(const QVariantMap& object)
{
    const QVariant id = object.value(QStringLiteral("video_id"));
    return !id.isValid() || id.isNull() || servicetext::videoIdText(id).has_value();
}

/// The reply's video list; none when the reply has something else in its place, or a video whose id is not the
/// service's, which makes it no list reply. A list left out (or null) is an empty page.
std::optional<VideoRequestModels> videoListOf(const QVariantMap& reply)
{
    const QVariant list = reply.value(QStringLiteral("video_list"));
    if (list.isValid() && !list.isNull() && list.typeId() != QMetaType::QVariantList) {
        return std::nullopt;
    }
    for (const QVariant& element : list.toList()) {
        if (element.typeId() == QMetaType::QVariantMap && !hasNoForeignVideoId(element.toMap())) {
            return std::nullopt;
        }
    }
    return modelsOf<VideoRequestModel>(list);
}

/// What a reply with errno 0 but no usable content gives: an error, so that no empty page or made-up id stands
/// for it.
RequestResult malformedReply()
{
    return ZQError(ZQError::MalformedReply, QString(""));
}

void setIfNotEmpty(BaseRequest& request, const QString& value, const QString& key)
{
    if (!value.isEmpty()) {
        request.setParam(value, key);
    }
}

} // namespace

void VideoCreateRequest::setupUrl()
{
    setUrl(configuration().videoCreateUrl());
}

void VideoCreateRequest::setUp(const QString& themeID, const QString& musicID, const QString& nickName,
                               const QVariantList& imageIDs, const QString& oldVideoID, int type)
{
    setIfNotEmpty(*this, themeID, "theme_id");
    setIfNotEmpty(*this, musicID, "music_id");
    if (!imageIDs.isEmpty()) {
        setIfNotEmpty(*this, servicetext::jsonText(imageIDs), "img_ids");
    }
    setIfNotEmpty(*this, nickName, "nick_name");
    if (!oldVideoID.isEmpty()) {
        setParam(oldVideoID, "video_id");
        setParam(QString::number(type), "type");
    }
    setRequestMethod(RequestMethod::Get);
}

RequestResult VideoCreateRequest::parseResponse(const QVariant& body)
{
    const auto reply = parseBase(body);
    if (!reply.isObject()) {
        return reply.passOn();
    }
    if (!hasNoForeignVideoId(reply.object())) {
        return malformedReply();
    }
    return RequestResult(servicetext::modelWithKeys(reply.object()));
}

void VideoPublishRequest::setupUrl()
{
    setUrl(configuration().reelixPublish());
}

void VideoPublishRequest::setUp(const QString& videoId, const QVariant& description, const QVariant& tags)
{
    setParam(videoId.isNull() ? QVariant() : QVariant(videoId), "video_id");
    setParam(description, "desc");
    setParam(tags, "tags");
}

RequestResult VideoPublishRequest::parseResponse(const QVariant& body)
{
    const auto reply = parseBase(body);
    if (!reply.isObject()) {
        return reply.passOn();
    }
    auto model = std::make_shared<BaseRequestModel>();
    model->setErrorCode(errnoOf(reply.object()));
    return RequestResult(model);
}

void VideoListRequest::setupUrl()
{
    setUrl(configuration().reelixList());
}

void VideoListRequest::setUp(const QVariant& queryUK, int type, int start, int limit, const QVariant& cursor)
{
    setParam(queryUK, "query_uk");
    setParam(QString::number(type), "type");
    setParam(QString::number(start), "start");
    setParam(QString::number(limit), "limit");
    setParam(cursor, "cursor");
}

RequestResult VideoListRequest::parseResponse(const QVariant& body)
{
    const auto reply = parseBase(body);
    if (!reply.isObject()) {
        return reply.passOn();
    }
    const QVariantMap object = reply.object();
    if (const int code = errnoOf(object); code != 0) {
        return ZQError(code, QString(""));
    }
    const auto list = videoListOf(object);
    if (!list) {
        return malformedReply();
    }
    auto model = std::make_shared<VideoListRequestModel>();
    model->setAttribute(object.value("errno"), "errno");
    model->setVideoList(*list);
    model->setAttribute(object.value("video_count"), "video_count");
    model->setAttribute(object.value("cursor"), "cursor");
    return RequestResult(model);
}

void VideoQueryListRequest::setupUrl()
{
    setUrl(configuration().reelixInfo());
}

void VideoQueryListRequest::setUp(const QVariantList& videoIds)
{
    if (!videoIds.isEmpty()) {
        setParam(servicetext::jsonText(videoIds), "video_ids");
    }
}

void VideoHotListRequest::setupUrl()
{
    setUrl(configuration().reelixHotlist());
}

void VideoHotListRequest::setUp(const QVariant& tag, int type, int start, int limit)
{
    setParam(tag, "tag");
    setParam(QString::number(type), "type");
    setParam(QString::number(start), "start");
    setParam(QString::number(limit), "limit");
}

RequestResult VideoHotListRequest::parseResponse(const QVariant& body)
{
    const auto reply = parseBase(body);
    if (!reply.isObject()) {
        return reply.passOn();
    }
    const QVariantMap object = reply.object();
    if (const int code = errnoOf(object); code != 0) {
        return ZQError(code, QString(""));
    }
    const auto list = videoListOf(object);
    if (!list) {
        return malformedReply();
    }
    auto model = std::make_shared<VideoListRequestModel>();
    model->setAttribute(object.value("errno"), "errno");
    model->setVideoList(*list);
    return RequestResult(model);
}

void VideoDynamicListRequest::setupUrl()
{
    setUrl(configuration().reelixDynamiclist());
}

void VideoDynamicListRequest::setUp(const QVariant& before, const QVariant& after, int start, int limit)
{
    setParam(before, "before");
    setParam(after, "after");
    setParam(QString::number(start), "start");
    setParam(QString::number(limit), "limit");
}

RequestResult VideoDynamicListRequest::parseResponse(const QVariant& body)
{
    const auto reply = parseBase(body);
    if (!reply.isObject()) {
        return reply.passOn();
    }
    const QVariantMap object = reply.object();
    if (const int code = errnoOf(object); code != 0) {
        return ZQError(code, QString(""));
    }
    const auto list = videoListOf(object);
    if (!list) {
        return malformedReply();
    }
    auto model = std::make_shared<VideoDynamicList>();
    model->setAttribute(object.value("errno"), "errno");
    model->setFeedList(*list);
    return RequestResult(model);
}

RequestResult VideoOperationRequest::parseResponse(const QVariant& body)
{
    const auto reply = parseBase(body);
    if (!reply.isObject()) {
        return reply.passOn();
    }
    return ZQError(errnoOf(reply.object()));
}

void VideoDeleteRequest::setupUrl()
{
    setUrl(configuration().reelixDelete());
}

void VideoDeleteRequest::setUp(const QVariant& videoId)
{
    setParam(videoId, "video_id");
}

void VideoLikeAddRequest::setupUrl()
{
    setUrl(configuration().reelixLikeAdd());
}

void VideoLikeAddRequest::setUp(const QVariant& videoId)
{
    setParam(videoId, "video_id");
}

void VideoLikeDeleteRequest::setupUrl()
{
    setUrl(configuration().reelixLikeDelete());
}

void VideoLikeDeleteRequest::setUp(const QVariant& videoId)
{
    setParam(videoId, "video_id");
}

void VideoCountRequest::setupUrl()
{
    setUrl(configuration().reelixCount());
}

void VideoCountRequest::setUp(const QVariant& videoId, int type)
{
    setParam(videoId, "video_id");
    setParam(QString::number(type), "type");
}

void VideoAccuseRequest::setupUrl()
{
    setUrl(configuration().reelixAccuse());
}

void VideoAccuseRequest::setUp(const QVariant& videoId, int type)
{
    setParam(videoId, "video_id");
    setParam(QString::number(type), "type");
}

void VideoShareDownloadRequest::setupUrl()
{
    setUrl(configuration().shareDownloadUrl());
}

void VideoShareDownloadRequest::setUp(const QString& videoId, const QString& fsID)
{
    setRequestMethod(RequestMethod::FormPost);
    const QString list = fsID.isEmpty() ? QString() : servicetext::jsonText(QVariantList{fsID});
    const QString time = servicetext::timestampText();
    const QString product = QStringLiteral("reelix");
    // The body is signed as it is sent; only the query copy is percent-encoded.
    const QString body = QStringLiteral("fid_list=%1&product=%2&primaryid=%3").arg(list, product, videoId);
    setPostData(body.toUtf8());
    const QString device = ServiceIdentity::shared().currentDeviceId().value_or(QString());
    const QString sign = signWithString(QStringLiteral("%1_%2_%3").arg(body, device, time)).toLower();
    setUrl(url() + QStringLiteral("&sign=%1&fid_list=%2&product=%3&primaryid=%4&timestamp=%5")
                       .arg(sign, StringHelper::stringByEncodingURLFormat(list), product,
                            StringHelper::stringByEncodingURLFormat(videoId), time));
}

RequestResult VideoShareDownloadRequest::parseResponse(const QVariant& body)
{
    const auto reply = parseBase(body);
    if (!reply.isObject()) {
        return reply.passOn();
    }
    const QVariantMap object = reply.object();
    if (const int code = errnoOf(object); code != 0) {
        return ZQError(code, QString(""));
    }
    auto model = std::make_shared<BaseListRequestModel>();
    model->setAttribute(object.value("errno"), "errno");
    QVariantList list;
    for (const auto& element : modelsOf<BaseRequestModel>(object.value("list"))) {
        list << element->attributeDic();
    }
    model->setAttribute(list, "list");
    return RequestResult(model);
}

void HotResourceRequset::setupUrl()
{
    setUrl(configuration().hotResourceUrl());
}

void HotResourceRequset::setUp(int start, int limit, int type)
{
    setParam(QString::number(start), "start");
    setParam(QString::number(limit), "limit");
    setParam(QString::number(type), "type");
}

RequestResult HotResourceRequset::parseResponse(const QVariant& body)
{
    const auto reply = parseBase(body);
    if (!reply.isObject()) {
        return reply.passOn();
    }
    const QVariantMap object = reply.object();
    if (const int code = errnoOf(object); code != 0) {
        return ZQError(code, QString::fromUtf8(FailureMessage));
    }
    auto model = std::make_shared<HotResourceRequsetModel>();
    model->setAttribute(object.value("errno"), "errno");
    const QVariant list = object.value("list");
    if (list.typeId() == QMetaType::QVariantList && !list.toList().isEmpty()) {
        model->setResourceList(modelsOf<HotResourceInfoModel>(list));
    }
    return RequestResult(model);
}

void ModifyNickRequest::setupUrl()
{
    setUrl(configuration().reelixModifyNickUrl());
}

void ModifyNickRequest::setUp(const QString& nick, const QString& reelixName)
{
    setIfNotEmpty(*this, nick, "nickname");
    setIfNotEmpty(*this, reelixName, "dname");
}

RequestResult ModifyNickRequest::parseResponse(const QVariant& body)
{
    const auto reply = parseBase(body);
    if (!reply.isObject()) {
        return reply.passOn();
    }
    const QVariantMap object = reply.object();
    if (const int code = errnoOf(object); code != 0) {
        return ZQError(code, QString(""));
    }
    auto model = std::make_shared<BaseRequestModel>();
    model->setAttribute(object.value("errno"), "errno");
    return RequestResult(model);
}
