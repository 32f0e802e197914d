#include "kits/feedback/fenn_data.h"

#include "platform/crypto/base64.h"
#include "platform/crypto/cipher.h"

namespace feedback {

namespace {

constexpr qsizetype KeyLength = 16;

/// The text's UTF-8 bytes cut or zero-padded to 16.
QByteArray keyBytes(const QString& text)
{
    QByteArray bytes = text.toUtf8().left(KeyLength);
    bytes.append(KeyLength - bytes.size(), '\0');
    return bytes;
}

} // namespace

std::optional<QByteArray> aes128Encrypt(const QByteArray& plain, const QString& key, const QString& iv)
{
    QByteArray padded = plain;
    if (const qsizetype rest = padded.size() % platform::aesBlockSize; rest != 0) {
        padded.append(platform::aesBlockSize - rest, '\0');
    }
    if (padded.isEmpty()) {
        return QByteArray();
    }
    auto cipher = platform::aesCbcEncrypt(padded, keyBytes(key), keyBytes(iv), platform::Padding::None);
    if (!cipher) {
        return std::nullopt;
    }
    return cipher.value();
}

std::optional<QByteArray> aes128Decrypt(const QByteArray& cipher, const QString& key, const QString& iv)
{
    if (cipher.size() % platform::aesBlockSize != 0) {
        return std::nullopt;
    }
    if (cipher.isEmpty()) {
        return QByteArray();
    }
    auto plain = platform::aesCbcDecrypt(cipher, keyBytes(key), keyBytes(iv), platform::Padding::None);
    if (!plain) {
        return std::nullopt;
    }
    QByteArray bytes = plain.value();
    qsizetype end = bytes.size();
    while (end > 0 && bytes.at(end - 1) == '\0') {
        --end;
    }
    if (end > 0) {
        bytes.truncate(end);
    }
    return bytes;
}

QString fennBase64EncodedString(const QByteArray& data)
{
    return QString::fromLatin1(platform::base64Encode(data));
}

QString base64EncodedStringWithSeparateLines(const QByteArray& data, bool separateLines)
{
    platform::Base64Format format;
    format.lineLength = separateLines ? 64 : 0;
    return QString::fromLatin1(platform::base64Encode(data, format));
}

QByteArray dataFromBase64String(const QString& text)
{
    return platform::base64Decode(text.toLatin1(), platform::Base64Decoding::SkipForeign).valueOr(QByteArray());
}

} // namespace feedback
