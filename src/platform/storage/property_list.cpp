#include "platform/storage/property_list.h"

#include "platform/storage/atomic_file.h"

#include <QDateTime>
#include <QStringList>
#include <QTimeZone>
#include <QVariantHash>
#include <QVariantList>
#include <QVariantMap>

#include <plist/plist.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>

namespace platform {

namespace {

constexpr qint64 appleEpochOffset = 978307200; // property-list dates count from 2001-01-01 UTC
constexpr int maxDepth = 512;

struct NodeFree {
    void operator()(plist_t node) const { plist_free(node); }
};
using Node = std::unique_ptr<void, NodeFree>;

Error damaged(const QString& message)
{
    return storageError(StorageError::Damaged, message);
}

QString takeString(char* text)
{
    const QString result = QString::fromUtf8(text);
    std::free(text);
    return result;
}

Result<QVariant> toVariant(plist_t node, int depth)
{
    if (depth > maxDepth) {
        return damaged(QStringLiteral("property list nested deeper than %1 levels").arg(maxDepth));
    }
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return QVariant(value != 0);
    }
    case PLIST_UINT: {
        uint64_t value = 0;
        plist_get_uint_val(node, &value);
        return QVariant::fromValue(static_cast<qint64>(value)); // the library keeps signed numbers this way
    }
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        return QVariant(value);
    }
    case PLIST_STRING:
    case PLIST_KEY: {
        char* text = nullptr;
        plist_get_string_val(node, &text);
        return QVariant(takeString(text));
    }
    case PLIST_DATA: {
        char* bytes = nullptr;
        uint64_t length = 0;
        plist_get_data_val(node, &bytes, &length);
        QByteArray data(bytes, static_cast<qsizetype>(length));
        std::free(bytes);
        return QVariant(data);
    }
    case PLIST_DATE: {
        int32_t seconds = 0;
        int32_t micros = 0;
        plist_get_date_val(node, &seconds, &micros);
        const qint64 ms = (appleEpochOffset + seconds) * 1000 + micros / 1000;
        return QVariant(QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc()));
    }
    case PLIST_ARRAY: {
        QVariantList list;
        const uint32_t count = plist_array_get_size(node);
        for (uint32_t n = 0; n < count; ++n) {
            auto item = toVariant(plist_array_get_item(node, n), depth + 1);
            if (!item) {
                return item.error();
            }
            list.append(std::move(item.value()));
        }
        return QVariant(list);
    }
    case PLIST_DICT: {
        QVariantMap map;
        plist_dict_iter iterator = nullptr;
        plist_dict_new_iter(node, &iterator);
        while (iterator) {
            char* key = nullptr;
            plist_t item = nullptr;
            plist_dict_next_item(node, iterator, &key, &item);
            if (!key) {
                break;
            }
            const QString name = takeString(key);
            auto value = toVariant(item, depth + 1);
            if (!value) {
                std::free(iterator);
                return value.error();
            }
            map.insert(name, std::move(value.value()));
        }
        std::free(iterator);
        return QVariant(map);
    }
    case PLIST_UID: {
        uint64_t value = 0;
        plist_get_uid_val(node, &value);
        return QVariant::fromValue(static_cast<qint64>(value));
    }
    default:
        return damaged(QStringLiteral("a property-list value of unknown type"));
    }
}

Error unsupported(const QString& why)
{
    return storageError(StorageError::Unsupported, why);
}

Result<Node> toNode(const QVariant& value);

template <class Items> Result<Node> arrayNode(const Items& items)
{
    Node array(plist_new_array());
    for (const auto& item : items) {
        auto node = toNode(QVariant(item));
        if (!node) {
            return node.error();
        }
        plist_array_append_item(array.get(), node.value().release());
    }
    return array;
}

template <class Map> Result<Node> dictNode(const Map& map)
{
    Node dict(plist_new_dict());
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        auto node = toNode(it.value());
        if (!node) {
            return node.error();
        }
        plist_dict_set_item(dict.get(), it.key().toUtf8().constData(), node.value().release());
    }
    return dict;
}

