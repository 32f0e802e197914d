#include "core/network/base_request_model.h"

#include "core/util/object_helper.h"

#include <cassert>

namespace {

bool isText(const QVariant& value)
{
    return value.typeId() == QMetaType::QString;
}

QString numberText(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return QString::number(value.toDouble(), 'g', 17);
    case QMetaType::ULongLong:
    case QMetaType::ULong:
        return QString::number(value.toULongLong());
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    default:
        return QString::number(value.toLongLong());
    }
}

} // namespace

void BaseRequestModel::setAttribute(const QVariant& value, const QString& key)
{
    assert(!key.isEmpty() && "akey != nil");
    if (!value.isValid()) {
        attributeDic_.remove(key);
        return;
    }
    attributeDic_.insert(key, value);
}

QVariant BaseRequestModel::attributeForKey(const QString& key) const
{
    return attributeDic_.value(key);
}

std::int32_t BaseRequestModel::intValueForKey(const QString& key, std::int32_t defaultValue) const
{
    const QVariant value = attributeForKey(key);
    if (isText(value) || isNumberVariant(value)) {
        return intValueWithDefault(value);
    }
    return defaultValue;
}

bool BaseRequestModel::boolValueForKey(const QString& key, bool defaultValue) const
{
    const QVariant value = attributeForKey(key);
    if (isText(value) || isNumberVariant(value)) {
        return boolValueWithDefault(value);
    }
    return defaultValue;
}

std::uint64_t BaseRequestModel::longValueForKey(const QString& key, std::uint64_t defaultValue) const
{
    const QVariant value = attributeForKey(key);
    if (isText(value) || isNumberVariant(value)) {
        return unsignedLongLongValueWithDefault(value);
    }
    return defaultValue;
}

std::optional<QString> BaseRequestModel::stringValueForKey(const QString& key,
                                                           std::optional<QString> defaultValue) const
{
    const QVariant value = attributeForKey(key);
    if (isText(value)) {
        return value.toString();
    }
    if (isNumberVariant(value)) {
        return numberText(value);
    }
    return defaultValue;
}

std::optional<QVariantMap> BaseRequestModel::dictionaryValueForKey(const QString& key) const
{
    const QVariant value = attributeForKey(key);
    if (value.typeId() != QMetaType::QVariantMap) {
        return std::nullopt;
    }
    return value.toMap();
}

std::optional<QVariantList> BaseRequestModel::arrayValueForKey(const QString& key) const
{
    const QVariant value = attributeForKey(key);
    if (value.typeId() != QMetaType::QVariantList) {
        return std::nullopt;
    }
    return value.toList();
}

std::int32_t BaseRequestModel::errorno() const
{
    return intValueForKey(QStringLiteral("errno"));
}

QString BaseRequestModel::description() const
{
    QString text = className() + QStringLiteral(" {\n");
    for (auto it = attributeDic_.cbegin(); it != attributeDic_.cend(); ++it) {
        text += QStringLiteral("\t%1=%2,\n").arg(it.key(), it.value().toString());
    }
    return text + QStringLiteral("}");
}
