#pragma once
/// JSON text to loose data and back, and the typed form of loose data that our own files store.

#include "platform/runtime/result.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QVariant>

#include <QMetaType>
#include <QString>
#include <QVariantMap>

namespace platform {

/// An object of a registered class in typed JSON: its class name and its fields (see KeyedArchiver).
struct TypedObject {
    QString className;
    QVariantMap fields;

    friend bool operator==(const TypedObject&, const TypedObject&) = default;
};

/// Objects become QVariantMap, arrays QVariantList, null QVariant::fromValue(nullptr), whole numbers
/// qint64 (quint64 above the signed range), other numbers double. Errors carry the offending offset.
Result<QVariant> parseJson(QByteArrayView text);

/// parseJson for an object whose array under `listKey` holds records that stand each on its own: a record nested
/// deeper than the limit is left out of the array and counted, where parseJson would refuse the whole text.
struct JsonWithRecords {
    QVariant document;
    int droppedRecords = 0;
};
Result<JsonWithRecords> parseJsonRecords(QByteArrayView text, const QString& listKey);

/// Compact JSON with object keys in sorted order. Whole numbers stay exact, doubles are written in the
/// shortest form that reads back to the same value, independent of the locale. Absent values are written
/// as null. Dates, data and non-finite numbers have no JSON form and are errors.
Result<QByteArray> writeJson(const QVariant& value);

/// Loose data as JSON text that keeps what JSON alone would lose: unsigned 64-bit numbers, dates (to
/// the millisecond, read back in UTC), data, and objects (TypedObject) apart from maps.
Result<QByteArray> writeTypedJson(const QVariant& value);
Result<QVariant> parseTypedJson(QByteArrayView text);

} // namespace platform

Q_DECLARE_METATYPE(platform::TypedObject)
