#pragma once
/// Message digests and keyed digests of bytes: MD5, SHA-1 and SHA-256, one-shot or fed piece by piece.

#include <QByteArray>
#include <QByteArrayView>

#include <memory>

namespace platform {

enum class DigestAlgorithm : int { Md5 = 0, Sha1 = 1, Sha256 = 2 };

/// The raw digest bytes (16, 20 or 32); hex them with QByteArray::toHex.
QByteArray digest(DigestAlgorithm algorithm, QByteArrayView data);
QByteArray md5(QByteArrayView data);
QByteArray sha1(QByteArrayView data);
QByteArray sha256(QByteArrayView data);

/// HMAC (RFC 2104) of data under key; any key length, the empty key included.
QByteArray hmac(DigestAlgorithm algorithm, QByteArrayView key, QByteArrayView data);
QByteArray hmacSha1(QByteArrayView key, QByteArrayView data);

/// A digest taken over data that arrives in pieces, such as a file read block by block.
class Hasher {
public:
    explicit Hasher(DigestAlgorithm algorithm);
    ~Hasher();
    Hasher(Hasher&&) noexcept;
    Hasher& operator=(Hasher&&) noexcept;

    void add(QByteArrayView data);
    /// The digest of everything added; the hasher then starts again from nothing.
    QByteArray result();

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace platform
