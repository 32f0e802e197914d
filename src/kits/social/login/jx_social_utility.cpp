#include "kits/social/login/jx_social_utility.h"

#include "kits/social/login/jx_social_error.h"

#include "platform/crypto/base64.h"
#include "platform/crypto/digest.h"
#include "platform/device/device_profile.h"
#include "platform/net/reachability.h"
#include "platform/runtime/clock.h"
#include "platform/storage/bundle.h"
#include "platform/ui/alert_controller.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLocale>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QTimeZone>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>
#include <cmath>

namespace social {

namespace {

QString percentEscaped(const QString& text, const QByteArray& keep)
{
    const QByteArray bytes = text.toUtf8();
    QString out;
    out.reserve(bytes.size() * 3);
    for (const char byte : bytes) {
        const auto c = static_cast<unsigned char>(byte);
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           keep.contains(static_cast<char>(c));
        if (plain) {
            out.append(QLatin1Char(static_cast<char>(c)));
        } else {
            out.append(QStringLiteral("%%1").arg(c, 2, 16, QLatin1Char('0')).toUpper());
        }
    }
    return out;
}

/// Unescapes %XX sequences as UTF-8; none when an escape is malformed or the bytes are no UTF-8.
std::optional<QString> unescaped(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    QByteArray out;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '%') {
            out.append(bytes[i]);
            continue;
        }
        if (i + 2 >= bytes.size()) {
            return std::nullopt;
        }
        bool ok = false;
        const int value = bytes.mid(i + 1, 2).toInt(&ok, 16);
        if (!ok || !std::isxdigit(static_cast<unsigned char>(bytes[i + 1])) ||
            !std::isxdigit(static_cast<unsigned char>(bytes[i + 2]))) {
            return std::nullopt;
        }
        out.append(static_cast<char>(value));
        i += 2;
    }
    QString decoded = QString::fromUtf8(out);
    if (decoded.toUtf8() != out) {
        return std::nullopt;
    }
    return decoded;
}

} // namespace

QVariantMap JXSocialUtility::parseURLParams(const QString& query)
{
    QVariantMap result;
    for (const QString& piece : query.split(QLatin1Char('&'))) {
        const QStringList parts = piece.split(QLatin1Char('='));
        if (parts.size() != 2) {
            continue;
        }
        if (auto value = unescaped(parts[1])) {
            result.insert(parts[0], *value);
        }
    }
    return result;
}

std::optional<QString> JXSocialUtility::getValueStringFromUrl(const QString& url, const QString& name)
{
    const qsizetype mark = url.indexOf(QLatin1Char('?'));
    QString query = mark < 0 ? url : url.mid(mark + 1);
    const qsizetype fragment = query.indexOf(QLatin1Char('#'));
    if (fragment >= 0) {
        query.truncate(fragment);
    }
    for (const QString& piece : query.split(QLatin1Char('&'))) {
        const qsizetype equals = piece.indexOf(QLatin1Char('='));
        if (equals >= 0 && piece.left(equals) == name) {
            return unescaped(piece.mid(equals + 1));
        }
    }
    return std::nullopt;
}

QString JXSocialUtility::md5HexDigest(const QString& text)
{
    return QString::fromLatin1(platform::md5(text.toUtf8()).toHex());
}

QString JXSocialUtility::encodeString(const QString& text)
{
    return percentEscaped(text, QByteArrayLiteral("-_.!~*'()$"));
}

QString JXSocialUtility::encodeQueryValue(const QString& text)
{
    return percentEscaped(text, QByteArrayLiteral("-_.~"));
}

bool JXSocialUtility::isExistenceNetwork()
{
    return platform::Reachability::shared().status() != platform::NetworkStatus::NotReachable;
}

