#pragma once
/// Digests and ciphers of raw data: hex MD5, HMAC-SHA1, DES, a lenient Base64 and the RC4 stream cipher.

#include <QByteArray>
#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

/// 32 lower-case hex digits of the MD5 of all the bytes; empty data gives the digest of no bytes.
QString MD5(const QByteArray& data);
/// The 20-byte HMAC-SHA1 of `data` under `key`.
QByteArray dataByHmacSHA1EncryptingWithKey(const QByteArray& data, const QByteArray& key);

/// RC4 state for one message: the permutation, then the indices i and j.
using Rc4State = std::array<std::uint8_t, 258>;

void rc4Setup(Rc4State& state, const std::uint8_t* key, std::size_t keyLength);
/// XORs `length` bytes of input with the keystream; successive calls continue one keystream.
void rc4Crypt(Rc4State& state, const std::uint8_t* input, std::uint8_t* output, std::size_t length);

class CrypteTool {
public:
    /// Single DES, ECB, PKCS#7; the key is its first 8 bytes, padded with zeros. None on any failure.
    static std::optional<QByteArray> DESEncrypt(const QByteArray& plain, const QByteArray& key);
    static std::optional<QByteArray> DESDecrypt(const QByteArray& cipher, const QByteArray& key);

    /// Skips white space and "=" wherever they stand; none for another foreign character, a final group
    /// of one character or text that is not ASCII.
    static std::optional<QByteArray> dataWithBase64EncodedString(const QString& text);
    static QString base64EncodedStringFrom(const QByteArray& data);

    /// The data XORed with the RC4 keystream of the key's bytes; the same call decrypts. None for an
    /// empty key, which has no keystream.
    static std::optional<QByteArray> RC4Encrypt(const QByteArray& data, const QString& key);
};
