#include "kits/player/sdk/zavuvezudoda_sniff.h"

#include "kits/player/sdk/player_notifications.h"

#include "platform/runtime/dispatch.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/registry.h"

#include <QJsonDocument>
#include <QUuid>

#include <curl/curl.h>

#include <atomic>

namespace player {

namespace {

std::mutex gUrlMutex;
QString gServiceUrl = QStringLiteral("http://127.0.0.1:8080");
constexpr long RequestTimeoutSeconds = 30;

size_t collect(char* data, size_t size, size_t count, void* target)
{
    static_cast<QByteArray*>(target)->append(data, static_cast<qsizetype>(size * count));
    return size * count;
}

int abortWhenCancelled(void* cancelled, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<std::atomic_bool*>(cancelled)->load() ? 1 : 0;
}

} // namespace

ZavuvezudodaSniff::ZavuvezudodaSniff() : queue_(std::make_unique<platform::SerialQueue>(QStringLiteral("player.sniff")))
{}

ZavuvezudodaSniff::~ZavuvezudodaSniff()
{
    {
        std::lock_guard lock(mutex_);
        for (auto& [token, cancelled] : requests_) {
            *cancelled = true;
        }
    }
    queue_.reset();
}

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
    auto cancelled = std::make_shared<std::atomic_bool>(false);
    {
        std::lock_guard lock(mutex_);
        requests_[token] = cancelled;
    }
    QString base;
    {
        std::lock_guard lock(gUrlMutex);
        base = gServiceUrl;
    }
    // The page URL goes in as it is; the service expects it unescaped.
    const QByteArray url = (base + QStringLiteral("/tc?m=8&video_app=1&ajax=1&src=") + pageUrl).toUtf8();
    queue_->async([this, url, token, cancelled] {
        CURL* curl = curl_easy_init();
        QByteArray body;
        long status = 0;
        QString error;
        if (curl) {
            curl_easy_setopt(curl, CURLOPT_URL, url.constData());
            curl_easy_setopt(curl, CURLOPT_TIMEOUT, RequestTimeoutSeconds);
            curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
            curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
            curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
            curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
            curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, abortWhenCancelled);
            curl_easy_setopt(curl, CURLOPT_XFERINFODATA, cancelled.get());
            const CURLcode result = curl_easy_perform(curl);
            if (result == CURLE_OK) {
                curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
            } else {
                error = QString::fromLatin1(curl_easy_strerror(result));
            }
            curl_easy_cleanup(curl);
        } else {
            error = QStringLiteral("no request");
        }
        if (!*cancelled) {
            handleReply(static_cast<int>(status), body, error);
        }
        remove(token);
    });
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
    std::lock_guard lock(mutex_);
    if (auto found = requests_.find(token); found != requests_.end()) {
        *found->second = true;
    }
}

void ZavuvezudodaSniff::remove(const QString& token)
{
    std::lock_guard lock(mutex_);
    requests_.erase(token);
}

} // namespace player
