#include "platform/crypto/random.h"

#include <openssl/rand.h>

#include <cstdlib>
#include <cstring>

namespace platform {

QByteArray randomBytes(qsizetype count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    // Without a working secure source no key may be made at all: stopping beats handing out guessable bytes.
    if (count > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(count)) != 1) {
        std::abort();
    }
    return bytes;
}

std::uint64_t randomUInt64()
{
    const QByteArray bytes = randomBytes(sizeof(std::uint64_t));
    std::uint64_t value = 0;
    std::memcpy(&value, bytes.constData(), sizeof value);
    return value;
}

} // namespace platform
