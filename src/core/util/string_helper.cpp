#include "core/util/string_helper.h"

#include "core/util/crypte_tool.h"
#include "core/util/localized_string.h"
#include "platform/device/device_profile.h"

#include <QStringDecoder>
#include <QTextBoundaryFinder>
#include <QUuid>

#include <unicode/ucnv.h>
#include <unicode/ucol.h>

#include <algorithm>
#include <memory>

namespace {

bool isUnreserved(char byte)
{
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
           byte == '-' || byte == '.' || byte == '_' || byte == '~';
}

bool isAsciiAlphanumeric(char16_t unit)
{
    return (unit >= 'A' && unit <= 'Z') || (unit >= 'a' && unit <= 'z') || (unit >= '0' && unit <= '9');
}

unsigned unitWidth(char16_t unit)
{
    return isAsciiAlphanumeric(unit) || unit == u' ' ? 1 : 2;
}

/// Lone surrogates are no characters; they become U+FFFD so that every encoder sees valid text.
QString withoutLoneSurrogates(const QString& string)
{
    QString clean = string;
    for (qsizetype i = 0; i < clean.size(); ++i) {
        const QChar unit = clean.at(i);
        if (unit.isHighSurrogate() && i + 1 < clean.size() && clean.at(i + 1).isLowSurrogate()) {
            ++i;
        } else if (unit.isSurrogate()) {
            clean[i] = QChar::ReplacementCharacter;
        }
    }
    return clean;
}

QString percentEncode(const QByteArray& bytes, bool (*keep)(char))
{
    static constexpr char hex[] = "0123456789ABCDEF";
    QString encoded;
    encoded.reserve(bytes.size() * 3);
    for (const char byte : bytes) {
        if (keep(byte)) {
            encoded.append(QLatin1Char(byte));
        } else {
            const auto value = static_cast<unsigned char>(byte);
            encoded.append(QLatin1Char('%'));
            encoded.append(QLatin1Char(hex[value >> 4]));
            encoded.append(QLatin1Char(hex[value & 0xF]));
        }
    }
    return encoded;
}

std::optional<QString> strictUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return text;
}

