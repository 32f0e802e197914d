#include "core/data/json_text.h"

#include <QVariantList>
#include <QVariantMap>

#include <nlohmann/json.hpp>

#include <limits>

namespace jsontext {

namespace {

using Json = nlohmann::json;

std::optional<Json> toJson(const QVariant& value)
{
    if (!value.isValid() || value.isNull()) {
        return Json(nullptr);
    }
    switch (value.typeId()) {
    case QMetaType::Bool:
        return Json(value.toBool());
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
        return Json(value.toLongLong());
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
        return Json(value.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return Json(value.toDouble());
    case QMetaType::QString:
        return Json(value.toString().toStdString());
    case QMetaType::QByteArray:
        return Json(value.toByteArray().toStdString());
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        Json array = Json::array();
        for (const QVariant& item : value.toList()) {
            auto converted = toJson(item);
            if (!converted) {
                return std::nullopt;
            }
            array.push_back(std::move(*converted));
        }
        return array;
    }
    case QMetaType::QVariantMap: {
        Json object = Json::object();
        const QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it) {
            auto converted = toJson(it.value());
            if (!converted) {
                return std::nullopt;
            }
            object[it.key().toStdString()] = std::move(*converted);
        }
        return object;
    }
    default:
        return std::nullopt;
    }
}

QVariant fromJson(const Json& json)
{
    switch (json.type()) {
    case Json::value_t::null:
        return QVariant::fromValue(nullptr);
    case Json::value_t::boolean:
        return json.get<bool>();
    case Json::value_t::number_integer:
        return QVariant::fromValue<qint64>(json.get<qint64>());
    case Json::value_t::number_unsigned: {
        const auto value = json.get<quint64>();
        if (value <= static_cast<quint64>(std::numeric_limits<qint64>::max())) {
            return QVariant::fromValue<qint64>(static_cast<qint64>(value));
        }
        return QVariant::fromValue<quint64>(value);
    }
    case Json::value_t::number_float:
        return json.get<double>();
    case Json::value_t::string:
        return QString::fromStdString(json.get<std::string>());
    case Json::value_t::array: {
        QVariantList list;
        for (const Json& item : json) {
            list.append(fromJson(item));
        }
        return list;
    }
    case Json::value_t::object: {
        QVariantMap map;
        for (auto it = json.begin(); it != json.end(); ++it) {
            map.insert(QString::fromStdString(it.key()), fromJson(it.value()));
        }
        return map;
    }
    default:
        return {};
    }
}

} // namespace

std::optional<QByteArray> write(const QVariant& value)
{
    auto json = toJson(value);
    if (!json) {
        return std::nullopt;
    }
    return QByteArray::fromStdString(json->dump(-1, ' ', false, Json::error_handler_t::replace));
}

std::optional<QVariant> read(const QByteArray& text)
{
    Json json = Json::parse(text.constData(), text.constData() + text.size(), nullptr, false);
    if (json.is_discarded()) {
        return std::nullopt;
    }
    return fromJson(json);
}

} // namespace jsontext
