#include "core/service/download_requests.h"

#include "core/service/default_configuration.h"
#include "core/service/upload_requests.h"
#include "core/util/localized_string.h"
#include "core/util/string_helper.h"

#include <QFile>
#include <QImage>
#include <QUrl>

#include <algorithm>

using servicetext::intOf;

namespace {

constexpr const char* FileFailure = "下载文件失败";
constexpr const char* DownloadFailure = "下载失败";
constexpr const char* MissingFile = "文件不存在";
constexpr int FirstFailingStatus = 400;

DefaultConfiguration& configuration()
{
    return DefaultConfiguration::sharedDefaultConfiguration();
}

bool hasHeader(const QVariantMap& headers, const QString& name)
{
    return std::any_of(headers.keyBegin(), headers.keyEnd(),
                       [&](const QString& key) { return key.compare(name, Qt::CaseInsensitive) == 0; });
}

/// The error page the engine left at the destination, read and removed.
QString takeErrorPage(const QString& path)
{
    QFile file(path);
    QString text;
    if (file.open(QIODevice::ReadOnly)) {
        text = QString::fromUtf8(file.readAll());
        file.close();
    }
    QFile::remove(path);
    return text;
}

ZQError statusError(int status)
{
    return ZQError(status, localizedString(QStringLiteral("Http_Error_Tip4")));
}

RequestResult successModel()
{
    auto model = std::make_shared<BaseRequestModel>();
    model->setAttribute(QStringLiteral("0"), "errno");
    return RequestResult(model);
}

} // namespace

bool isFetchableUrl(const QString& url)
{
    const QUrl parsed(url);
    const QString scheme = parsed.scheme().toLower();
    return parsed.isValid() && !parsed.host().isEmpty() && (scheme == "http" || scheme == "https");
}

void FileThumbnailRequest::setupUrl()
{
    setUrl(configuration().getThumbNail);
}

void FileThumbnailRequest::setUp(const QString& serverFullPath, const QString& localFullPath, unsigned width,
                                 unsigned height, unsigned quality, bool isPreview)
{
    setRequestMethod(RequestMethod::Get);
    setRequestType(RequestType::Download);
    setDownPath(localFullPath);
    setParam(QStringLiteral("generate"), "method");
    setParam(serverFullPath, "path");
    if (isPreview) {
        setParam(QStringLiteral("1"), "use");
    }
    if (quality != 0) {
        setParam(QString::number(quality), "quality");
    }
    setParam(QStringLiteral("c%1_u%2").arg(std::min(width, MaxSide)).arg(std::min(height, MaxSide)), "size");
}

RequestResult FileThumbnailRequest::parseResponse(const QVariant&)
{
    const ZQError failure(DownloadFailureCode, QString::fromUtf8(FailureMessage));
    if (!QFile::exists(downPath())) {
        return failure;
    }
    QImage image(downPath());
    if (image.isNull()) {
        QFile::remove(downPath());
        return failure;
    }
    auto model = std::make_shared<BaseRequestModel>();
    model->setAttribute(QVariant::fromValue(image), "image");
    return RequestResult(model);
}

void MultiFileThumbnailRequest::setUp(const QString& serverFullPath, const QString& localFullPath, unsigned width,
                                      unsigned height, unsigned quality)
{
    setNeedAllowRetry(false);
    auto member =
        BaseRequest::create<FileThumbnailRequest>(serverFullPath, localFullPath, width, height, quality, false);
    member->setNeedAllowRetry(false);
    addBaseRequest(member);
}

void ResourceDownRequest::setUp(const QString& url, const QString& downPath)
{
    // Only web addresses are fetched; anything else goes nowhere and fails as a request.
    setUrl(isFetchableUrl(url) ? url : QString(""));
    setRequestMethod(RequestMethod::Get);
    setRequestType(RequestType::Download);
    setDownPath(downPath);
    setNeedResponseBody(true);
    setNeedResponseHeader(true);
}

RequestResult ResourceDownRequest::parseResponse(const QVariant&)
{
    if (!QFile::exists(downPath())) {
        return ZQError(DownloadFailureCode, QString::fromUtf8(FileFailure));
    }
    return successModel();
}

RequestResult ResourceDownRequest::parseResponse(const QVariant&, const QVariantMap& headers, int status)
{
    if (!QFile::exists(downPath())) {
        return ZQError(DownloadFailureCode, QString::fromUtf8(FileFailure));
    }
    if (status < FirstFailingStatus) {
        return successModel();
    }
    const QString page = takeErrorPage(downPath());
    if (hasHeader(headers, "x-bs-request-id") && needResponseBody()) {
        const QVariant json = servicetext::parseBody(page);
        const QVariantMap object = json.toMap();
        if (intOf(object.value("error_code")) == 31064 &&
            object.value("error_msg").toString().contains(QStringLiteral("expire time"))) {
            return ZQError(31064, QString::fromUtf8(DownloadFailure));
        }
    }
    return statusError(status);
}

