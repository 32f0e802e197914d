#pragma once
/// The RC4 stream cipher: one keystream per key, continued across calls; the same call enciphers and deciphers.

#include <QByteArray>
#include <QByteArrayView>

#include <array>
#include <cstddef>
#include <cstdint>

namespace platform {

class Rc4 {
public:
    /// Runs the key schedule; an empty key is treated as the single byte 0.
    explicit Rc4(QByteArrayView key);

    /// Writes input XOR the next `length` keystream bytes to output; input and output may be the same buffer.
    void apply(const std::uint8_t* input, std::uint8_t* output, std::size_t length);
    QByteArray apply(QByteArrayView data);

    /// A whole message under a fresh keystream of `key`.
    static QByteArray crypt(QByteArrayView data, QByteArrayView key);

private:
    std::array<std::uint8_t, 256> s_{};
    std::uint8_t i_ = 0;
    std::uint8_t j_ = 0;
};

} // namespace platform
