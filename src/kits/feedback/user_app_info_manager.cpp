#include "kits/feedback/user_app_info_manager.h"

#include "kits/feedback/fenn_utils.h"
#include "platform/device/device_profile.h"
#include "platform/net/reachability.h"
#include "platform/runtime/log.h"
#include "platform/runtime/registry.h"
#include "platform/storage/bundle.h"
#include "platform/storage/keyed_archive.h"
#include "platform/storage/sandbox.h"

#include <QHash>

namespace feedback {

namespace {

constexpr const char* LogCategory = "feedback";

/// The identity file holds the whole registration reply as one archived object.
class IdentityRecord final : public platform::Archivable {
public:
    static constexpr const char* ClassName = "FennIdentity";

    QVariantMap reply;

    QString archiveClassName() const override { return QString::fromLatin1(ClassName); }
    void encodeWith(platform::KeyedArchiver& archiver) const override
    {
        archiver.encode(QStringLiteral("reply"), reply);
    }
    void decodeWith(const platform::KeyedUnarchiver& unarchiver) override
    {
        const QVariant stored = unarchiver.decode(QStringLiteral("reply"));
        if (stored.typeId() != QMetaType::QVariantMap) {
            unarchiver.fail(QStringLiteral("the identity is no dictionary"));
            return;
        }
        reply = stored.toMap();
    }
};

void registerIdentityRecord()
{
    static const bool once = [] {
        platform::registerArchivableClass<IdentityRecord>(QString::fromLatin1(IdentityRecord::ClassName));
        return true;
    }();
    (void)once;
}

std::optional<QString> identityValue(const QVariantMap& reply, const char* key)
{
    const QString text = replyText(reply.value(QLatin1String(key)));
    if (text.isEmpty()) {
        return std::nullopt;
    }
    return text;
}

} // namespace

void UserApplicationModel::resetTheme()
{
    rootBgColor = ui::Color::white();
    titleBgColor = ui::Color{0.23, 0.23, 0.23, 0.85};
    titleTextColor = ui::Color::white();
    titleControlColor = ui::Color::white();
    titleControlHoverColor = ui::Color{0, 0.463, 0.851, 1};
    inputTextBgColor = ui::Color::white();
    inputHintColor = ui::Color{0.694, 0.694, 0.694, 1};
    inputTextColor = ui::Color::black();
    timeBgColor = ui::Color{0.8, 0.8, 0.8, 1};
    timeTextColor = ui::Color::white();
    titleLabelFont = ui::Font::system(19);
    rightButtonFont = ui::Font::system(17);
}

UserAppInfoManager& UserAppInfoManager::getInstance()
{
    return platform::shared<UserAppInfoManager>();
}

UserApplicationModel& UserAppInfoManager::getUserAppModel()
{
    if (!model_.isRegistered()) {
        if (const auto stored = readIdentityFile()) {
            takeIdentity(*stored);
        }
    }
    return model_;
}

void UserAppInfoManager::saveUserAppModel(const QVariantMap& reply)
{
    if (!identityValue(reply, "appid")) {
        platform::logWarning(LogCategory, QStringLiteral("registration reply without an app id ignored"));
        return;
    }
    registerIdentityRecord();
    IdentityRecord record;
    record.reply = reply;
    if (const auto written = platform::archiveObjectToFile(identityFilePath(), record); !written) {
        platform::logWarning(LogCategory, QStringLiteral("identity not stored: ") + written.error().message);
    }
    takeIdentity(reply);
}

void UserAppInfoManager::takeIdentity(const QVariantMap& reply)
{
    model_.appID = identityValue(reply, "appid");
    model_.clientID = identityValue(reply, "clientid");
    model_.devID = identityValue(reply, "devid");
}

QString UserAppInfoManager::identityFilePath()
{
    return platform::Sandbox::current().documents() + u'/' + QLatin1String(IdentityFileName);
}

std::optional<QVariantMap> UserAppInfoManager::readIdentityFile()
{
    registerIdentityRecord();
    auto object = platform::unarchiveObjectFromFile(identityFilePath());
    if (!object) {
        return std::nullopt;
    }
    const auto record = std::dynamic_pointer_cast<IdentityRecord>(object.value());
    if (!record) {
        return std::nullopt;
    }
    return record->reply;
}

bool UserAppInfoManager::isNetworkEnabled()
{
    return platform::Reachability::shared().status() != platform::NetworkStatus::NotReachable;
}

QString UserAppInfoManager::getNetStatue()
{
    QString status;
    switch (platform::Reachability::shared().status()) {
    case platform::NetworkStatus::ViaWiFi:
        status = QStringLiteral("WiFi");
        break;
    case platform::NetworkStatus::ViaCellular:
        status = QStringLiteral("Cellular");
        break;
    case platform::NetworkStatus::NotReachable:
        status = QStringLiteral("No Connection");
        break;
    }
    const QString localized = platform::Bundle::main().localizedString(status);
    return localized.isEmpty() ? status : localized;
}

std::optional<QString> UserAppInfoManager::deviceString()
{
    return deviceString(platform::DeviceProfile::current().machine());
}

std::optional<QString> UserAppInfoManager::deviceString(const QString& machine)
{
    static const QHash<QString, QString> names = {
        {QStringLiteral("i386"), QStringLiteral("iPhone Simulator")},
        {QStringLiteral("x86_64"), QStringLiteral("iPhone Simulator")},
        {QStringLiteral("iPhone1,1"), QStringLiteral("iPhone 2G")},
        {QStringLiteral("iPhone1,2"), QStringLiteral("iPhone 3G")},
        {QStringLiteral("iPhone2,1"), QStringLiteral("iPhone 3GS")},
        {QStringLiteral("iPhone3,1"), QStringLiteral("iPhone 4(GSM)")},
        {QStringLiteral("iPhone3,2"), QStringLiteral("iPhone 4(GSM Rev A)")},
        {QStringLiteral("iPhone3,3"), QStringLiteral("iPhone 4(CDMA)")},
        {QStringLiteral("iPhone4,1"), QStringLiteral("iPhone 4S")},
        {QStringLiteral("iPhone5,1"), QStringLiteral("iPhone 5(GSM)")},
        {QStringLiteral("iPhone5,2"), QStringLiteral("iPhone 5(GSM+CDMA)")},
        {QStringLiteral("iPhone5,3"), QStringLiteral("iPhone 5c(GSM)")},
        {QStringLiteral("iPhone5,4"), QStringLiteral("iPhone 5c(GSM+CDMA)")},
        {QStringLiteral("iPhone6,1"), QStringLiteral("iphone 5s(GSM)")},
        {QStringLiteral("iPhone6,2"), QStringLiteral("iphone 5s(GSM+CDMA)")},
        {QStringLiteral("iPhone7,1"), QStringLiteral("iphone 6 Plus")},
        {QStringLiteral("iPhone7,2"), QStringLiteral("iphone 6")},
        {QStringLiteral("iPod1,1"), QStringLiteral("iPod Touch 1G")},
        {QStringLiteral("iPod2,1"), QStringLiteral("iPod Touch 2G")},
        {QStringLiteral("iPod3,1"), QStringLiteral("iPod Touch 3G")},
        {QStringLiteral("iPod4,1"), QStringLiteral("iPod Touch 4G")},
        {QStringLiteral("iPod5,1"), QStringLiteral("iPod Touch 5G")},
        {QStringLiteral("iPad1,1"), QStringLiteral("iPad")},
        {QStringLiteral("iPad2,1"), QStringLiteral("iPad 2(WiFi)")},
        {QStringLiteral("iPad2,2"), QStringLiteral("iPad 2(GSM)")},
        {QStringLiteral("iPad2,3"), QStringLiteral("iPad 2(CDMA)")},
        {QStringLiteral("iPad2,4"), QStringLiteral("iPad 2(WiFi + New Chip)")},
        {QStringLiteral("iPad3,1"), QStringLiteral("iPad 3(WiFi)")},
        {QStringLiteral("iPad3,2"), QStringLiteral("iPad 3(GSM+CDMA)")},
        {QStringLiteral("iPad3,3"), QStringLiteral("iPad 3(GSM)")},
        {QStringLiteral("iPad3,4"), QStringLiteral("iPad 4(WiFi)")},
        {QStringLiteral("iPad3,5"), QStringLiteral("iPad 4(GSM)")},
        {QStringLiteral("iPad3,6"), QStringLiteral("iPad 4(GSM+CDMA)")},
        {QStringLiteral("iPad2,5"), QStringLiteral("iPad mini (WiFi)")},
        {QStringLiteral("iPad2,6"), QStringLiteral("iPad mini (GSM)")},
        {QStringLiteral("iPad2,7"), QStringLiteral("ipad mini (GSM+CDMA)")},
        {QStringLiteral("iPad4,1"), QStringLiteral("iPad Air (WiFi)")},
        {QStringLiteral("iPad4,2"), QStringLiteral("iPad Air (Cellular)")},
        {QStringLiteral("iPad4,4"), QStringLiteral("ipad mini 2G (WiFi)")},
        {QStringLiteral("iPad4,5"), QStringLiteral("iPad mini 2G (Cellular)")},
    };
    const auto found = names.constFind(machine);
    if (found == names.constEnd()) {
        return std::nullopt;
    }
    return *found;
}

QString UserAppInfoManager::currentResolution()
{
    const auto& device = platform::DeviceProfile::current();
    return currentResolution(device.idiom() == platform::DeviceIdiom::Pad, device.screenSize().height(),
                             device.screenScale());
}

QString UserAppInfoManager::currentResolution(bool pad, double heightPoints, std::optional<double> scale)
{
    if (pad) {
        return scale && *scale >= 2 ? QStringLiteral("2048*1536") : QStringLiteral("1024*768");
    }
    if (!scale) {
        return QStringLiteral("320*480");
    }
    const double pixels = heightPoints * *scale;
    if (pixels <= 480) {
        return QStringLiteral("320*480");
    }
    return pixels > 960 ? QStringLiteral("640*1136") : QStringLiteral("640*960");
}

} // namespace feedback
