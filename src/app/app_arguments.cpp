#include "app/app_arguments.h"

#include <QUrl>

namespace {

const QString Domain = QStringLiteral("AppArguments");

platform::Error optionError(const QString& message)
{
    return platform::makeError(Domain, 1, message);
}

std::optional<NetworkOverride> networkFromText(const QString& text)
{
    if (text == QLatin1String("wifi")) {
        return NetworkOverride::Wifi;
    }
    if (text == QLatin1String("cellular")) {
        return NetworkOverride::Cellular;
    }
    if (text == QLatin1String("none")) {
        return NetworkOverride::None;
    }
    return std::nullopt;
}

bool isServiceBase(const QString& text, bool httpsOnly = false)
{
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() &&
           ((url.scheme() == QLatin1String("http") && !httpsOnly) || url.scheme() == QLatin1String("https")) &&
           !url.host().isEmpty() && !url.hasQuery() && !url.hasFragment();
}

/// Splits "--name=value" and "--name value" alike; returns false when the value is missing.
bool takeValue(const QStringList& arguments, qsizetype& index, const QString& name, QString& value)
{
    const QString& argument = arguments.at(index);
    const QString prefix = name + QLatin1Char('=');
    if (argument.startsWith(prefix)) {
        value = argument.mid(prefix.size());
        return true;
    }
    if (index + 1 >= arguments.size()) {
        return false;
    }
    value = arguments.at(++index);
    return true;
}

bool matches(const QString& argument, const QString& name)
{
    return argument == name || argument.startsWith(name + QLatin1Char('='));
}

} // namespace

platform::Result<AppArguments> parseAppArguments(const QStringList& arguments)
{
    AppArguments options;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        QString value;
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            options.showHelp = true;
        } else if (argument == QLatin1String("--version")) {
            options.showVersion = true;
        } else if (matches(argument, QStringLiteral("--data"))) {
            if (!takeValue(arguments, i, QStringLiteral("--data"), value) || value.isEmpty()) {
                return optionError(QStringLiteral("--data needs a folder"));
            }
            options.dataFolder = value;
        } else if (matches(argument, QStringLiteral("--photos"))) {
            if (!takeValue(arguments, i, QStringLiteral("--photos"), value) || value.isEmpty()) {
                return optionError(QStringLiteral("--photos needs a folder"));
            }
            options.photoFolder = value;
        } else if (matches(argument, QStringLiteral("--device"))) {
            const bool given = takeValue(arguments, i, QStringLiteral("--device"), value);
            const auto device = platform::DeviceProfile::idiomFromName(value);
            if (!given || !device) {
                return optionError(QStringLiteral("--device takes phone or pad"));
            }
            options.device = *device;
        } else if (matches(argument, QStringLiteral("--network"))) {
            const bool given = takeValue(arguments, i, QStringLiteral("--network"), value);
            const auto network = networkFromText(value);
            if (!given || !network) {
                return optionError(QStringLiteral("--network takes wifi, cellular or none"));
            }
            options.network = *network;
        } else if (matches(argument, QStringLiteral("--service"))) {
            if (!takeValue(arguments, i, QStringLiteral("--service"), value) || !isServiceBase(value)) {
                return optionError(
                    QStringLiteral("--service takes an http or https base URL, such as http://127.0.0.1:8650"));
            }
            options.serviceBase = value;
        } else if (matches(argument, QStringLiteral("--service-tls"))) {
            if (!takeValue(arguments, i, QStringLiteral("--service-tls"), value) || !isServiceBase(value, true)) {
                return optionError(
                    QStringLiteral("--service-tls takes an https base URL, such as https://127.0.0.1:8651"));
            }
            options.secureServiceBase = value;
        } else if (matches(argument, QStringLiteral("--service-ca"))) {
            if (!takeValue(arguments, i, QStringLiteral("--service-ca"), value) || value.isEmpty()) {
                return optionError(QStringLiteral("--service-ca needs a certificate file"));
            }
            options.serviceCaFile = value;
        } else if (argument.startsWith(QLatin1String("-"))) {
            return optionError(QStringLiteral("unknown option %1 (see --help)").arg(argument));
        } else {
            options.urls.append(argument);
        }
    }
    return options;
}

QString appArgumentsHelp()
{
    return QStringLiteral(
        "Usage: reelix [options] [url]\n"
        "Turns your photos into short music videos and shows them in a feed.\n"
        "\n"
        "Options:\n"
        "  --data DIR                 the app's own folder (default: $XDG_DATA_HOME/reelix)\n"
        "  --photos DIR               the photo album; sub-folders are albums (default: your Pictures folder)\n"
        "  --device phone|pad         the device to play: 375 x 667 or 768 x 1024 points (default: phone)\n"
        "  --network wifi|cellular|none  the network kind to report (default: the system's)\n"
        "  --service URL              send every service request to this one base URL\n"
        "  --service-tls URL          with --service: send the requests of the https hosts to this https base\n"
        "  --service-ca FILE          trust the certificate authority in this PEM file too (the local service's)\n"
        "  --version                  print the version and exit\n"
        "  -h, --help                 print this help and exit\n"
        "\n"
        "A url argument is opened as if another app had handed it over.\n"
        "Mouse presses and drags stand for touches, the wheel scrolls, Escape goes back.\n");
}
