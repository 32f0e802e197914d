#include "platform/storage/json.h"

#include "platform/crypto/base64.h"
#include "platform/storage/atomic_file.h"

#include <QDateTime>
#include <QMetaType>
#include <QStringList>
#include <QTimeZone>
#include <QVariantHash>
#include <QVariantList>
#include <QVariantMap>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

namespace {

using nlohmann::json;

constexpr int maxDepth = 512; // deeper text is refused before it can exhaust the stack
const char* const mapTag = "map";
const char* const unsignedTag = "u64";
const char* const dateTag = "date";
const char* const dataTag = "data";
const char* const objectTag = "object";

Error damaged(const QString& message)
{
    return storageError(StorageError::Damaged, message);
}

Error unsupported(const QVariant& value)
{
    return storageError(StorageError::Unsupported,
                        QStringLiteral("a value of type %1 cannot be stored").arg(QLatin1String(value.typeName())));
}

// Nesting depth outside string literals, so that hostile input cannot recurse without bound. A string is skipped
// to its closing quote at once: a quote ends it unless an odd run of backslashes escapes it.
bool nestsTooDeep(QByteArrayView text)
{
    const char* at = text.data();
    const char* const end = at + text.size();
    int depth = 0;
    while (at < end) {
        const char c = *at++;
        if (c == '"') {
            const char* const start = at;
            for (;;) {
                const auto* quote = static_cast<const char*>(std::memchr(at, '"', static_cast<std::size_t>(end - at)));
                if (!quote) {
                    return false; // the string runs to the end
                }
                const char* escapes = quote;
                while (escapes > start && escapes[-1] == '\\') {
                    --escapes;
                }
                at = quote + 1;
                if ((quote - escapes) % 2 == 0) {
                    break;
                }
            }
        } else if (c == '[' || c == '{') {
            if (++depth > maxDepth) {
                return true;
            }
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

// Text that is not given to the parser: it takes a NUL byte for the end of its input and would accept whatever
// follows it (JSON holds none), and hostile nesting must not recurse without bound.
bool holdsNul(QByteArrayView text)
{
    return !text.isEmpty() && std::memchr(text.data(), '\0', static_cast<std::size_t>(text.size()));
}

QString tooDeepMessage()
{
    return QStringLiteral("JSON nested deeper than %1 levels").arg(maxDepth);
}

std::optional<Error> refusedText(QByteArrayView text)
{
    if (holdsNul(text)) {
        return damaged(QStringLiteral("not JSON: a NUL byte"));
    }
    if (nestsTooDeep(text)) {
        return damaged(tooDeepMessage());
    }
    return std::nullopt;
}

Error notJson(const QString& reason)
{
    return damaged(QStringLiteral("not JSON: %1").arg(reason));
}

Result<json> parseTree(QByteArrayView text)
{
    if (auto refused = refusedText(text)) {
        return *refused;
    }
    try {
        return json::parse(text.begin(), text.end());
    } catch (const json::exception& error) {
        return notJson(QString::fromUtf8(error.what()));
    }
}

std::string toStdString(const QString& text)
{
    return text.toStdString();
}

QVariant unsignedVariant(quint64 value)
{
    if (value <= static_cast<quint64>(std::numeric_limits<qint64>::max())) {
        return QVariant::fromValue(static_cast<qint64>(value));
    }
    return QVariant::fromValue(value);
}

QString toQString(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

/// A scalar of the parser's tree as loose data; containers are their reader's to build.
QVariant scalarVariant(const json& node)
{
    switch (node.type()) {
    case json::value_t::null:
        return QVariant::fromValue(nullptr);
    case json::value_t::boolean:
        return node.get<bool>();
    case json::value_t::number_integer:
        return QVariant::fromValue(node.get<qint64>());
    case json::value_t::number_unsigned:
        return unsignedVariant(node.get<quint64>());
    case json::value_t::number_float:
        return node.get<double>();
    case json::value_t::string:
        return toQString(node.get_ref<const std::string&>());
    default:
        return {};
    }
}

/// Builds loose data from the parser's events as they come, without the parser's own tree in between: a reply
/// of thousands of records would otherwise be held twice.
class VariantBuilder {
public:
    using number_integer_t = json::number_integer_t;
    using number_unsigned_t = json::number_unsigned_t;
    using number_float_t = json::number_float_t;
    using string_t = json::string_t;
    using binary_t = json::binary_t;

    bool null() { return add(QVariant::fromValue(nullptr)); }
    bool boolean(bool value) { return add(value); }
    bool number_integer(number_integer_t value) { return add(QVariant::fromValue(static_cast<qint64>(value))); }
    bool number_unsigned(number_unsigned_t value) { return add(unsignedVariant(value)); }
    bool number_float(number_float_t value, const string_t&) { return add(value); }
    bool string(string_t& value) { return add(toQString(value)); }
    bool binary(binary_t&) { return false; } // JSON text has no binary values

    /// The records of the array under `key` in the top-level object are held to the depth limit one by one; the
    /// caller then skips the text's own depth check.
    void holdRecordsOf(QString key) { listKey_ = std::move(key); }
    int droppedRecords() const { return dropped_; }
    bool failedByDepth() const { return failedByDepth_; }

    bool start_object(std::size_t) { return enter(true); }
    bool key(string_t& name)
    {
        if (skipped_ > 0) {
            return true;
        }
        Open& into = open_.back();
        into.key = keyText(into.keys++, name);
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return enter(false); }
    bool end_array() { return close(); }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error)
    {
        failure_ = QString::fromUtf8(error.what());
        return false;
    }

    const QString& failure() const { return failure_; }
    QVariant take() { return std::move(result_); }

private:
    struct Open {
        explicit Open(bool object) : isObject(object) {}
        bool isObject;
        // Keys of objects written in sorted order, as most writers do, go in after a single comparison with the end
        // as the hint; any other key is placed by an ordinary search. A repeated key keeps its last value.
        std::map<QString, QVariant> fields;
        QString key;
        std::size_t keys = 0; // keys seen so far
        QVariantList items;
    };

    // The records of a reply repeat the same keys in the same order: a key is decoded once and its text shared by
    // the objects that have it at the same place at the same depth. Only the first places of each depth are kept.
    QString keyText(std::size_t place, const std::string& name)
    {
        constexpr std::size_t KeptPlaces = 64;
        if (keysAtDepth_.size() < open_.size()) {
            keysAtDepth_.resize(open_.size());
        }
        auto& keys = keysAtDepth_[open_.size() - 1];
        if (place < keys.size() && keys[place].first == name) {
            return keys[place].second;
        }
        QString text = toQString(name);
        if (place < KeptPlaces) {
            if (place >= keys.size()) {
                keys.resize(place + 1);
            }
            keys[place] = {name, text};
        }
        return text;
    }

    static constexpr std::size_t RecordDepth = 2; // a record's root opens inside the object and its list

    bool inRecord() const
    {
        return !listKey_.isEmpty() && open_.size() > RecordDepth && open_[0].isObject && open_[0].key == listKey_ &&
               !open_[1].isObject;
    }

    bool enter(bool object)
    {
        if (skipped_ > 0) {
            ++skipped_;
            return true;
        }
        if (!listKey_.isEmpty() && open_.size() >= static_cast<std::size_t>(maxDepth)) {
            if (!inRecord()) {
                failure_ = tooDeepMessage();
                failedByDepth_ = true;
                return false;
            }
            // What the record has built so far goes, and the rest of it is read past without being built.
            skipped_ = static_cast<int>(open_.size() - RecordDepth) + 1;
            open_.erase(open_.begin() + RecordDepth, open_.end());
            return true;
        }
        open_.emplace_back(object);
        return true;
    }

    bool add(QVariant value)
    {
        if (skipped_ > 0) {
            return true;
        }
        if (open_.empty()) {
            result_ = std::move(value);
            return true;
        }
        Open& into = open_.back();
        if (into.isObject) {
            into.fields.insert_or_assign(into.fields.end(), std::move(into.key), std::move(value));
        } else {
            into.items.append(std::move(value));
        }
        return true;
    }

    bool close()
    {
        if (skipped_ > 0) {
            if (--skipped_ == 0) {
                ++dropped_;
            }
            return true;
        }
        Open done = std::move(open_.back());
        open_.pop_back();
        return add(done.isObject ? QVariant(QVariantMap(std::move(done.fields))) : QVariant(std::move(done.items)));
    }

    std::vector<Open> open_;
    std::vector<std::vector<std::pair<std::string, QString>>> keysAtDepth_;
    QVariant result_;
    QString failure_;
    QString listKey_; // empty: no list's records are held apart
    int skipped_ = 0; // containers open within a record that is read past
    int dropped_ = 0;
    bool failedByDepth_ = false;
};

enum class Form { Plain, Typed };

Result<json> toNode(const QVariant& value, Form form);

template <class Container> Result<json> listNode(const Container& items, Form form)
{
    json array = json::array();
    for (const auto& item : items) {
        auto node = toNode(QVariant(item), form);
        if (!node) {
            return node.error();
        }
        array.push_back(std::move(node.value()));
    }
    return array;
}

template <class Map> Result<json> mapNode(const Map& map, Form form)
{
    json object = json::object();
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        auto node = toNode(it.value(), form);
        if (!node) {
            return node.error();
        }
        object[toStdString(it.key())] = std::move(node.value());
    }
    if (form == Form::Typed) {
        return json{{mapTag, std::move(object)}};
    }
    return object;
}

Result<json> toNode(const QVariant& value, Form form)
{
    if (!value.isValid()) {
        return json(nullptr);
    }
    switch (value.metaType().id()) {
    case QMetaType::Nullptr:
        return json(nullptr);
    case QMetaType::Bool:
        return json(value.toBool());
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::SChar:
        return json(value.toLongLong());
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar: {
        const quint64 number = value.toULongLong();
        if (form == Form::Typed) {
            return json{{unsignedTag, number}};
        }
        return json(number);
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        const double number = value.toDouble();
        if (!std::isfinite(number)) {
            return storageError(StorageError::Unsupported, QStringLiteral("%1 has no JSON form").arg(number));
        }
        return json(number);
    }
    case QMetaType::QString:
        return json(toStdString(value.toString()));
    case QMetaType::QStringList:
        return listNode(value.toStringList(), form);
    case QMetaType::QVariantList:
        return listNode(value.toList(), form);
    case QMetaType::QVariantMap:
        return mapNode(value.toMap(), form);
    case QMetaType::QVariantHash:
        return mapNode(value.toHash(), form);
    case QMetaType::QByteArray:
        if (form == Form::Typed) {
            return json{{dataTag, base64Encode(value.toByteArray()).toStdString()}};
        }
        break;
    case QMetaType::QDateTime:
        if (form == Form::Typed) {
            const QDateTime date = value.toDateTime();
            return date.isValid() ? json{{dateTag, date.toMSecsSinceEpoch()}} : json{{dateTag, nullptr}};
        }
        break;
    default:
        if (form == Form::Typed && value.metaType() == QMetaType::fromType<TypedObject>()) {
            const auto object = value.value<TypedObject>();
            auto fields = mapNode(object.fields, form);
            if (!fields) {
                return fields.error();
            }
            return json{
                {objectTag, json{{"class", toStdString(object.className)}, {"fields", std::move(fields.value())}}}};
        }
        break;
    }
    return unsupported(value);
}

Result<QVariant> typedVariant(const json& node)
{
    switch (node.type()) {
    case json::value_t::array: {
        QVariantList list;
        list.reserve(static_cast<qsizetype>(node.size()));
        for (const auto& item : node) {
            auto value = typedVariant(item);
            if (!value) {
                return value.error();
            }
            list.append(std::move(value.value()));
        }
        return QVariant(list);
    }
    case json::value_t::object:
        break;
    default:
        return scalarVariant(node);
    }
    if (node.size() != 1) {
        return damaged(QStringLiteral("a typed value has one tag, not %1").arg(node.size()));
    }
    const auto entry = node.begin();
    const std::string& tag = entry.key();
    const json& inner = entry.value();
    if (tag == mapTag && inner.is_object()) {
        QVariantMap map;
        for (const auto& [key, item] : inner.items()) {
            auto value = typedVariant(item);
            if (!value) {
                return value.error();
            }
            map.insert(QString::fromStdString(key), std::move(value.value()));
        }
        return QVariant(map);
    }
    if (tag == unsignedTag && (inner.is_number_unsigned() || (inner.is_number_integer() && inner.get<qint64>() >= 0))) {
        return QVariant::fromValue(inner.get<quint64>());
    }
    if (tag == dateTag && (inner.is_number_integer() || inner.is_null())) {
        if (inner.is_null()) {
            return QVariant(QDateTime());
        }
        return QVariant(QDateTime::fromMSecsSinceEpoch(inner.get<qint64>(), QTimeZone::utc()));
    }
    if (tag == dataTag && inner.is_string()) {
        auto bytes = base64Decode(QByteArray::fromStdString(inner.get<std::string>()));
        if (!bytes) {
            return damaged(QStringLiteral("stored data is not Base64"));
        }
        return QVariant(bytes.value());
    }
    if (tag == objectTag && inner.is_object() && inner.contains("class") && inner["class"].is_string() &&
        inner.contains("fields")) {
        auto fields = typedVariant(inner["fields"]);
        if (!fields || fields->metaType().id() != QMetaType::QVariantMap) {
            return damaged(QStringLiteral("an archived object without fields"));
        }
        return QVariant::fromValue(
            TypedObject{toQString(inner["class"].get_ref<const std::string&>()), fields->toMap()});
    }
    return damaged(QStringLiteral("unknown typed value \"%1\"").arg(QString::fromStdString(tag)));
}

Result<QByteArray> dump(const Result<json>& node)
{
    if (!node) {
        return node.error();
    }
    return QByteArray::fromStdString(node->dump(-1, ' ', false, json::error_handler_t::replace));
}

} // namespace

Result<QVariant> parseJson(QByteArrayView text)
{
    if (auto refused = refusedText(text)) {
        return *refused;
    }
    VariantBuilder builder;
    if (!json::sax_parse(text.begin(), text.end(), &builder)) {
        return notJson(builder.failure());
    }
    return builder.take();
}

Result<JsonWithRecords> parseJsonRecords(QByteArrayView text, const QString& listKey)
{
    if (holdsNul(text)) {
        return damaged(QStringLiteral("not JSON: a NUL byte"));
    }
    // The builder holds the depth here, record by record, instead of the check of the whole text.
    VariantBuilder builder;
    builder.holdRecordsOf(listKey);
    if (!json::sax_parse(text.begin(), text.end(), &builder)) {
        return builder.failedByDepth() ? damaged(builder.failure()) : notJson(builder.failure());
    }
    const int dropped = builder.droppedRecords();
    return JsonWithRecords{builder.take(), dropped};
}

Result<QByteArray> writeJson(const QVariant& value)
{
    return dump(toNode(value, Form::Plain));
}

Result<QByteArray> writeTypedJson(const QVariant& value)
{
    return dump(toNode(value, Form::Typed));
}

Result<QVariant> parseTypedJson(QByteArrayView text)
{
    auto node = parseTree(text);
    if (!node) {
        return node.error();
    }
    return typedVariant(*node);
}

} // namespace platform