void MutiResourceDownRequest::setUp(const QStringList& urls, const QStringList& localFullPaths)
{
    for (qsizetype i = 0; i < urls.size() && i < localFullPaths.size(); ++i) {
        addBaseRequest(BaseRequest::create<ResourceDownRequest>(urls[i], localFullPaths[i]));
    }
}

RequestResult MutiResourceDownRequest::parseRequestsResult(const MemberResults* results, bool isFail)
{
    return isFail ? MultiBaseRequest::parseRequestsResult(results, isFail) : successModel();
}

void FileDownRequest::setupUrl()
{
    setUrl(configuration().qbsDownFileUrl);
}

void FileDownRequest::setUp(const QString& serverFullPath, const QString& localFullPath, bool isDownload, bool needBody,
                            const QVariantMap& cdnParam)
{
    if (cdnParam.isEmpty()) {
        setParam(QStringLiteral("download"), "method");
        setParam(serverFullPath, "path");
        setParam(QStringLiteral("1"), "ec");
        setHeader(configuration().storageHostHeader(), QStringLiteral("Host"));
    } else if (const QVariantMap server = cdnParam.value(CDNServerKey).toMap(); !server.isEmpty()) {
        const QString serverUrl = server.value("url").toString();
        setUrl(isFetchableUrl(serverUrl) ? serverUrl : QString(""));
        setParam(QStringLiteral("download"), "method");
        setParam(QStringLiteral("1"), "ec");
        if (!isDownload) {
            setParam(QStringLiteral("1"), "use");
        }
        const QString host = server.value("host").toString();
        if (!host.isEmpty() && isPlainHostAndPort(host)) {
            setHeader(host, QStringLiteral("Host"));
        }
    }
    setDownPath(localFullPath);
    setRequestType(RequestType::Download);
    setRequestMethod(RequestMethod::Get);
    setNeedResponseHeader(true);
    setNeedResponseBody(needBody);
}

RequestResult FileDownRequest::parseResponse(const QVariant&)
{
    if (!QFile::exists(downPath())) {
        return ZQError(DownloadFailureCode, QString::fromUtf8(FileFailure));
    }
    return successModel();
}

RequestResult FileDownRequest::parseResponse(const QVariant&, const QVariantMap& headers, int status)
{
    if (!QFile::exists(downPath())) {
        return ZQError(DownloadFailureCode, QString::fromUtf8(FileFailure));
    }
    const bool fromStorage = hasHeader(headers, "x-bs-request-id") || hasHeader(headers, "x-qbs-request-id");
    if (!fromStorage) {
        QFile::remove(downPath());
        return ZQError(ZQError::ConnectionFailed, QString::fromUtf8(FileFailure));
    }
    if (status < FirstFailingStatus) {
        return successModel();
    }
    const QString page = takeErrorPage(downPath());
    if (needResponseBody()) {
        const QVariantMap object = servicetext::parseBody(page).toMap();
        const int code = intOf(object.value("error_code"));
        switch (code) {
        case 31041:
        case 31042:
        case 31044:
        case 31045:
        case 31327:
            return ZQError(code, QString::fromUtf8(DownloadFailure));
        case 31064:
            if (object.value("error_msg").toString().contains(QStringLiteral("expire time"))) {
                return ZQError(code, QString::fromUtf8(DownloadFailure));
            }
            break;
        case 31066:
        case 31202:
            return ZQError(code, QString::fromUtf8(MissingFile));
        default:
            break;
        }
    }
    return statusError(status);
}

void MutilFileDownRequest::setUp(const QStringList& serverFullPaths, const QStringList& localFullPaths,
                                 const QVariantMap& cdnParam)
{
    for (qsizetype i = 0; i < serverFullPaths.size() && i < localFullPaths.size(); ++i) {
        addBaseRequest(
            BaseRequest::create<FileDownRequest>(serverFullPaths[i], localFullPaths[i], true, false, cdnParam));
    }
}

RequestResult MutilFileDownRequest::parseRequestsResult(const MemberResults* results, bool isFail)
{
    return isFail ? MultiBaseRequest::parseRequestsResult(results, isFail) : successModel();
}

void QbsLocateDownRequest::setupUrl()
{
    setUrl(configuration().qbsDownFileUrl);
}

void QbsLocateDownRequest::setUp(const QString& methodType, const QString& serverFullPath)
{
    setRequestMethod(RequestMethod::Get);
    QString fields = "method=" + methodType;
    if (methodType == QStringLiteral("locatedownload")) {
        fields += "&path=" + StringHelper::stringByEncodingURLFormat(serverFullPath) + "&ver=2.0";
    }
    QString extended = url();
    servicetext::appendQuery(extended, fields);
    setUrl(extended);
}

RequestResult QbsLocateDownRequest::parseResponse(const QVariant& body)
{
    const QVariant json = servicetext::parseBody(body);
    if (json.typeId() != QMetaType::QVariantMap || intOf(json.toMap().value("errno")) != 0) {
        return ZQError(DownloadFailureCode, QString::fromUtf8(QbsCDNRequest::FailureMessage));
    }
    return RequestResult(servicetext::modelWithKeys<CDNRequestModel>(json.toMap()));
}