struct ConverterCloser {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

Converter gb18030Converter(bool strict)
{
    UErrorCode status = U_ZERO_ERROR;
    Converter converter(ucnv_open("GB18030", &status));
    if (U_FAILURE(status)) {
        return nullptr;
    }
    if (strict) {
        ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    }
    return converter;
}

std::optional<QString> fromGb18030(const QByteArray& bytes)
{
    auto converter = gb18030Converter(true);
    if (!converter) {
        return std::nullopt;
    }
    std::u16string text(static_cast<size_t>(bytes.size()) * 2 + 1, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = ucnv_toUChars(converter.get(), text.data(), static_cast<int32_t>(text.size()),
                                         bytes.constData(), static_cast<int32_t>(bytes.size()), &status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    return QString(reinterpret_cast<const QChar*>(text.data()), length);
}

QByteArray toGb18030(const QString& string)
{
    auto converter = gb18030Converter(false);
    if (!converter) {
        return {};
    }
    const QString clean = withoutLoneSurrogates(string);
    QByteArray bytes(clean.size() * 4 + 4, '\0');
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length =
        ucnv_fromUChars(converter.get(), bytes.data(), static_cast<int32_t>(bytes.size()),
                        reinterpret_cast<const UChar*>(clean.utf16()), static_cast<int32_t>(clean.size()), &status);
    if (U_FAILURE(status)) {
        return {};
    }
    bytes.truncate(length);
    return bytes;
}

/// Text with percent escapes as the bytes they stand for; other characters in GB 18030.
QByteArray gb18030BytesWithEscapes(const QString& string)
{
    QByteArray bytes;
    QString run;
    auto flushRun = [&] {
        bytes.append(toGb18030(run));
        run.clear();
    };
    for (qsizetype i = 0; i < string.size(); ++i) {
        if (string.at(i) == u'%' && i + 2 < string.size()) {
            bool ok = false;
            const int value = string.mid(i + 1, 2).toInt(&ok, 16);
            if (ok) {
                flushRun();
                bytes.append(static_cast<char>(value));
                i += 2;
                continue;
            }
        }
        run.append(string.at(i));
    }
    flushRun();
    return bytes;
}

int collate(const char* locale, const QString& first, const QString& second)
{
    UErrorCode status = U_ZERO_ERROR;
    UCollator* collator = ucol_open(locale, &status);
    if (U_FAILURE(status)) {
        return first < second ? -1 : (first == second ? 0 : 1);
    }
    const UCollationResult result =
        ucol_strcoll(collator, reinterpret_cast<const UChar*>(first.utf16()), static_cast<int32_t>(first.size()),
                     reinterpret_cast<const UChar*>(second.utf16()), static_cast<int32_t>(second.size()));
    ucol_close(collator);
    return result == UCOL_LESS ? -1 : (result == UCOL_EQUAL ? 0 : 1);
}

/// Moves a cut position off the middle of a surrogate pair, towards the start.
qsizetype pairSafeStart(const QString& string, qsizetype position)
{
    if (position > 0 && position < string.size() && string.at(position).isLowSurrogate() &&
        string.at(position - 1).isHighSurrogate()) {
        return position - 1;
    }
    return position;
}

/// Moves a cut position off the middle of a surrogate pair, towards the end.
qsizetype pairSafeEnd(const QString& string, qsizetype position)
{
    if (position > 0 && position < string.size() && string.at(position).isLowSurrogate() &&
        string.at(position - 1).isHighSurrogate()) {
        return position + 1;
    }
    return position;
}

bool isEmojiSequence(QStringView sequence)
{
    const char16_t high = sequence.at(0).unicode();
    if (high >= 0xD800 && high <= 0xDBFF) {
        if (sequence.size() < 2) {
            return false;
        }
        const char16_t low = sequence.at(1).unicode();
        const char32_t point = (high - 0xD800) * 0x400 + (low - 0xDC00) + 0x10000;
        return point >= 0x1D000 && point <= 0x1F77F;
    }
    if (sequence.size() >= 2) {
        return sequence.at(1).unicode() == 0x20E3;
    }
    return (high >= 0x2100 && high <= 0x27FF) || (high >= 0x2B05 && high <= 0x2B07) ||
           (high >= 0x2934 && high <= 0x2935) || (high >= 0x3297 && high <= 0x3299) || high == 0x00A9 ||
           high == 0x00AE || high == 0x2B1B || high == 0x2B1C || high == 0x2B50 || high == 0x2B55 || high == 0x3030 ||
           high == 0x303D;
}

} // namespace

bool isNonEmptyString(const QVariant& value)
{
    return value.typeId() == QMetaType::QString && !value.toString().isEmpty();
}

bool isNonEmptyArray(const QVariant& value)
{
    const int type = value.typeId();
    if (type == QMetaType::QVariantList) {
        return !value.toList().isEmpty();
    }
    if (type == QMetaType::QStringList) {
        return !value.toStringList().isEmpty();
    }
    return false;
}

bool StringHelper::stringIsEmpty(const QString& string)
{
    return string.trimmed().isEmpty();
}

QString StringHelper::stringOrEmpty(const std::optional<QString>& string)
{
    return string.value_or(QString(""));
}

unsigned StringHelper::chineseStringLen(const QString& string)
{
    unsigned width = 0;
    for (const QChar unit : string) {
        width += unitWidth(unit.unicode());
    }
    return width;
}

QString StringHelper::cutString(const QString& string, unsigned limit)
{
    unsigned width = 0;
    qsizetype taken = 0;
    while (taken < string.size()) {
        const bool pair =
            string.at(taken).isHighSurrogate() && taken + 1 < string.size() && string.at(taken + 1).isLowSurrogate();
        const qsizetype units = pair ? 2 : 1;
        const unsigned added = pair ? 4 : unitWidth(string.at(taken).unicode());
        if (width + added > limit || static_cast<unsigned long long>(taken + units) > limit) {
            break;
        }
        width += added;
        taken += units;
    }
    return string.left(taken);
}

std::optional<QString> StringHelper::MD5(const QString& string)
{
    if (string.isEmpty()) {
        return std::nullopt;
    }
    QByteArray bytes = string.toUtf8();
    const qsizetype zero = bytes.indexOf('\0');
    if (zero >= 0) {
        bytes.truncate(zero);
    }
    return ::MD5(bytes);
}

QString StringHelper::encodeBase64(const QString& string)
{
    return QString::fromLatin1(withoutLoneSurrogates(string).toUtf8().toBase64());
}

std::optional<QString> StringHelper::decodeBase64(const QString& string)
{
    return strictUtf8(QByteArray::fromBase64(string.toUtf8()));
}

std::optional<QString> StringHelper::stringByDecodingURLFormat(const QString& string)
{
    QString spaced = string;
    spaced.replace(u'+', u' ');
    return strictUtf8(QByteArray::fromPercentEncoding(withoutLoneSurrogates(spaced).toUtf8()));
}

QString StringHelper::stringByEncodingURLFormat(const QString& string)
{
    return percentEncode(withoutLoneSurrogates(string).toUtf8(), isUnreserved);
}

QString StringHelper::encodeGB2312Str(const QString& string)
{
    const auto decoded = fromGb18030(gb18030BytesWithEscapes(string));
    const QByteArray bytes = decoded ? toGb18030(*decoded) : gb18030BytesWithEscapes(string);
    return percentEncode(bytes, [](char byte) { return isAsciiAlphanumeric(static_cast<unsigned char>(byte)); });
}

std::optional<QString> StringHelper::decodeGB2312Str(const QString& string)
{
    return fromGb18030(gb18030BytesWithEscapes(string));
}

bool StringHelper::versionCompare(const QString& localVersion, const QString& serverVersion)
{
    return platform::DeviceProfile::compareVersions(localVersion, serverVersion) >= 0;
}

bool StringHelper::compareString(const std::optional<QString>& first, const std::optional<QString>& second)
{
    if (!first || !second) {
        return !first && !second;
    }
    return *first == *second;
}

int StringHelper::compareUsingGB2312(const QString& first, const QString& second)
{
    return collate("zh@collation=gb2312han", first, second);
}

int StringHelper::compareUsingPinyin(const QString& first, const QString& second)
{
    return collate("zh@collation=pinyin", first, second);
}

QString StringHelper::sqliteEscape(const QString& string)
{
    QString escaped = string;
    return escaped.replace(u'\'', QStringLiteral("''"));
}

QString StringHelper::cutdownString(const QString& string, int count)
{
    if (count < 2 || static_cast<unsigned long long>(string.size()) <= static_cast<unsigned>(count)) {
        return string;
    }
    const qsizetype start = pairSafeStart(string, count / 2 - 1);
    const qsizetype length = std::max<qsizetype>(string.size() - count, 3);
    const qsizetype end = pairSafeEnd(string, std::min(string.size(), count / 2 - 1 + length));
    return string.left(start) + QStringLiteral("...") + string.mid(end);
}

bool StringHelper::stringContainsEmoji(const QString& string)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, string);
    qsizetype start = 0;
    while (start < string.size()) {
        qsizetype end = finder.toNextBoundary();
        if (end <= start) {
            end = string.size();
        }
        if (isEmojiSequence(QStringView(string).mid(start, end - start))) {
            return true;
        }
        start = end;
    }
    return false;
}

