#include "kits/feedback/fenn_utils.h"

#include "platform/ui/resources.h"

#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QStringDecoder>
#include <QTransform>

#include <cmath>

namespace feedback {

namespace {

QString artworkBase(QString name)
{
    for (const char* suffix : {".png", ".jpg", ".svg"}) {
        if (name.endsWith(QLatin1String(suffix))) {
            name.chop(4);
        }
    }
    return name;
}

bool isUnreserved(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.' || c == '~';
}

/// The picture as it is meant to be seen: orientation applied, scale 1 pixel per pixel.
QImage uprightPixels(const ui::Image& image)
{
    QImage pixels = image.pixels();
    QTransform turn;
    switch (image.orientation()) {
    case ui::ImageOrientation::Up:
        return pixels;
    case ui::ImageOrientation::Down:
        turn.rotate(180);
        break;
    case ui::ImageOrientation::Left:
        turn.rotate(-90);
        break;
    case ui::ImageOrientation::Right:
        turn.rotate(90);
        break;
    }
    return pixels.transformed(turn);
}

} // namespace

ui::Image FennUtils::getImageWithName(const QString& name)
{
    const QString base = artworkBase(name);
    if (base.isEmpty() || base.contains(u'/') || base.startsWith(u'.')) {
        return {};
    }
    const QString folder = ui::resourcePath(QStringLiteral("images/"));
    for (const char* suffix : {".svg", "@2x.png", ".png"}) {
        if (QFileInfo::exists(folder + base + QLatin1String(suffix))) {
            return ui::Image::named(base);
        }
    }
    return {};
}

QString FennUtils::encodeToPercentEscapeString(const QString& text)
{
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray bytes = text.toUtf8();
    QByteArray out;
    out.reserve(bytes.size() * 3);
    for (const char c : bytes) {
        if (isUnreserved(c)) {
            out.append(c);
        } else {
            const auto byte = static_cast<unsigned char>(c);
            out.append('%');
            out.append(hex[byte >> 4]);
            out.append(hex[byte & 0xF]);
        }
    }
    return QString::fromLatin1(out);
}

std::optional<QString> FennUtils::decodeFromPercentEscapeString(const QString& text)
{
    QString plus = text;
    plus.replace(u'+', u' ');
    const QByteArray bytes = QByteArray::fromPercentEncoding(plus.toUtf8());
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = decoder.decode(bytes);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return decoded;
}

ui::Image FennUtils::scaleImage(const ui::Image& image, float factor)
{
    if (image.isNull()) {
        return {};
    }
    const ui::Size size = image.size();
    const QSize pixels(std::max(1, int(std::lround(size.width * factor))),
                       std::max(1, int(std::lround(size.height * factor))));
    QImage target(pixels, QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::transparent);
    QPainter painter(&target);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    image.draw(painter, ui::Rect(0, 0, pixels.width(), pixels.height()));
    painter.end();
    return ui::Image(target, 1.0);
}

ui::Image FennUtils::getSubImage(const ui::Rect& rect, const ui::Image& image)
{
    if (image.isNull()) {
        return {};
    }
    const QImage upright = uprightPixels(image);
    const QRect cut =
        QRect(int(rect.x()), int(rect.y()), int(rect.width()), int(rect.height())).intersected(upright.rect());
    if (cut.isEmpty()) {
        return {};
    }
    return ui::Image(upright.copy(cut), image.scale());
}

bool FennUtils::isSameDay(const QDateTime& date1, const QDateTime& date2)
{
    return date1.toLocalTime().date() == date2.toLocalTime().date();
}

QString replyText(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::ULongLong:
    case QMetaType::UInt:
        return value.toString();
    case QMetaType::Double: {
        const double number = value.toDouble();
        if (std::isfinite(number) && number == std::floor(number) && std::fabs(number) < 9e15) {
            return QString::number(qint64(number));
        }
        return QString::number(number, 'g', 17);
    }
    default:
        return {};
    }
}

bool replyFlag(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::ULongLong:
    case QMetaType::UInt:
    case QMetaType::Double:
        return value.toDouble() != 0;
    case QMetaType::QString: {
        const QString text = value.toString().trimmed();
        if (text.isEmpty()) {
            return false;
        }
        const QChar first = text.front().toLower();
        return first == u'y' || first == u't' || (first >= u'1' && first <= u'9');
    }
    default:
        return false;
    }
}

qint64 replyInteger(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? 1 : 0;
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::ULongLong:
    case QMetaType::UInt:
        return value.toLongLong();
    case QMetaType::Double:
        return qint64(value.toDouble());
    case QMetaType::QString: {
        bool ok = false;
        const double number = value.toString().trimmed().toDouble(&ok);
        return ok ? qint64(number) : 0;
    }
    default:
        return 0;
    }
}

QVariantList replyEntries(const QVariant& value)
{
    QVariantList entries;
    if (value.typeId() != QMetaType::QVariantList) {
        return entries;
    }
    for (const QVariant& entry : value.toList()) {
        if (entry.typeId() == QMetaType::QVariantMap) {
            entries.append(entry);
        }
    }
    return entries;
}

double replyMilliseconds(const QVariant& value)
{
    if (value.typeId() == QMetaType::QString) {
        bool ok = false;
        const double number = value.toString().trimmed().toDouble(&ok);
        return ok ? number : 0;
    }
    return value.canConvert<double>() && value.typeId() != QMetaType::Nullptr ? value.toDouble() : 0;
}

std::optional<QDateTime> replyMoment(const QVariant& value)
{
    const double milliseconds = replyMilliseconds(value);
    if (!std::isfinite(milliseconds)) {
        return std::nullopt;
    }
    return QDateTime::fromMSecsSinceEpoch(qint64(milliseconds));
}

} // namespace feedback
