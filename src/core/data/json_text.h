#pragma once
/// JSON texts of the text columns: compact arrays written, any JSON read, unsigned 64-bit ids kept exact.

#include <QByteArray>
#include <QVariant>

#include <optional>

namespace jsontext {

/// Compact UTF-8 JSON of a list, map or scalar; nothing for a value JSON cannot hold.
std::optional<QByteArray> write(const QVariant& value);
/// The value of a JSON text, or nothing when it does not parse.
std::optional<QVariant> read(const QByteArray& text);

} // namespace jsontext
