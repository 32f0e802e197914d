#include "core/util/crypte_tool.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>

#include <utility>

namespace {

bool isBase64Letter(char16_t unit)
{
    return (unit >= 'A' && unit <= 'Z') || (unit >= 'a' && unit <= 'z') || (unit >= '0' && unit <= '9') ||
           unit == '+' || unit == '/';
}

bool isBase64Skipped(char16_t unit)
{
    return unit == '=' || unit == ' ' || unit == '\t' || unit == '\n' || unit == '\r' || unit == '\v' || unit == '\f';
}

} // namespace

QString MD5(const QByteArray& data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex());
}

QByteArray dataByHmacSHA1EncryptingWithKey(const QByteArray& data, const QByteArray& key)
{
    return QMessageAuthenticationCode::hash(data, key, QCryptographicHash::Sha1);
}

void rc4Setup(Rc4State& state, const std::uint8_t* key, std::size_t keyLength)
{
    for (int k = 0; k < 256; ++k) {
        state[k] = static_cast<std::uint8_t>(k);
    }
    state[256] = 0;
    state[257] = 0;
    if (keyLength == 0) {
        return;
    }
    std::uint8_t j = 0;
    std::size_t position = 0;
    for (int k = 0; k < 256; ++k) {
        j = static_cast<std::uint8_t>(j + state[k] + key[position]);
        std::swap(state[k], state[j]);
        position = position + 1 == keyLength ? 0 : position + 1;
    }
}

void rc4Crypt(Rc4State& state, const std::uint8_t* input, std::uint8_t* output, std::size_t length)
{
    std::uint8_t i = state[256];
    std::uint8_t j = state[257];
    for (std::size_t n = 0; n < length; ++n) {
        i = static_cast<std::uint8_t>(i + 1);
        j = static_cast<std::uint8_t>(j + state[i]);
        std::swap(state[i], state[j]);
        output[n] = input[n] ^ state[static_cast<std::uint8_t>(state[i] + state[j])];
    }
    state[256] = i;
    state[257] = j;
}

std::optional<QByteArray> CrypteTool::dataWithBase64EncodedString(const QString& text)
{
    QByteArray significant;
    significant.reserve(text.size());
    for (const QChar unit : text) {
        if (unit.unicode() > 0x7F) {
            return std::nullopt;
        }
        if (isBase64Skipped(unit.unicode())) {
            continue;
        }
        if (!isBase64Letter(unit.unicode())) {
            return std::nullopt;
        }
        significant.append(static_cast<char>(unit.unicode()));
    }
    if (significant.size() % 4 == 1) {
        return std::nullopt;
    }
    return QByteArray::fromBase64(significant);
}

QString CrypteTool::base64EncodedStringFrom(const QByteArray& data)
{
    return QString::fromLatin1(data.toBase64());
}

std::optional<QByteArray> CrypteTool::RC4Encrypt(const QByteArray& data, const QString& key)
{
    const QByteArray keyBytes = key.toUtf8();
    if (keyBytes.isEmpty()) {
        return std::nullopt;
    }
    Rc4State state{};
    rc4Setup(state, reinterpret_cast<const std::uint8_t*>(keyBytes.constData()), keyBytes.size());
    QByteArray output(data.size(), '\0');
    rc4Crypt(state, reinterpret_cast<const std::uint8_t*>(data.constData()),
             reinterpret_cast<std::uint8_t*>(output.data()), data.size());
    return output;
}