Result<Node> toNode(const QVariant& value)
{
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        return Node(plist_new_bool(value.toBool() ? 1 : 0));
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::SChar:
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::UChar:
        return Node(plist_new_uint(static_cast<uint64_t>(value.toLongLong())));
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const quint64 number = value.toULongLong();
        if (number > static_cast<quint64>(std::numeric_limits<qint64>::max())) {
            return unsupported(QStringLiteral("%1 is beyond the signed 64-bit range of property lists").arg(number));
        }
        return Node(plist_new_uint(number));
    }
    case QMetaType::Double:
    case QMetaType::Float:
        return Node(plist_new_real(value.toDouble()));
    case QMetaType::QString:
        return Node(plist_new_string(value.toString().toUtf8().constData()));
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return Node(plist_new_data(bytes.constData(), static_cast<uint64_t>(bytes.size())));
    }
    case QMetaType::QDateTime: {
        const QDateTime date = value.toDateTime();
        if (!date.isValid()) {
            return unsupported(QStringLiteral("an invalid date has no property-list form"));
        }
        // Whole seconds: the XML form holds no more, and the library mangles fractions of dates before 2001.
        const qint64 ms = date.toMSecsSinceEpoch() - appleEpochOffset * 1000;
        const qint64 seconds = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
        if (seconds < std::numeric_limits<int32_t>::min() || seconds > std::numeric_limits<int32_t>::max()) {
            return unsupported(QStringLiteral("a date beyond the property-list range"));
        }
        return Node(plist_new_date(static_cast<int32_t>(seconds), 0));
    }
    case QMetaType::QStringList:
        return arrayNode(value.toStringList());
    case QMetaType::QVariantList:
        return arrayNode(value.toList());
    case QMetaType::QVariantMap:
        return dictNode(value.toMap());
    case QMetaType::QVariantHash:
        return dictNode(value.toHash());
    default:
        return unsupported(
            value.isValid()
                ? QStringLiteral("a value of type %1 has no property-list form").arg(QLatin1String(value.typeName()))
                : QStringLiteral("an absent value has no property-list form"));
    }
}

} // namespace

Result<QVariant> parsePropertyList(const QByteArray& bytes)
{
    if (bytes.isEmpty() || bytes.size() > std::numeric_limits<uint32_t>::max()) {
        return damaged(QStringLiteral("not a property list"));
    }
    plist_t root = nullptr;
    const auto length = static_cast<uint32_t>(bytes.size());
    if (plist_is_binary(bytes.constData(), length)) {
        plist_from_bin(bytes.constData(), length, &root);
    } else {
        plist_from_xml(bytes.constData(), length, &root);
    }
    if (!root) {
        return damaged(QStringLiteral("not a property list"));
    }
    Node owner(root);
    return toVariant(root, 0);
}

Result<QByteArray> writePropertyList(const QVariant& value, PropertyListFormat format)
{
    auto node = toNode(value);
    if (!node) {
        return node.error();
    }
    char* out = nullptr;
    uint32_t length = 0;
    if (format == PropertyListFormat::Binary) {
        plist_to_bin(node->get(), &out, &length);
    } else {
        plist_to_xml(node->get(), &out, &length);
    }
    if (!out) {
        return unsupported(QStringLiteral("the property list could not be written"));
    }
    QByteArray bytes(out, static_cast<qsizetype>(length));
    std::free(out);
    return bytes;
}

Result<QVariant> readPropertyListFile(const QString& path)
{
    auto bytes = readFile(path);
    if (!bytes) {
        return bytes.error();
    }
    auto value = parsePropertyList(*bytes);
    if (!value) {
        return damaged(QStringLiteral("%1 is not a property list").arg(path));
    }
    return value;
}

Status writePropertyListFile(const QString& path, const QVariant& value, PropertyListFormat format)
{
    auto bytes = writePropertyList(value, format);
    if (!bytes) {
        return bytes.error();
    }
    return writeFileAtomically(path, *bytes);
}

} // namespace platform
