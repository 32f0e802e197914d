#pragma once
/// Property lists (XML and binary) read into loose data and written back, replacing files atomically.

#include "platform/runtime/result.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

namespace platform {

enum class PropertyListFormat : int { Xml = 0, Binary = 1 };

/// Dictionaries become QVariantMap, arrays QVariantList, integers qint64, reals double, dates QDateTime
/// (UTC), data QByteArray. Either format is recognised by its content.
Result<QVariant> parsePropertyList(const QByteArray& bytes);

/// Writes maps, lists, texts, booleans, whole numbers in the signed 64-bit range, doubles, dates (to the
/// whole second, as the format keeps them) and data.
/// Absent and null values, and keys of other types, have no property-list form and are errors.
Result<QByteArray> writePropertyList(const QVariant& value, PropertyListFormat format = PropertyListFormat::Xml);

/// A missing file is NotFound; one that is not a property list is Damaged.
Result<QVariant> readPropertyListFile(const QString& path);
Status writePropertyListFile(const QString& path, const QVariant& value,
                             PropertyListFormat format = PropertyListFormat::Xml);

} // namespace platform
