#pragma once
/// gzip streams (RFC 1952) in memory, over zlib.

#include "platform/crypto/crypto_error.h"
#include "platform/runtime/result.h"

#include <QByteArray>
#include <QByteArrayView>

namespace platform {

inline constexpr int gzipDefaultLevel = -1;                        // zlib's own default, level 6
inline constexpr qsizetype gzipDefaultLimit = 512LL * 1024 * 1024; // guards against a small bomb filling memory

/// Deflate with the gzip wrapper: window 15, memory level 8, default strategy.
QByteArray gzipCompress(QByteArrayView data, int level = gzipDefaultLevel);

/// Reads a gzip stream, or several members one after another; a zlib stream is accepted too.
/// Damaged or truncated input, trailing bytes that are no member, and output beyond `limit` are errors.
Result<QByteArray> gzipDecompress(QByteArrayView data, qsizetype limit = gzipDefaultLimit);

} // namespace platform
