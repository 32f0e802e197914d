#include "core/service/upload_requests.h"

#include "core/service/default_configuration.h"
#include "core/util/string_helper.h"

#include <QRegularExpression>

using servicetext::intOf;

namespace {

constexpr const char* UploadFailure = "上传失败";
constexpr int BlockUnknownError = 31045;
constexpr int GroupFailure = -600;
constexpr int FirstFailingStatus = 400; // from here a reply is an HTTP failure, whatever its body

DefaultConfiguration& configuration()
{
    return DefaultConfiguration::sharedDefaultConfiguration();
}

RequestResult fileMeta(const BaseReply& reply)
{
    if (!reply.isObject()) {
        return reply.passOn();
    }
    return RequestResult(servicetext::modelWithKeys<SFileMetaRequestModel>(reply.object()));
}

int blockErrorCode(int code, const QString& message)
{
    switch (code) {
    case 31041:
    case 31042:
    case 31044:
        return code;
    case 31064:
        return message.contains(QStringLiteral("expire time")) ? code : BlockUnknownError;
    default:
        return BlockUnknownError;
    }
}

void setPreCreateFields(BaseRequest& request, const QString& path, const QString& size, const QVariantList& blockList)
{
    request.setParam(path, "path");
    request.setParam(size, "size");
    request.setParam(QStringLiteral("0"), "isdir");
    request.setParam(servicetext::jsonText(blockList), "block_list");
}

} // namespace

bool isPlainHostAndPort(const QString& text)
{
    static const QRegularExpression plain(
        QStringLiteral("^(?:[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?(?:\\.[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?)*"
                       "|\\[[0-9A-Fa-f:.]+\\])(?::[0-9]{1,5})?$"));
    return plain.match(text).hasMatch();
}

std::optional<QString> SFileMetaRequestModel::server_filename() const
{
    const QString full = path();
    const auto slash = full.lastIndexOf('/');
    if (slash < 0) {
        return std::nullopt;
    }
    return full.mid(slash + 1);
}

Date SFileMetaRequestModel::modifyTime() const
{
    return dateFromSeconds(static_cast<double>(longValueForKey("ctime")));
}

void FilePreCreateRequest::setupUrl()
{
    setUrl(configuration().filePreCreateUrl);
}

void FilePreCreateRequest::setUp(const QString& path, std::int64_t size, const QVariantList& blockList)
{
    setPreCreateFields(*this, path, QString::number(size), blockList);
}

RequestResult FilePreCreateRequest::parseResponse(const QVariant& body)
{
    return fileMeta(parseBase(body));
}

void FileCreateRequest::setupUrl()
{
    setUrl(configuration().fileCreateUrl);
}

void FileCreateRequest::setUp(const QString& path, std::uint64_t size, const QVariantList& blockList,
                              const QString& allMD5, bool isdir, int renameType)
{
    setUrl(url() + (renameType == 1 ? QStringLiteral("&a=commit&norename") : QStringLiteral("&a=commit")));
    if (!isdir) {
        setParam(renameType == 2 ? QStringLiteral("1") : QStringLiteral("2"), "rtype");
    }
    setParam(path, "path");
    setParam(QString::number(size), "size");
    setParam(QString::number(isdir ? 1 : 0), "isdir");
    setParam(QStringLiteral("post"), "method");
    setParam(servicetext::jsonText(blockList), "block_list");
    setParam(allMD5, "allMD5");
}

void FileCreateRequest::setUp(PreUpload, const QString& path, std::uint32_t size, const QVariantList& blockList)
{
    // The base set-up ran for the create address; the precreate address takes its place, common fields and all.
    setUrl(configuration().filePreCreateUrl);
    initUrl();
    setPreCreateFields(*this, path, QString::number(size), blockList);
}

RequestResult FileCreateRequest::parseResponse(const QVariant& body)
{
    return fileMeta(parseBase(body));
}

void QbsCDNRequest::setupUrl()
{
    setUrl(configuration().qbsFileUrl);
}

void QbsCDNRequest::setUp(const QString& methodType, const QString& serverFullPath)
{
    setRequestMethod(RequestMethod::Get);
    QString extended = url();
    QString fields = "method=" + methodType;
    if (methodType == QStringLiteral("locatedownload")) {
        fields += "&path=" + StringHelper::stringByEncodingURLFormat(serverFullPath);
    }
    servicetext::appendQuery(extended, fields);
    setUrl(extended);
}

RequestResult QbsCDNRequest::parseResponse(const QVariant& body)
{
    const QVariant json = servicetext::parseBody(body);
    if (json.typeId() != QMetaType::QVariantMap || intOf(json.toMap().value("errno")) != 0) {
        return ZQError(FailureCode, QString::fromUtf8(FailureMessage));
    }
    return RequestResult(servicetext::modelWithKeys<CDNRequestModel>(json.toMap()));
}

void DataUploadRequest::setupUrl()
{
    setUrl(configuration().qbsUploadFileUrl);
}

