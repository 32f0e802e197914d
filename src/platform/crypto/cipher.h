#pragma once
/// Block ciphers over whole messages: single DES in ECB mode and AES in CBC mode, with or without PKCS#7 padding.

#include "platform/crypto/crypto_error.h"
#include "platform/runtime/result.h"

#include <QByteArray>
#include <QByteArrayView>

namespace platform {

enum class Padding : int { None = 0, Pkcs7 = 1 };

inline constexpr qsizetype desKeySize = 8;
inline constexpr qsizetype aesBlockSize = 16;

/// DES (not triple DES) in ECB mode; the key is exactly 8 bytes.
Result<QByteArray> desEcbEncrypt(QByteArrayView plain, QByteArrayView key, Padding padding = Padding::Pkcs7);
Result<QByteArray> desEcbDecrypt(QByteArrayView cipher, QByteArrayView key, Padding padding = Padding::Pkcs7);

/// AES in CBC mode; a 16, 24 or 32-byte key picks AES-128, -192 or -256; the IV is 16 bytes.
Result<QByteArray> aesCbcEncrypt(QByteArrayView plain, QByteArrayView key, QByteArrayView iv,
                                 Padding padding = Padding::Pkcs7);
Result<QByteArray> aesCbcDecrypt(QByteArrayView cipher, QByteArrayView key, QByteArrayView iv,
                                 Padding padding = Padding::Pkcs7);

} // namespace platform
