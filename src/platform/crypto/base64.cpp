#include "platform/crypto/base64.h"

#include <array>
#include <cstdint>

namespace platform {

namespace {

constexpr char standardAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char urlSafeAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
constexpr std::uint8_t foreign = 0xFF;

using ReverseTable = std::array<std::uint8_t, 256>;

constexpr ReverseTable reverseOf(const char* alphabet)
{
    ReverseTable table{};
    for (auto& entry : table) {
        entry = foreign;
    }
    for (std::uint8_t value = 0; value < 64; ++value) {
        table[static_cast<unsigned char>(alphabet[value])] = value;
    }
    return table;
}

// Built at compile time, so no decoder can see a half-made table.
constexpr ReverseTable standardReverse = reverseOf(standardAlphabet);
constexpr ReverseTable urlSafeReverse = reverseOf(urlSafeAlphabet);

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

Error badText(const QString& why)
{
    return makeError(QString::fromLatin1(cryptoErrorDomain), static_cast<int>(CryptoError::BadInput),
                     QStringLiteral("not Base64: ") + why);
}

// Turns groups of sextets into bytes; a trailing group of 2 or 3 sextets gives 1 or 2 bytes.
class SextetSink {
public:
    explicit SextetSink(qsizetype capacity) { bytes_.reserve(capacity); }

    void add(std::uint8_t sextet)
    {
        group_ = (group_ << 6) | sextet;
        if (++count_ == 4) {
            bytes_.append(static_cast<char>(group_ >> 16));
            bytes_.append(static_cast<char>(group_ >> 8));
            bytes_.append(static_cast<char>(group_));
            group_ = 0;
            count_ = 0;
        }
    }

    int pending() const { return count_; }

    QByteArray finish()
    {
        if (count_ == 2) {
            bytes_.append(static_cast<char>(group_ >> 4));
        } else if (count_ == 3) {
            bytes_.append(static_cast<char>(group_ >> 10));
            bytes_.append(static_cast<char>(group_ >> 2));
        }
        return std::move(bytes_);
    }

private:
    QByteArray bytes_;
    std::uint32_t group_ = 0;
    int count_ = 0;
};

Result<QByteArray> decodeExact(QByteArrayView text, const ReverseTable& reverse, bool paddingRequired)
{
    qsizetype end = text.size();
    qsizetype padding = 0;
    while (end > 0 && text[end - 1] == '=' && padding < 2) {
        --end;
        ++padding;
    }
    if (paddingRequired && text.size() % 4 != 0) {
        return badText(QStringLiteral("length %1 is not a multiple of four").arg(text.size()));
    }
    if (padding > 0 && text.size() % 4 != 0) {
        return badText(QStringLiteral("padding does not close a group of four"));
    }
    SextetSink sink(end / 4 * 3 + 3);
    for (qsizetype n = 0; n < end; ++n) {
        const std::uint8_t value = reverse[static_cast<unsigned char>(text[n])];
        if (value == foreign) {
            return badText(QStringLiteral("character at %1 is outside the alphabet").arg(n));
        }
        sink.add(value);
    }
    if (sink.pending() == 1 || (padding > 0 && 4 - sink.pending() != padding)) {
        return badText(QStringLiteral("the last group is incomplete"));
    }
    return sink.finish();
}

Result<QByteArray> decodeSkipping(QByteArrayView text, const ReverseTable& reverse, bool skipAnyForeign)
{
    SextetSink sink((text.size() + 3) / 4 * 3);
    for (qsizetype n = 0; n < text.size(); ++n) {
        const char c = text[n];
        const std::uint8_t value = reverse[static_cast<unsigned char>(c)];
        if (value != foreign) {
            sink.add(value);
        } else if (!skipAnyForeign && c != '=' && !isSpace(c)) {
            return badText(QStringLiteral("character at %1 is outside the alphabet").arg(n));
        }
    }
    if (sink.pending() == 1 && !skipAnyForeign) {
        return badText(QStringLiteral("the last group has a single character"));
    }
    return sink.finish();
}

} // namespace

QByteArray base64Encode(QByteArrayView data, const Base64Format& format)
{
    const char* alphabet = format.alphabet == Base64Alphabet::UrlSafe ? urlSafeAlphabet : standardAlphabet;
    QByteArray out;
    out.reserve((data.size() + 2) / 3 * 4);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.data());
    const qsizetype whole = data.size() / 3 * 3;
    for (qsizetype n = 0; n < whole; n += 3) {
        const std::uint32_t group = (bytes[n] << 16) | (bytes[n + 1] << 8) | bytes[n + 2];
        out.append(alphabet[(group >> 18) & 63]);
        out.append(alphabet[(group >> 12) & 63]);
        out.append(alphabet[(group >> 6) & 63]);
        out.append(alphabet[group & 63]);
    }
    const qsizetype rest = data.size() - whole;
    if (rest > 0) {
        const std::uint32_t group = (bytes[whole] << 16) | (rest == 2 ? bytes[whole + 1] << 8 : 0);
        out.append(alphabet[(group >> 18) & 63]);
        out.append(alphabet[(group >> 12) & 63]);
        if (rest == 2) {
            out.append(alphabet[(group >> 6) & 63]);
        }
        if (format.padded) {
            out.append(rest == 2 ? "=" : "==");
        }
    }
    if (format.lineLength <= 0 || out.size() <= format.lineLength) {
        return out;
    }
    QByteArray lines;
    lines.reserve(out.size() + out.size() / format.lineLength * 2);
    for (qsizetype start = 0; start < out.size(); start += format.lineLength) {
        if (start > 0) {
            lines.append("\r\n");
        }
        lines.append(out.mid(start, format.lineLength));
    }
    return lines;
}

Result<QByteArray> base64Decode(QByteArrayView text, Base64Decoding decoding, Base64Alphabet alphabet)
{
    const ReverseTable& reverse = alphabet == Base64Alphabet::UrlSafe ? urlSafeReverse : standardReverse;
    switch (decoding) {
    case Base64Decoding::Strict:
        return decodeExact(text, reverse, true);
    case Base64Decoding::Unpadded:
        return decodeExact(text, reverse, false);
    case Base64Decoding::SkipSpaceAndPadding:
        return decodeSkipping(text, reverse, false);
    case Base64Decoding::SkipForeign:
        return decodeSkipping(text, reverse, true);
    }
    return badText(QStringLiteral("unknown decoding"));
}

} // namespace platform
