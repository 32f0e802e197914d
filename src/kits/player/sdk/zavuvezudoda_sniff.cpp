#include "kits/player/sdk/zavuvezudoda_sniff.h"

#include "kits/player/sdk/player_deployment.h"
#include "kits/player/sdk/player_notifications.h"

#include "platform/runtime/notification_center.h"
#include "platform/runtime/registry.h"

#include <QJsonDocument>
#include <QUuid>

namespace player {

namespace {

std::mutex gUrlMutex;
QString gServiceUrl; // set by the app; else the deployment's
constexpr std::chrono::seconds RequestTimeout{30};

} // namespace

ZavuvezudodaSniff& ZavuvezudodaSniff::sharedUtilities()
{
    return platform::shared<ZavuvezudodaSniff>();
}

void ZavuvezudodaSniff::setServiceUrl(const QString& url)
{
    std::lock_guard lock(gUrlMutex);
    gServiceUrl = url;
}

QString ZavuvezudodaSniff::sniffVideoSourceURL(const QString& pageUrl)
{
    const QString token = QUuid::createUuid().toString(QUuid::WithoutBraces);
    QString base;
    {
        std::lock_guard lock(gUrlMutex);
        base = gServiceUrl;
    }
    if (base.isEmpty()) {
        base = deployment::sniffHost();
    }
    // The page URL goes in as it is; the service expects it unescaped.
    platform::HttpRequest request(base + QStringLiteral("/tc?m=8&video_app=1&ajax=1&src=") + pageUrl);
    request.idleTimeout = RequestTimeout;
    platform::HttpReports reports;
    reports.finished = [this, token](const platform::HttpReply& reply) {
        remove(token);
        handleReply(reply.status, reply.body, {});
    };
    reports.failed = [this, token](const platform::Error& error, const platform::HttpReply&) {
        remove(token);
        handleReply(0, {}, error.message);
    };
    platform::HttpTask task = platform::HttpClient::shared().start(std::move(request), std::move(reports));
    std::lock_guard lock(mutex_);
    requests_[token] = std::move(task);
    return token;
}

void ZavuvezudodaSniff::handleReply(int status, const QByteArray& body, const QString& error)
{
    auto& center = platform::NotificationCenter::defaultCenter();
    if (status == 0) {
        center.post(SPXUOnSniffError, error);
        return;
    }
    const QVariantMap reply = QJsonDocument::fromJson(body).toVariant().toMap();
    const QString type = reply.value(QStringLiteral("video_source_type")).toString().toLower();
    const QVariant url = reply.value(QStringLiteral("video_source_url"));
    // A playable answer names its URL; without one the caller could only play nothing.
    if (type == QLatin1String("iphone") && url.isValid() && !url.toString().isEmpty()) {
        center.post(SPXUOnSniffCompletion, {}, QVariantMap{{QStringLiteral("url"), url}});
    } else {
        center.post(SPXUOnSniffError);
    }
}

void ZavuvezudodaSniff::cancel(const QString& token)
{
    platform::HttpTask dropped; // ended outside the lock: its end waits for a report that may be running
    std::lock_guard lock(mutex_);
    if (auto found = requests_.find(token); found != requests_.end()) {
        dropped = std::move(found->second);
        requests_.erase(found);
    }
}

void ZavuvezudodaSniff::remove(const QString& token)
{
    std::lock_guard lock(mutex_);
    if (auto found = requests_.find(token); found != requests_.end()) {
        found->second.detach();
        requests_.erase(found);
    }
}

} // namespace player