std::optional<QString> StringHelper::findFileNameFromUrl(const std::optional<QString>& url, const QString& ext)
{
    if (!url) {
        return std::nullopt;
    }
    const qsizetype found = url->indexOf(ext);
    if (found < 0) {
        return std::nullopt;
    }
    const QString front = url->left(found);
    qsizetype separator = -1;
    for (const QChar mark : QStringLiteral("?:*\\/|")) {
        separator = std::max(separator, front.lastIndexOf(mark));
    }
    if (separator < 0) {
        return std::nullopt;
    }
    return front.mid(separator + 1);
}

QString StringHelper::trimAndAddHttpPrefix(const QString& string)
{
    const QString trimmed = string.trimmed();
    if (trimmed.startsWith(QStringLiteral("http"), Qt::CaseInsensitive)) {
        return trimmed;
    }
    return QStringLiteral("http://") + trimmed;
}

int StringHelper::countOfPathLevel(const QString& path)
{
    return static_cast<int>(path.count(u'/'));
}

QString StringHelper::converPath2Readablilty(const QString& path)
{
    if (path == QStringLiteral("/apps/") || path == QStringLiteral("/apps")) {
        return localizedString(QStringLiteral("MyApplications"));
    }
    if (path == QStringLiteral("/")) {
        return localizedString(QStringLiteral("MyVaultik"));
    }
    QString trimmed = path;
    if (trimmed.endsWith(u'/')) {
        trimmed.chop(1);
    }
    return trimmed.mid(trimmed.lastIndexOf(u'/') + 1);
}

int StringHelper::lengthToInt(const QString& string)
{
    int count = 0;
    for (const QChar unit : string) {
        count += (unit.unicode() & 0xFF) != 0 ? 1 : 0;
        count += (unit.unicode() >> 8) != 0 ? 1 : 0;
    }
    return count;
}

QString StringHelper::UUIDString()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}
