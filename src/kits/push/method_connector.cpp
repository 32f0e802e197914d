#include "kits/push/method_connector.h"

#include "kits/push/notifex_utility.h"

#include "platform/storage/deployment.h"

#include <QUrl>

namespace push {

namespace {

constexpr const char* kDefaultHostName = "push.channel";

} // namespace

std::shared_ptr<MethodConnector> MethodConnector::request(const QString& requestMethod, const QString& body,
                                                          MethodConnectorDelegate* delegate)
{
    std::shared_ptr<MethodConnector> connector(new MethodConnector);
    connector->requestMethod_ = requestMethod;
    connector->postBody_ = body;
    connector->responseDelegate_ = delegate;
    return connector;
}

QString MethodConnector::address()
{
    QString host =
        NotifexUtility::getBundlePlist(QString::fromLatin1(kConfigFile), QStringLiteral("NOTIFEX_HOST")).toString();
    if (host.isEmpty()) {
        host = platform::Deployment::shared().host(QString::fromLatin1(kDefaultHostName));
    }
    while (host.endsWith(u'/')) {
        host.chop(1);
    }
    const QString channel = NotifexUtility::setting(kChannelIdKey).value_or(QString());
    const QString segment =
        channel.isEmpty() ? QStringLiteral("channel") : QString::fromLatin1(QUrl::toPercentEncoding(channel));
    return host + QLatin1String(kChannelPath) + segment;
}

void MethodConnector::startTask()
{
    const QString url = address();
    NotifexUtility::debugLog(QStringLiteral("Start request, url: %1 \n post body: %2")
                                 .arg(url.left(url.lastIndexOf(u'/') + 1), NotifexUtility::maskedBody(postBody_)));
    if (!QUrl(url).isValid() ||
        !(url.startsWith(QLatin1String("http://")) || url.startsWith(QLatin1String("https://")))) {
        NotifexUtility::debugLog(QStringLiteral("Create connection Fail"));
        complete(CompletionCode::NotStarted);
        return;
    }
    platform::HttpRequest request(url);
    request.body = postBody_.toUtf8();
    request.bodyContentType = QStringLiteral("application/x-www-form-urlencoded");
    request.useCookieStore = false;

    platform::HttpReports reports;
    reports.finished = [this](const platform::HttpReply& reply) {
        receivedData_ = reply.body;
        httpStatus_ = reply.status;
        complete(CompletionCode::Finished);
    };
    reports.failed = [this](const platform::Error& error, const platform::HttpReply&) {
        NotifexUtility::debugLog(QStringLiteral("Connection Failed: %1").arg(error.message));
        const bool notMade = error.code == static_cast<int>(platform::HttpErrorKind::BadUrl) ||
                             error.code == static_cast<int>(platform::HttpErrorKind::BadRequest);
        complete(notMade ? CompletionCode::NotStarted : CompletionCode::Failed);
    };
    // The task lives in the connector, so the reports never reach a connector that is gone.
    task_ = platform::HttpClient::shared().start(std::move(request), std::move(reports));
}

void MethodConnector::complete(CompletionCode code)
{
    if (auto* delegate = std::exchange(responseDelegate_, nullptr)) {
        delegate->onResponse(*this, receivedData_, code);
    }
}

} // namespace push