void DataUploadRequest::setUp(const QString& fileName, const QString& dir, const QByteArray& data,
                              const QVariantMap& cdnParam)
{
    QString folder = dir;
    if (folder.endsWith('/')) {
        folder.chop(1);
    }
    const QString server = cdnParam.value(CDNServerKey).toString();
    // A server from the locate reply is used only when it is a plain host[:port]; the scheme stays that of
    // the configured upload base, so that an https base is never downgraded.
    if (!cdnParam.isEmpty() && isPlainHostAndPort(server)) {
        // The path and query are kept as sent, encoding and all.
        const QString current = url();
        const auto authority = current.indexOf(QStringLiteral("://"));
        const auto path = authority < 0 ? -1 : current.indexOf('/', authority + 3);
        setUrl(configuration().uploadScheme() + "://" + server + (path < 0 ? QString() : current.mid(path)));
        const QString host = cdnParam.value(CDNHostKey).toString();
        if (!host.isEmpty() && isPlainHostAndPort(host)) {
            setHeader(host, QStringLiteral("Host"));
        }
    }
    QString extended = url();
    servicetext::appendQuery(extended, servicetext::joinFields({
                                           {"method", "upload"},
                                           {"type", "tmpfile"},
                                           {"filename", StringHelper::stringByEncodingURLFormat(fileName)},
                                           {"dir", StringHelper::stringByEncodingURLFormat(folder)},
                                       }));
    setUrl(extended);
    setRequestType(RequestType::Upload);
    setFileParam(data, "file");
    setNeedResponseHeader(true);
    setNeedResponseBody(true);
}

RequestResult DataUploadRequest::parseResponse(const QVariant& body)
{
    return parseResponse(body, {}, 200);
}

RequestResult DataUploadRequest::parseResponse(const QVariant& body, const QVariantMap&, int status)
{
    const QVariant json = servicetext::parseBody(body);
    if (!json.isValid() || json.typeId() != QMetaType::QVariantMap) {
        // A page in place of the storage's JSON (a proxy's, a portal's) confirms nothing, but it is a reply: the
        // group tells it from an empty one. A failing status keeps its own error.
        if (status < FirstFailingStatus && !body.toByteArray().isEmpty()) {
            auto model = std::make_shared<BaseRequestModel>();
            model->setAttribute(true, "reply_not_service");
            return RequestResult(model);
        }
        return {};
    }
    const QVariantMap object = json.toMap();
    const int code = intOf(object.contains("error_code") ? object.value("error_code") : object.value("errno"));
    if (code == 0) {
        auto model = servicetext::modelWithKeys(object);
        model->setAttribute(QStringLiteral("0"), "errno");
        return RequestResult(model);
    }
    return ZQError(blockErrorCode(code, object.value("error_msg").toString()), QString::fromUtf8(FailureMessage));
}

void FileUploadRequest::setUp(const QString&, const QString& dir, const std::vector<QByteArray>& dataList,
                              const QVariantMap& cdnParam)
{
    for (const QByteArray& data : dataList) {
        const QString name = servicetext::localTimeText() + QString::number(servicetext::logRandom());
        members_.push_back(BaseRequest::create<DataUploadRequest>(name, dir, data, cdnParam));
    }
}

RequestResult FileUploadRequest::parseRequestsResult(const MemberResults* results, bool isFail)
{
    if (isFail) {
        int code = GroupFailure;
        if (results && results->size() == 1 && results->begin()->second.isError()) {
            code = results->begin()->second.error()->code();
        }
        auto origin = std::make_shared<BaseRequestModel>();
        QVariantMap byMember;
        if (results) {
            for (const auto& [index, result] : *results) {
                if (const auto* error = result.error()) {
                    byMember.insert(QString::number(index),
                                    QVariantMap{{"code", error->code()}, {"message", error->localizedDescription()}});
                } else if (auto model = result.model()) {
                    byMember.insert(QString::number(index), model->attributeDic());
                }
            }
        }
        origin->setAttribute(byMember, "results");
        return ZQError(code, QString::fromUtf8(UploadFailure), origin);
    }
    QVariantList blocks;
    bool empty = false;
    bool notService = false;
    for (int index = 0; index < static_cast<int>(members_.size()); ++index) {
        const auto found = results ? results->find(index) : MemberResults::const_iterator{};
        if (!results || found == results->end()) {
            empty = true; // no body came with the reply
            continue;
        }
        auto model = found->second.model();
        if (model && model->attributeForKey("reply_not_service").toBool()) {
            notService = true;
        } else if (model && model->errorno() == 0 && model->attributeForKey("md5").isValid()) {
            blocks << model->attributeForKey("md5");
        }
    }
    auto model = std::make_shared<FileUploadRequestModel>();
    model->setAttribute(blocks, "block_list");
    if (empty) {
        model->setAttribute(true, "reply_empty");
    }
    if (notService) {
        model->setAttribute(true, "reply_not_service");
    }
    model->setAttribute(QStringLiteral("0"), "errno");
    return RequestResult(model);
}