void JXSocialUtility::showErrorAlertWithError(const platform::Error& error)
{
    auto alert = std::make_unique<ui::AlertController>(
        QStringLiteral("发生错误"),
        QStringLiteral("错误ID:%1\n错误信息:%2").arg(error.code).arg(JXSocialError::localizedDescription(error)));
    alert->addAction({QStringLiteral("确定"), ui::AlertActionStyle::Cancel, {}});
    ui::AlertController::show(std::move(alert));
}

QImage JXSocialUtility::getSourceImage(const QString& path, const QString& bundleName)
{
    if (path.isEmpty() || bundleName.isEmpty() || path.contains(QLatin1String(".."))) {
        return {};
    }
    // The kit's bundles are folders of artwork beside the app's own images; a ".png" name may be an SVG.
    const QString bundle = platform::Bundle::main().resourcePath() + QStringLiteral("/images/") + bundleName;
    if (!QDir(bundle).exists()) {
        return {};
    }
    const QString file = bundle + QLatin1Char('/') + path;
    if (QFile::exists(file)) {
        return QImage(file);
    }
    QString svg = file;
    if (svg.endsWith(QLatin1String(".png"))) {
        svg.chop(4);
    }
    svg += QStringLiteral(".svg");
    QSvgRenderer renderer(svg);
    if (!renderer.isValid()) {
        return {};
    }
    constexpr double kScale = 2.0;
    QImage image(renderer.defaultSize() * kScale, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    painter.end();
    image.setDevicePixelRatio(kScale);
    return image;
}

QImage JXSocialUtility::imageWithImageSimple(const QImage& image, QSize size)
{
    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(QPoint(0, 0), size), image);
    return out;
}

std::optional<QDateTime> JXSocialUtility::getDateFromString(const QString& seconds)
{
    if (seconds.isNull()) {
        return std::nullopt;
    }
    const qint64 count = integerOf(seconds).value_or(0);
    if (count == 0) {
        return QDateTime(QDate(4001, 1, 1), QTime(0, 0), QTimeZone::utc());
    }
    const auto nowMs = static_cast<qint64>(platform::secondsSince1970() * 1000.0);
    return QDateTime::fromMSecsSinceEpoch(nowMs, QTimeZone::utc()).addSecs(count);
}

QString JXSocialUtility::generateURL(const QString& base, const QVariantMap& params)
{
    QStringList pairs;
    for (auto it = params.begin(); it != params.end(); ++it) {
        pairs << it.key() + QLatin1Char('=') + encodeQueryValue(it.value().toString());
    }
    return base + QLatin1Char('?') + pairs.join(QLatin1Char('&'));
}

QString JXSocialUtility::getMacAddress()
{
    QString mac = platform::DeviceProfile::current().macAddress();
    mac.remove(QLatin1Char(':'));
    return mac.isEmpty() ? QString() : mac.toUpper();
}

QString JXSocialUtility::machineName(const QString& model)
{
    if (model == QLatin1String("i386") || model == QLatin1String("x86_64")) {
        return QStringLiteral("Simulator");
    }
    static const std::pair<const char*, const char*> prefixes[] = {
        {"iPhone2", "iPhone3GS"}, {"iPhone3", "iPhone4"},  {"iPhone4", "iPhone4s"}, {"iPhone5", "iPhone5"},
        {"iPhone6", "iPhone5s"},  {"iPod4", "iPodTouch4"}, {"iPod5", "iPodTouch5"},
    };
    for (const auto& [prefix, name] : prefixes) {
        if (model.startsWith(QLatin1String(prefix))) {
            return QString::fromLatin1(name);
        }
    }
    static const std::pair<const char*, const char*> exact[] = {
        {"iPad2,1", "iPad2"},     {"iPad2,2", "iPad2"},    {"iPad2,3", "iPad2"},    {"iPad2,4", "iPad2"},
        {"iPad2,5", "iPadmini"},  {"iPad2,6", "iPadmini"}, {"iPad2,7", "iPadmini"}, {"iPad3,4", "iPad4"},
        {"iPad3,5", "iPad4"},     {"iPad3,6", "iPad4"},    {"iPad3,1", "iPad3"},    {"iPad3,2", "iPad3"},
        {"iPad3,3", "iPad3"},     {"iPad4,1", "iPad5"},    {"iPad4,2", "iPad5"},    {"iPad4,4", "iPadmini2"},
        {"iPad4,5", "iPadmini2"},
    };
    for (const auto& [id, name] : exact) {
        if (model == QLatin1String(id)) {
            return QString::fromLatin1(name);
        }
    }
    return QStringLiteral("other");
}

