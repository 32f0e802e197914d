#include "platform/crypto/rc4.h"

#include <utility>

namespace platform {

Rc4::Rc4(QByteArrayView key)
{
    for (std::size_t k = 0; k < s_.size(); ++k) {
        s_[k] = static_cast<std::uint8_t>(k);
    }
    const auto* keyBytes = reinterpret_cast<const std::uint8_t*>(key.data());
    const std::size_t keyLength = static_cast<std::size_t>(key.size());
    std::uint8_t j = 0;
    std::size_t position = 0;
    for (std::size_t k = 0; k < s_.size(); ++k) {
        const std::uint8_t keyByte = keyLength == 0 ? 0 : keyBytes[position];
        j = static_cast<std::uint8_t>(j + s_[k] + keyByte);
        std::swap(s_[k], s_[j]);
        if (keyLength != 0 && ++position == keyLength) {
            position = 0;
        }
    }
}

void Rc4::apply(const std::uint8_t* input, std::uint8_t* output, std::size_t length)
{
    std::uint8_t i = i_;
    std::uint8_t j = j_;
    for (std::size_t n = 0; n < length; ++n) {
        i = static_cast<std::uint8_t>(i + 1);
        j = static_cast<std::uint8_t>(j + s_[i]);
        std::swap(s_[i], s_[j]);
        output[n] = input[n] ^ s_[static_cast<std::uint8_t>(s_[i] + s_[j])];
    }
    i_ = i;
    j_ = j;
}

QByteArray Rc4::apply(QByteArrayView data)
{
    QByteArray output(data.size(), Qt::Uninitialized);
    apply(reinterpret_cast<const std::uint8_t*>(data.data()), reinterpret_cast<std::uint8_t*>(output.data()),
          static_cast<std::size_t>(data.size()));
    return output;
}

QByteArray Rc4::crypt(QByteArrayView data, QByteArrayView key)
{
    return Rc4(key).apply(data);
}

} // namespace platform
