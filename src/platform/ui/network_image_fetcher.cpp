// The image fetcher used until the app's HTTP client is wired in: Qt's network access on the main thread,
// which keeps the transfer itself on its own thread and verifies the peer's certificate.
#include "platform/runtime/dispatch.h"
#include "platform/ui/web_image_loader.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <memory>

namespace ui {

namespace {

constexpr qint64 MaxImageBytes = 20 * 1024 * 1024; // larger answers are no image we show
constexpr int TimeoutMs = 30000;

class NetworkImageFetcher final : public ImageFetcher {
public:
    platform::Connection fetch(const QUrl& url, std::function<void(platform::Result<QByteArray>)> done) override
    {
        auto link = std::make_shared<platform::detail::Link>();
        const QString scheme = url.scheme();
        if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
            done(platform::Error{QStringLiteral("ui.image"), 1, QStringLiteral("not a web address"), {}});
            return platform::Connection(link);
        }
        platform::mainQueue().async([this, url, done, link] {
            if (!link->alive()) {
                return;
            }
            QNetworkRequest request(url);
            request.setTransferTimeout(TimeoutMs);
            QNetworkReply* reply = manager().get(request);
            QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
                if (received > MaxImageBytes) {
                    reply->abort();
                }
            });
            QObject::connect(reply, &QNetworkReply::finished, reply, [reply, done, link] {
                reply->deleteLater();
                if (reply->error() != QNetworkReply::NoError) {
                    link->invoke([&] {
                        done(
                            platform::Error{QStringLiteral("ui.image"), int(reply->error()), reply->errorString(), {}});
                    });
                    return;
                }
                const QByteArray bytes = reply->readAll();
                link->invoke([&] { done(bytes); });
            });
        });
        return platform::Connection(link);
    }

private:
    QNetworkAccessManager& manager()
    {
        if (!manager_) {
            manager_ = std::make_unique<QNetworkAccessManager>();
        }
        return *manager_;
    }
    std::unique_ptr<QNetworkAccessManager> manager_;
};

} // namespace

std::shared_ptr<ImageFetcher> makeDefaultImageFetcher()
{
    return std::make_shared<NetworkImageFetcher>();
}

} // namespace ui
