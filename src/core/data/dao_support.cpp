#include "core/data/dao_support.h"

#include <QStringList>

#include <cmath>
#include <limits>

namespace dao {

namespace {

std::optional<qint64> integerFromText(const QString& text)
{
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    if (ok) {
        return value;
    }
    const quint64 unsignedValue = text.trimmed().toULongLong(&ok);
    if (ok) {
        return static_cast<qint64>(unsignedValue); // stored as the same 64 bits
    }
    return std::nullopt;
}

std::optional<qint64> integerFrom(const QVariant& id)
{
    switch (id.typeId()) {
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::UShort:
        return id.toLongLong();
    case QMetaType::ULongLong:
        return static_cast<qint64>(id.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float: {
        const double value = id.toDouble();
        if (!std::isfinite(value) || value != std::floor(value) || std::fabs(value) > 9.2e18) {
            return std::nullopt;
        }
        return static_cast<qint64>(value);
    }
    case QMetaType::QString:
        return integerFromText(id.toString());
    case QMetaType::QByteArray:
        return integerFromText(QString::fromUtf8(id.toByteArray()));
    default:
        return std::nullopt;
    }
}

} // namespace

QString marks(qsizetype count)
{
    QStringList list;
    for (qsizetype index = 0; index < count; ++index) {
        list.append(QStringLiteral("?"));
    }
    return list.join(QLatin1Char(','));
}

QList<qint64> integerIds(const QVariantList& ids)
{
    QList<qint64> result;
    for (const QVariant& id : ids) {
        if (const auto value = integerFrom(id)) {
            result.append(*value);
        }
    }
    return result;
}

QList<qint64> integerIds(const QString& commaSeparated)
{
    QList<qint64> result;
    for (const QString& piece : commaSeparated.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        if (const auto value = integerFromText(piece)) {
            result.append(*value);
        }
    }
    return result;
}

QString joined(const QList<qint64>& ids)
{
    QStringList texts;
    for (const qint64 id : ids) {
        texts.append(QString::number(id));
    }
    return texts.join(QLatin1Char(','));
}

QString joined(const QList<int>& values)
{
    QStringList texts;
    for (const int value : values) {
        texts.append(QString::number(value));
    }
    return texts.join(QLatin1Char(','));
}

} // namespace dao
