#pragma once
/// Small string jobs the whole app shares: emptiness, hashing to a hex key, Base64, URL escapes, comparisons,
/// the SQL literal escape, the emoji test and the width measures behind nickname limits.

#include <QString>
#include <QVariant>

#include <optional>

/// A text of at least one unit; any other kind of value is not.
bool isNonEmptyString(const QVariant& value);
/// A list of at least one element; a map is not a list.
bool isNonEmptyArray(const QVariant& value);

class StringHelper {
public:
    /// Empty after trimming white space and line breaks at both ends.
    static bool stringIsEmpty(const QString& string);
    static QString stringOrEmpty(const std::optional<QString>& string);

    /// Width counting ASCII letters, digits and the space as 1, every other UTF-16 unit as 2.
    static unsigned chineseStringLen(const QString& string);
    /// The longest prefix within `limit` by that width, never splitting a surrogate pair; "" for limit 0.
    static QString cutString(const QString& string, unsigned limit);

    /// 32 lower-case hex digits of the MD5 of the UTF-8 bytes up to the first zero byte; none for "".
    static std::optional<QString> MD5(const QString& string);

    static QString encodeBase64(const QString& string);
    /// None when the decoded bytes are not UTF-8.
    static std::optional<QString> decodeBase64(const QString& string);

    /// "+" becomes a space, then escapes are read as UTF-8; none when they do not form UTF-8.
    static std::optional<QString> stringByDecodingURLFormat(const QString& string);
    /// Escapes all but ASCII letters, digits and "-._~" as UTF-8; a space is "%20". Units that are no
    /// characters (a lone surrogate) become U+FFFD, so the result is always escaped.
    static QString stringByEncodingURLFormat(const QString& string);
    /// Reads existing escapes as GB 18030, then escapes the text again in GB 18030.
    static QString encodeGB2312Str(const QString& string);
    static std::optional<QString> decodeGB2312Str(const QString& string);

    /// True unless the local version orders strictly before the server's (digit runs by value).
    static bool versionCompare(const QString& localVersion, const QString& serverVersion);
    static bool compareString(const std::optional<QString>& first, const std::optional<QString>& second);
    /// -1, 0 or 1 under the GB 2312 collation of Chinese.
    static int compareUsingGB2312(const QString& first, const QString& second);
    /// -1, 0 or 1 under the pinyin collation of Chinese.
    static int compareUsingPinyin(const QString& first, const QString& second);

    static QString sqliteEscape(const QString& string);
    /// Shortens the middle to "..." when longer than `count`; counts below 2 leave the text as it is.
    static QString cutdownString(const QString& string, int count);
    static bool stringContainsEmoji(const QString& string);

    /// The stem in front of the first `ext`, after the last of "?:*\/|"; none without either.
    static std::optional<QString> findFileNameFromUrl(const std::optional<QString>& url, const QString& ext);
    static QString trimAndAddHttpPrefix(const QString& string);
    static int countOfPathLevel(const QString& path);
    /// The name shown for a cloud path: the root and the apps folder by name, others by last component.
    static QString converPath2Readablilty(const QString& path);
    /// Non-zero bytes of the UTF-16 units: ASCII counts 1, most Chinese characters 2.
    static int lengthToInt(const QString& string);
    /// A new UUID, upper-case, 36 characters.
    static QString UUIDString();
};
