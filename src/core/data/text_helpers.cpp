#include "core/data/text_helpers.h"

#include "platform/crypto/digest.h"

#include <QStringList>

#include <unicode/coll.h>
#include <unicode/locid.h>

#include <memory>

QString md5Hex(const QString& text)
{
    if (text.isEmpty()) {
        return {};
    }
    return QString::fromLatin1(platform::md5(text.toUtf8()).toHex());
}

int compareUsingPinyin(const QString& first, const QString& second)
{
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::Collator> collator(
        icu::Collator::createInstance(icu::Locale("zh@collation=pinyin"), status));
    if (U_FAILURE(status) || !collator) {
        return first.compare(second) < 0 ? -1 : (first == second ? 0 : 1);
    }
    const auto result =
        collator->compare(reinterpret_cast<const UChar*>(first.utf16()), static_cast<int32_t>(first.size()),
                          reinterpret_cast<const UChar*>(second.utf16()), static_cast<int32_t>(second.size()), status);
    if (result == UCOL_LESS) {
        return -1;
    }
    return result == UCOL_GREATER ? 1 : 0;
}

std::optional<QString> decodeURLFormat(const QString& text)
{
    QByteArray source = text.toUtf8();
    source.replace('+', ' ');
    QByteArray bytes;
    bytes.reserve(source.size());
    for (qsizetype index = 0; index < source.size(); ++index) {
        const char character = source[index];
        if (character == '%' && index + 2 < source.size()) {
            bool ok = false;
            const int value = source.mid(index + 1, 2).toInt(&ok, 16);
            if (ok) {
                bytes.append(static_cast<char>(value));
                index += 2;
                continue;
            }
        }
        bytes.append(character);
    }
    const QString decoded = QString::fromUtf8(bytes);
    if (decoded.toUtf8() != bytes) {
        return std::nullopt; // the escapes did not spell UTF-8
    }
    return decoded;
}

QMap<QString, QString> urlParameters(const QString& address)
{
    QMap<QString, QString> parameters;
    const qsizetype mark = address.indexOf(QLatin1Char('?'));
    if (mark < 0) {
        return parameters;
    }
    QString query = address.mid(mark + 1);
    const qsizetype fragment = query.indexOf(QLatin1Char('#'));
    if (fragment >= 0) {
        query.truncate(fragment);
    }
    for (const QString& piece : query.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        const QStringList parts = piece.split(QLatin1Char('='));
        if (parts.size() == 2) {
            parameters.insert(parts[0], parts[1]);
        }
    }
    return parameters;
}
