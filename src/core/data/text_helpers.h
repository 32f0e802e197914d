#pragma once
/// The few text helpers the records need: a digest name, the pinyin order and share-address parsing.

#include <QMap>
#include <QString>

#include <optional>

/// 32 lower-case hex digits of the MD5 of the text's UTF-8 bytes; empty for an empty text.
QString md5Hex(const QString& text);

/// -1, 0 or 1: the first text against the second under the Chinese pinyin collation.
int compareUsingPinyin(const QString& first, const QString& second);

/// "+" becomes a space, then percent escapes are decoded; nothing when they do not spell UTF-8.
std::optional<QString> decodeURLFormat(const QString& text);

/// The query fields of an address, "name=value" pieces split at "&"; a piece with other than one "=" is left out.
QMap<QString, QString> urlParameters(const QString& address);
