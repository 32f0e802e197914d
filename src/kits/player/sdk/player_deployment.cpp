#include "kits/player/sdk/player_deployment.h"

#include "kits/player/input/http_settings.h"

#include "platform/storage/deployment.h"

#include <QUrl>

namespace player::deployment {

namespace {

constexpr const char* TranscodingHostName = "player.transcode";
constexpr const char* StatisticsHostName = "player.statistics";
constexpr const char* SniffHostName = "player.sniff";
constexpr const char* DeveloperKeyName = "player.developerKey";
constexpr const char* NoRangePrefixName = "player.noRangePrefix";
// The service's own hosts, whose media gets the login cookie and whose live playlists grow like on-demand ones.
constexpr const char* OwnSourceHostNames[] = {"cloud.storage", TranscodingHostName, "cloud.web"};

QString hostOrEmpty(const char* name)
{
    auto& deployment = platform::Deployment::shared();
    const QString key = QString::fromLatin1(name);
    return deployment.hasHost(key) ? deployment.host(key) : QString();
}

QString valueOrEmpty(const char* name)
{
    auto& deployment = platform::Deployment::shared();
    const QString key = QString::fromLatin1(name);
    return deployment.hasValue(key) ? deployment.value(key) : QString();
}

/// "host[:port]" of a base URL.
QString origin(const QString& base)
{
    const QUrl url(base);
    QString text = url.host();
    if (url.port() != -1) {
        text += QLatin1Char(':') + QString::number(url.port());
    }
    return text;
}

} // namespace

QString transcodingHost()
{
    return hostOrEmpty(TranscodingHostName);
}

QString statisticsHost()
{
    return hostOrEmpty(StatisticsHostName);
}

QString sniffHost()
{
    return hostOrEmpty(SniffHostName);
}

QString developerKey()
{
    return valueOrEmpty(DeveloperKeyName);
}

void applyToInputs()
{
    input::HttpDefaults defaults;
    for (const char* name : OwnSourceHostNames) {
        const QString host = origin(hostOrEmpty(name));
        if (host.isEmpty()) {
            continue;
        }
        for (const char* scheme : {"http://", "https://"}) {
            const std::string prefix = QString(QLatin1String(scheme) + host).toStdString();
            // A prefix ends at the authority: "http://127.0.0.1:8650" must not take "http://127.0.0.1:86501".
            defaults.ownSourcePrefixes.push_back(prefix + "/");
        }
    }
    defaults.caFile = platform::Deployment::shared().extraCaFile().toStdString();
    defaults.noRangePrefix = valueOrEmpty(NoRangePrefixName).toStdString();
    input::setDeploymentDefaults(std::move(defaults));
}

} // namespace player::deployment
