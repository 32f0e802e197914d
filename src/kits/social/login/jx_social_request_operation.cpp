#include "kits/social/login/jx_social_request_operation.h"

#include "kits/social/login/jx_social_error.h"
#include "kits/social/login/jx_social_utility.h"

#include "platform/net/http_client.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/log.h"
#include "platform/storage/json.h"

#include <QBuffer>
#include <QImage>

namespace social {

namespace {

constexpr const char* kLogCategory = "social";
constexpr auto kRequestTimeout = std::chrono::seconds(120);
constexpr int kFirstHttpError = 400;

bool isFile(const QVariant& value)
{
    return value.typeId() == QMetaType::QImage || value.typeId() == QMetaType::QByteArray;
}

QByteArray pngOf(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray multipartBody(const QVariantMap& params)
{
    const QByteArray boundary(kMultipartBoundary);
    const QByteArray delimiter = "\r\n--" + boundary + "\r\n";
    QByteArray body = "--" + boundary + "\r\n";
    for (auto it = params.begin(); it != params.end(); ++it) {
        if (isFile(it.value())) {
            continue;
        }
        body += "Content-Disposition: form-data; name=\"" + it.key().toUtf8() + "\"\r\n\r\n";
        body += it.value().toString().toUtf8();
        body += delimiter;
    }
    bool first = true;
    for (auto it = params.begin(); it != params.end(); ++it) {
        if (!isFile(it.value())) {
            continue;
        }
        if (!first) {
            body += delimiter;
        }
        first = false;
        const bool image = it.value().typeId() == QMetaType::QImage;
        body += "Content-Disposition: form-data; name=\"" + it.key().toUtf8() + "\";filename=\"" +
                (image ? "file.png" : "file") + "\"\r\n";
        body += image ? "Content-Type: image/png\r\nContent-Transfer-Encoding: binary\r\n\r\n"
                      : "Content-Type: content/unknown\r\nContent-Transfer-Encoding: binary\r\n\r\n";
        body += image ? pngOf(it.value().value<QImage>()) : it.value().toByteArray();
    }
    if (!first) {
        body += "\r\n--" + boundary + "--";
    }
    return body;
}

QByteArray formBody(const QVariantMap& params)
{
    QStringList pairs;
    for (auto it = params.begin(); it != params.end(); ++it) {
        pairs << it.key() + QLatin1Char('=') + JXSocialUtility::encodeString(it.value().toString());
    }
    return pairs.join(QLatin1Char('&')).toUtf8();
}

platform::Error httpStatusError(int status)
{
    return platform::makeError(QString::fromLatin1(platform::HttpErrorDomain), status,
                               QStringLiteral("HTTP status %1").arg(status));
}

} // namespace

std::shared_ptr<JXSocialRequestOperation>
JXSocialRequestOperation::createRequestWithPlatformType(const QString& platform, const QString& url,
                                                        const QString& httpMethod, std::optional<QVariantMap> params,
                                                        JXSocialResult result)
{
    return std::make_shared<JXSocialRequestOperation>(platform, url, httpMethod, std::move(params), std::move(result));
}

JXSocialRequestOperation::JXSocialRequestOperation(QString platform, QString url, QString httpMethod,
                                                   std::optional<QVariantMap> params, JXSocialResult result)
    : platform_(std::move(platform)), url_(std::move(url)), httpMethod_(std::move(httpMethod)),
      params_(std::move(params)), callback_(std::move(result))
{}

JXSocialRequestOperation::~JXSocialRequestOperation() = default;

platform::HttpRequest JXSocialRequestOperation::buildRequest() const
{
    platform::HttpRequest request(url_);
    request.userAgent = QString::fromLatin1(kSocialUserAgent);
    if (!params_) {
        return request;
    }
    request.idleTimeout = kRequestTimeout;
    if (httpMethod_ == QLatin1String("POST")) {
        const bool multipart = std::any_of(params_->begin(), params_->end(), isFile);
        if (multipart) {
            request.body = multipartBody(*params_);
            request.bodyContentType = QStringLiteral("multipart/form-data; boundary=") + kMultipartBoundary;
        } else {
            request.body = formBody(*params_);
        }
        return request;
    }
    QStringList pairs;
    for (auto it = params_->begin(); it != params_->end(); ++it) {
        if (isFile(it.value())) {
            platform::logInfo(kLogCategory, QStringLiteral("can not use GET to upload a file"));
            continue;
        }
        pairs << it.key() + QLatin1Char('=') + JXSocialUtility::encodeQueryValue(it.value().toString());
    }
    if (!pairs.isEmpty()) {
        request.url +=
            (url_.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?')) + pairs.join(QLatin1Char('&'));
    }
    return request;
}

void JXSocialRequestOperation::start()
{
    if (isCancelled()) {
        // Cancelled before it ran: nothing goes out and nothing is reported.
        finish();
        return;
    }
    std::weak_ptr<Operation> weak = shared_from_this();
    platform::mainQueue().async([weak] {
        if (auto self = std::static_pointer_cast<JXSocialRequestOperation>(weak.lock())) {
            self->send();
        }
    });
}

void JXSocialRequestOperation::send()
{
    std::lock_guard lock(mutex_);
    if (isCancelled() || isFinished()) {
        return;
    }
    std::weak_ptr<Operation> weak = shared_from_this();
    auto owner = [weak] { return std::static_pointer_cast<JXSocialRequestOperation>(weak.lock()); };
    platform::HttpReports reports;
    reports.finished = [owner](const platform::HttpReply& reply) {
        auto self = owner();
        if (!self) {
            return;
        }
        if (!self->params_) {
            if (reply.status >= kFirstHttpError) {
                self->complete(1, {}, httpStatusError(reply.status));
            } else {
                self->complete(0, reply.body, std::nullopt);
            }
            return;
        }
        auto parsed = platform::parseJson(reply.body);
        if (!parsed.ok()) {
            self->complete(1, {}, reply.status >= kFirstHttpError ? httpStatusError(reply.status) : parsed.error());
            return;
        }
        const QVariant& value = parsed.value();
        if (value.typeId() == QMetaType::QVariantMap && value.toMap().contains(QStringLiteral("error_code"))) {
            self->complete(1, {}, JXSocialError::errorWithResponseInfo(value.toMap()));
            return;
        }
        if (reply.status >= kFirstHttpError) {
            self->complete(1, {}, httpStatusError(reply.status));
            return;
        }
        self->complete(0, value, std::nullopt);
    };
    reports.failed = [owner](const platform::Error& error, const platform::HttpReply&) {
        if (auto self = owner()) {
            self->complete(1, {}, error);
        }
    };
    task_ = std::make_unique<platform::HttpTask>(platform::HttpClient::shared().start(buildRequest(), reports));
}

void JXSocialRequestOperation::complete(int code, const QVariant& response, const std::optional<platform::Error>& error)
{
    JXSocialResult callback;
    {
        std::lock_guard lock(mutex_);
        if (isCancelled() || isFinished()) {
            return;
        }
        callback = std::move(callback_);
        callback_ = nullptr;
    }
    auto keep = shared_from_this();
    finish();
    if (callback) {
        callback(code, platform_, response, error);
    }
}

void JXSocialRequestOperation::onCancel()
{
    std::unique_ptr<platform::HttpTask> task;
    {
        std::lock_guard lock(mutex_);
        task = std::move(task_);
        callback_ = nullptr;
    }
    task.reset();
    // One that has not started yet finishes when the queue starts it.
    if (isExecuting()) {
        finish();
    }
}

} // namespace social
