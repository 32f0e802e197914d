#include "core/util/crypte_tool.h"

#include "platform/crypto/base64.h"
#include "platform/crypto/cipher.h"
#include "platform/crypto/digest.h"

#include <utility>

namespace {

/// The first 8 bytes of the key data, filled up with zero bytes.
QByteArray desKey(const QByteArray& key)
{
    QByteArray fitted = key.left(platform::desKeySize);
    fitted.append(platform::desKeySize - fitted.size(), '\0');
    return fitted;
}

} // namespace

QString MD5(const QByteArray& data)
{
    return QString::fromLatin1(platform::md5(data).toHex());
}

QByteArray dataByHmacSHA1EncryptingWithKey(const QByteArray& data, const QByteArray& key)
{
    return platform::hmacSha1(key, data);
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
    for (const QChar unit : text) {
        if (unit.unicode() > 0x7F) {
            return std::nullopt;
        }
    }
    auto decoded = platform::base64Decode(text.toLatin1(), platform::Base64Decoding::SkipSpaceAndPadding);
    if (!decoded) {
        return std::nullopt;
    }
    return std::move(decoded).value();
}

QString CrypteTool::base64EncodedStringFrom(const QByteArray& data)
{
    return QString::fromLatin1(platform::base64Encode(data));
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

std::optional<QByteArray> CrypteTool::DESEncrypt(const QByteArray& plain, const QByteArray& key)
{
    auto cipher = platform::desEcbEncrypt(plain, desKey(key));
    if (!cipher) {
        return std::nullopt;
    }
    return std::move(cipher).value();
}

std::optional<QByteArray> CrypteTool::DESDecrypt(const QByteArray& cipher, const QByteArray& key)
{
    auto plain = platform::desEcbDecrypt(cipher, desKey(key));
    if (!plain) {
        return std::nullopt;
    }
    return std::move(plain).value();
}
