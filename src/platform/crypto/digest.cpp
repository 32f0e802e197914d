#include "platform/crypto/digest.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstdlib>

namespace platform {

namespace {

const EVP_MD* messageDigest(DigestAlgorithm algorithm)
{
    switch (algorithm) {
    case DigestAlgorithm::Md5:
        return EVP_md5();
    case DigestAlgorithm::Sha1:
        return EVP_sha1();
    case DigestAlgorithm::Sha256:
        return EVP_sha256();
    }
    std::abort();
}

// A digest in memory cannot fail short of the library being broken; carrying on would give wrong keys.
void require(int status)
{
    if (status != 1) {
        std::abort();
    }
}

} // namespace

QByteArray digest(DigestAlgorithm algorithm, QByteArrayView data)
{
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    require(EVP_Digest(data.data(), static_cast<size_t>(data.size()), out, &length, messageDigest(algorithm), nullptr));
    return QByteArray(reinterpret_cast<const char*>(out), static_cast<qsizetype>(length));
}

QByteArray md5(QByteArrayView data)
{
    return digest(DigestAlgorithm::Md5, data);
}

QByteArray sha1(QByteArrayView data)
{
    return digest(DigestAlgorithm::Sha1, data);
}

QByteArray sha256(QByteArrayView data)
{
    return digest(DigestAlgorithm::Sha256, data);
}

QByteArray hmac(DigestAlgorithm algorithm, QByteArrayView key, QByteArrayView data)
{
    static const unsigned char emptyKey = 0; // HMAC() takes a null key as "reuse the last one"
    const void* keyBytes = key.isEmpty() ? static_cast<const void*>(&emptyKey) : key.data();
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!HMAC(messageDigest(algorithm), keyBytes, static_cast<int>(key.size()),
              reinterpret_cast<const unsigned char*>(data.data()), static_cast<size_t>(data.size()), out, &length)) {
        std::abort();
    }
    return QByteArray(reinterpret_cast<const char*>(out), static_cast<qsizetype>(length));
}

QByteArray hmacSha1(QByteArrayView key, QByteArrayView data)
{
    return hmac(DigestAlgorithm::Sha1, key, data);
}

struct Hasher::State {
    const EVP_MD* md = nullptr;
    EVP_MD_CTX* context = nullptr;

    ~State() { EVP_MD_CTX_free(context); }
};

Hasher::Hasher(DigestAlgorithm algorithm) : state_(std::make_unique<State>())
{
    state_->md = messageDigest(algorithm);
    state_->context = EVP_MD_CTX_new();
    if (!state_->context) {
        std::abort();
    }
    require(EVP_DigestInit_ex(state_->context, state_->md, nullptr));
}

Hasher::~Hasher() = default;
Hasher::Hasher(Hasher&&) noexcept = default;
Hasher& Hasher::operator=(Hasher&&) noexcept = default;

void Hasher::add(QByteArrayView data)
{
    require(EVP_DigestUpdate(state_->context, data.data(), static_cast<size_t>(data.size())));
}

QByteArray Hasher::result()
{
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    require(EVP_DigestFinal_ex(state_->context, out, &length));
    require(EVP_DigestInit_ex(state_->context, state_->md, nullptr));
    return QByteArray(reinterpret_cast<const char*>(out), static_cast<qsizetype>(length));
}

} // namespace platform