QString JXSocialUtility::getMachine()
{
    return machineName(platform::DeviceProfile::current().machine());
}

int JXSocialUtility::devicePpiForName(const QString& name)
{
    static const QStringList p163{QStringLiteral("iPhone3GS"), QStringLiteral("iPadmini")};
    static const QStringList p326{QStringLiteral("iPhone4"),   QStringLiteral("iPhone4s"),
                                  QStringLiteral("iPhone5"),   QStringLiteral("iPhone5s"),
                                  QStringLiteral("iPadmini2"), QStringLiteral("iPodTouch4"),
                                  QStringLiteral("iPodTouch5")};
    static const QStringList p264{QStringLiteral("iPad3"), QStringLiteral("iPad4"), QStringLiteral("iPad5")};
    if (p163.contains(name)) {
        return 163;
    }
    if (p326.contains(name)) {
        return 326;
    }
    if (name == QLatin1String("iPad2")) {
        return 132;
    }
    return p264.contains(name) ? 264 : 0;
}

int JXSocialUtility::getDevicePpi()
{
    return devicePpiForName(getMachine());
}

QString JXSocialUtility::generateSig(const QVariantMap& params, const QString& secret)
{
    QStringList keys = params.keys();
    std::stable_sort(keys.begin(), keys.end(),
                     [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    QString text;
    for (const QString& key : keys) {
        const QVariant& value = params.value(key);
        if (value.typeId() == QMetaType::QString) {
            text += key + QLatin1Char('=') + value.toString();
        }
    }
    return md5HexDigest(text + secret);
}

QString JXSocialUtility::stringByEncodingData(const QByteArray& bytes)
{
    if (bytes.isEmpty()) {
        return {};
    }
    return QString::fromLatin1(platform::base64Encode(bytes));
}

bool JXSocialUtility::isGifImage(const QByteArray& bytes)
{
    return bytes.size() >= 4 && bytes.startsWith("GIF8");
}

QString JXSocialUtility::textOf(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return value.toString();
    case QMetaType::Double: {
        const double number = value.toDouble();
        if (number == static_cast<double>(static_cast<qint64>(number))) {
            return QString::number(static_cast<qint64>(number));
        }
        return QString::number(number, 'g', 17);
    }
    default:
        return {};
    }
}

namespace {

/// The whole part of a number; none for one that no 64-bit integer holds (infinite, or 2^63 and beyond).
std::optional<qint64> wholePartOf(double real)
{
    constexpr double Beyond = 9223372036854775808.0;
    if (!std::isfinite(real) || real >= Beyond || real < -Beyond) {
        return std::nullopt;
    }
    return static_cast<qint64>(real);
}

} // namespace

std::optional<qint64> JXSocialUtility::integerOf(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QString: {
        // Like a text's integer value: leading digits count, anything else gives 0.
        bool ok = false;
        const qint64 number = value.toString().trimmed().toLongLong(&ok);
        return ok ? number : wholePartOf(leadingNumber(value.toString()));
    }
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return wholePartOf(value.toDouble());
    default:
        return std::nullopt;
    }
}

double JXSocialUtility::leadingNumber(const QString& text)
{
    // Read in the C locale whatever the user's locale says about decimal points.
    static const QRegularExpression number(QStringLiteral("^\\s*[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?"));
    const QRegularExpressionMatch match = number.match(text);
    return match.hasMatch() ? QLocale::c().toDouble(match.captured(0).trimmed()) : 0.0;
}

} // namespace social
