#pragma once
/// Random bytes from the operating system's secure source, for keys, nonces and identifiers.

#include <QByteArray>

#include <cstdint>

namespace platform {

QByteArray randomBytes(qsizetype count);
std::uint64_t randomUInt64();

} // namespace platform
