#include "platform/crypto/cipher.h"

#include <openssl/evp.h>
#include <openssl/provider.h>

#include <memory>

namespace platform {

namespace {

enum class Direction : int { Decrypt = 0, Encrypt = 1 };

Error cryptoError(CryptoError code, const QString& message)
{
    return makeError(QString::fromLatin1(cryptoErrorDomain), static_cast<int>(code), message);
}

// DES lives in the legacy provider. It is loaded into a library context of our own, once, so that the
// process-wide context that TLS uses keeps its default set of algorithms untouched.
const EVP_CIPHER* desEcb()
{
    static const EVP_CIPHER* cipher = [] {
        OSSL_LIB_CTX* context = OSSL_LIB_CTX_new();
        if (!context || !OSSL_PROVIDER_load(context, "legacy") || !OSSL_PROVIDER_load(context, "default")) {
            return static_cast<EVP_CIPHER*>(nullptr);
        }
        return EVP_CIPHER_fetch(context, "DES-ECB", nullptr);
    }();
    return cipher;
}

const EVP_CIPHER* aesCbc(qsizetype keySize)
{
    switch (keySize) {
    case 16:
        return EVP_aes_128_cbc();
    case 24:
        return EVP_aes_192_cbc();
    case 32:
        return EVP_aes_256_cbc();
    default:
        return nullptr;
    }
}

struct ContextFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};

Result<QByteArray> run(const EVP_CIPHER* cipher, Direction direction, QByteArrayView input, QByteArrayView key,
                       QByteArrayView iv, Padding padding)
{
    const int blockSize = EVP_CIPHER_get_block_size(cipher);
    if (padding == Padding::None && input.size() % blockSize != 0) {
        return cryptoError(
            CryptoError::BadLength,
            QStringLiteral("unpadded input of %1 bytes is not a whole number of blocks").arg(input.size()));
    }
    if (direction == Direction::Decrypt && input.size() % blockSize != 0) {
        return cryptoError(CryptoError::BadLength,
                           QStringLiteral("cipher text of %1 bytes is not a whole number of blocks").arg(input.size()));
    }
    std::unique_ptr<EVP_CIPHER_CTX, ContextFree> context(EVP_CIPHER_CTX_new());
    const auto* keyBytes = reinterpret_cast<const unsigned char*>(key.data());
    const auto* ivBytes = iv.isEmpty() ? nullptr : reinterpret_cast<const unsigned char*>(iv.data());
    if (!context ||
        EVP_CipherInit_ex(context.get(), cipher, nullptr, keyBytes, ivBytes, static_cast<int>(direction)) != 1 ||
        EVP_CIPHER_CTX_set_padding(context.get(), padding == Padding::Pkcs7 ? 1 : 0) != 1) {
        return cryptoError(CryptoError::CipherFailed, QStringLiteral("the cipher could not be set up"));
    }
    QByteArray output(input.size() + blockSize, Qt::Uninitialized);
    auto* out = reinterpret_cast<unsigned char*>(output.data());
    int written = 0;
    int last = 0;
    if (EVP_CipherUpdate(context.get(), out, &written, reinterpret_cast<const unsigned char*>(input.data()),
                         static_cast<int>(input.size())) != 1 ||
        EVP_CipherFinal_ex(context.get(), out + written, &last) != 1) {
        return cryptoError(CryptoError::CipherFailed, direction == Direction::Decrypt
                                                          ? QStringLiteral("wrong key or damaged cipher text")
                                                          : QStringLiteral("the cipher refused the input"));
    }
    output.truncate(written + last);
    return output;
}

Result<QByteArray> des(Direction direction, QByteArrayView input, QByteArrayView key, Padding padding)
{
    if (key.size() != desKeySize) {
        return cryptoError(CryptoError::BadKey, QStringLiteral("a DES key has 8 bytes, not %1").arg(key.size()));
    }
    const EVP_CIPHER* cipher = desEcb();
    if (!cipher) {
        return cryptoError(CryptoError::Unavailable, QStringLiteral("DES is not available (no legacy provider)"));
    }
    return run(cipher, direction, input, key, {}, padding);
}

Result<QByteArray> aes(Direction direction, QByteArrayView input, QByteArrayView key, QByteArrayView iv,
                       Padding padding)
{
    const EVP_CIPHER* cipher = aesCbc(key.size());
    if (!cipher) {
        return cryptoError(CryptoError::BadKey,
                           QStringLiteral("an AES key has 16, 24 or 32 bytes, not %1").arg(key.size()));
    }
    if (iv.size() != aesBlockSize) {
        return cryptoError(CryptoError::BadKey, QStringLiteral("an AES IV has 16 bytes, not %1").arg(iv.size()));
    }
    return run(cipher, direction, input, key, iv, padding);
}

} // namespace

Result<QByteArray> desEcbEncrypt(QByteArrayView plain, QByteArrayView key, Padding padding)
{
    return des(Direction::Encrypt, plain, key, padding);
}

Result<QByteArray> desEcbDecrypt(QByteArrayView cipher, QByteArrayView key, Padding padding)
{
    return des(Direction::Decrypt, cipher, key, padding);
}

Result<QByteArray> aesCbcEncrypt(QByteArrayView plain, QByteArrayView key, QByteArrayView iv, Padding padding)
{
    return aes(Direction::Encrypt, plain, key, iv, padding);
}

Result<QByteArray> aesCbcDecrypt(QByteArrayView cipher, QByteArrayView key, QByteArrayView iv, Padding padding)
{
    return aes(Direction::Decrypt, cipher, key, iv, padding);
}

} // namespace platform
