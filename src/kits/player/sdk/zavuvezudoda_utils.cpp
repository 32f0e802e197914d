#include "kits/player/sdk/zavuvezudoda_utils.h"

#include "platform/runtime/log.h"

#include <QHash>

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace player {

QString ZavuvezudodaUtils::platform()
{
    utsname name{};
    if (uname(&name) != 0) {
        return {};
    }
    return QString::fromLatin1(name.machine);
}

QString ZavuvezudodaUtils::platformString()
{
    return platformString(platform());
}

QString ZavuvezudodaUtils::platformString(const QString& identifier)
{
    static const QHash<QString, QString> names = {
        {"iPhone1,1", "iPhone 1G"},
        {"iPhone1,2", "iPhone 3G"},
        {"iPhone2,1", "iPhone 3GS"},
        {"iPhone3,1", "iPhone 4"},
        {"iPhone3,3", "Verizon iPhone 4"},
        {"iPhone4,1", "iPhone 4S"},
        {"iPhone5,1", "iPhone 5 (GSM)"},
        {"iPhone5,2", "iPhone 5 (GSM+CDMA)"},
        {"iPod1,1", "iPod Touch 1G"},
        {"iPod2,1", "iPod Touch 2G"},
        {"iPod3,1", "iPod Touch 3G"},
        {"iPod4,1", "iPod Touch 4G"},
        {"iPod5,1", "iPod Touch 5G"},
        {"iPad1,1", "iPad"},
        {"iPad2,1", "iPad 2 (WiFi)"},
        {"iPad2,2", "iPad 2 (GSM)"},
        {"iPad2,3", "iPad 2 (CDMA)"},
        {"iPad2,4", "iPad 2 (WiFi)"},
        {"iPad2,5", "iPad Mini (WiFi)"},
        {"iPad2,6", "iPad Mini (GSM)"},
        {"iPad2,7", "iPad Mini (GSM+CDMA)"},
        {"iPad3,1", "iPad 3 (WiFi)"},
        {"iPad3,2", "iPad 3 (GSM+CDMA)"},
        {"iPad3,3", "iPad 3 (GSM)"},
        {"iPad3,4", "iPad 4 (WiFi)"},
        {"iPad3,5", "iPad 4 (GSM)"},
        {"iPad3,6", "iPad 4 (GSM+CDMA)"},
        {"i386", "Simulator"},
        {"x86_64", "Simulator"},
    };
    return names.value(identifier, identifier);
}

QString ZavuvezudodaUtils::deviceFamily()
{
    return deviceFamily(platform());
}

QString ZavuvezudodaUtils::deviceFamily(const QString& identifier)
{
    for (const char* family : {"iPhone", "iPod", "iPad", "AppleTV"}) {
        if (identifier.startsWith(QLatin1String(family))) {
            return QString::fromLatin1(family);
        }
    }
    return QStringLiteral("iOS");
}

QString ZavuvezudodaUtils::hostname()
{
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0) {
        return {};
    }
    return QString::fromLocal8Bit(name) + QStringLiteral(".local");
}

QString ZavuvezudodaUtils::localIPAddress()
{
    const QString host = hostname();
    if (host.isEmpty()) {
        return {};
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    const int error = getaddrinfo(host.toLocal8Bit().constData(), nullptr, &hints, &found);
    if (error != 0 || !found) {
        platform::logWarning("player.utils",
                             QStringLiteral("resolv %1").arg(QString::fromLocal8Bit(gai_strerror(error))));
        return {};
    }
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr, text, sizeof text);
    freeaddrinfo(found);
    return QString::fromLatin1(text);
}

} // namespace player
