#include "platform/net/http_reply.h"

#include <QRegularExpression>

#include <unicode/ucnv.h>

#include <algorithm>
#include <memory>

namespace platform {

namespace {

/// Decodes with ICU, whose converters know the charsets that servers declare; nullopt when it knows none.
std::optional<QString> decode(const QByteArray& bytes, const QString& charset)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UConverter, decltype(&ucnv_close)> converter(ucnv_open(charset.toLatin1().constData(), &status),
                                                                 ucnv_close);
    if (U_FAILURE(status) || !converter) {
        return std::nullopt;
    }
    QString text(bytes.size() * 2 + 1, Qt::Uninitialized);
    status = U_ZERO_ERROR;
    const int32_t length =
        ucnv_toUChars(converter.get(), reinterpret_cast<UChar*>(text.data()), static_cast<int32_t>(text.size()),
                      bytes.constData(), static_cast<int32_t>(bytes.size()), &status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    text.truncate(length);
    return text;
}

} // namespace

QString HttpReply::charset() const
{
    static const QRegularExpression pattern(QStringLiteral(R"(;\s*charset\s*=\s*"?([^";\s]+))"),
                                            QRegularExpression::CaseInsensitiveOption);
    const auto match = pattern.match(headers.value(QStringLiteral("Content-Type")).value_or(QString()));
    return match.hasMatch() ? match.captured(1).toLower() : QString();
}

QString HttpReply::text() const
{
    const QString declared = charset();
    if (!declared.isEmpty()) {
        if (auto decoded = decode(body, declared)) {
            return *decoded;
        }
    }
    return QString::fromLatin1(body);
}

bool HttpReply::bodyIsUtf8Text() const
{
    const QString declared = charset();
    if (declared.isEmpty()) {
        return std::all_of(body.cbegin(), body.cend(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    }
    // A leading byte-order mark would be read as text by one reading and dropped by another.
    const bool utf8 = declared == QLatin1String("utf-8") || declared == QLatin1String("utf8");
    return utf8 && !body.startsWith("\xEF\xBB\xBF") && QByteArrayView(body).isValidUtf8();
}

} // namespace platform
