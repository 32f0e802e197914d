#include "platform/crypto/gzip.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace platform {

namespace {

constexpr int gzipWindow = 15 + 16;       // 15-bit window, gzip wrapper
constexpr int autoDetectWindow = 15 + 32; // gzip or zlib wrapper, told apart by the header
constexpr int memoryLevel = 8;
constexpr qsizetype chunk = 64 * 1024;
constexpr uInt largestStep = 1U << 30; // zlib counts in uInt

Error inflateError(CryptoError code, const QString& message)
{
    return makeError(QString::fromLatin1(cryptoErrorDomain), static_cast<int>(code), message);
}

} // namespace

QByteArray gzipCompress(QByteArrayView data, int level)
{
    z_stream stream{};
    if (deflateInit2(&stream, level, Z_DEFLATED, gzipWindow, memoryLevel, Z_DEFAULT_STRATEGY) != Z_OK) {
        std::abort(); // only a bad level or no memory; both are programming or system faults
    }
    QByteArray out;
    out.resize(static_cast<qsizetype>(deflateBound(&stream, static_cast<uLong>(data.size()))));
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    qsizetype consumed = 0;
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        const qsizetype step = std::min<qsizetype>(data.size() - consumed, largestStep);
        stream.avail_in = static_cast<uInt>(step);
        consumed += step;
        if (out.size() - static_cast<qsizetype>(stream.total_out) < chunk) {
            out.resize(out.size() + chunk);
        }
        stream.next_out = reinterpret_cast<Bytef*>(out.data()) + stream.total_out;
        stream.avail_out = static_cast<uInt>(std::min<qsizetype>(out.size() - stream.total_out, largestStep));
        status = deflate(&stream, consumed == data.size() ? Z_FINISH : Z_NO_FLUSH);
        if (status == Z_STREAM_ERROR) {
            std::abort();
        }
        consumed -= stream.avail_in;
    }
    out.truncate(static_cast<qsizetype>(stream.total_out));
    deflateEnd(&stream);
    return out;
}

Result<QByteArray> gzipDecompress(QByteArrayView data, qsizetype limit)
{
    z_stream stream{};
    if (inflateInit2(&stream, autoDetectWindow) != Z_OK) {
        return inflateError(CryptoError::CipherFailed, QStringLiteral("the decompressor could not start"));
    }
    const auto* input = reinterpret_cast<const Bytef*>(data.data());
    QByteArray out;
    qsizetype consumed = 0;
    qsizetype produced = 0;
    std::optional<Error> failure;
    bool ended = false;
    while (!failure && !ended) {
        if (out.size() - produced < chunk) {
            out.resize(std::max<qsizetype>(out.size() * 2, chunk));
        }
        const qsizetype step = std::min<qsizetype>(data.size() - consumed, largestStep);
        stream.next_in = const_cast<Bytef*>(input + consumed);
        stream.avail_in = static_cast<uInt>(step);
        stream.next_out = reinterpret_cast<Bytef*>(out.data()) + produced;
        stream.avail_out = static_cast<uInt>(std::min<qsizetype>(out.size() - produced, largestStep));
        const uInt room = stream.avail_out;
        const int status = inflate(&stream, Z_NO_FLUSH);
        consumed += step - static_cast<qsizetype>(stream.avail_in);
        produced += room - stream.avail_out;
        const bool outputFull = stream.avail_out == 0;
        if (produced > limit) {
            failure = inflateError(CryptoError::TooLarge,
                                   QStringLiteral("the data unpacks to more than %1 bytes").arg(limit));
        } else if (status == Z_STREAM_END) {
            ended = consumed == data.size();
            if (!ended) {
                inflateReset(&stream); // another gzip member follows
            }
        } else if ((status == Z_OK || status == Z_BUF_ERROR) && (outputFull || consumed < data.size())) {
            continue;
        } else if (status == Z_OK || status == Z_BUF_ERROR) {
            failure = inflateError(CryptoError::BadInput, QStringLiteral("the compressed data ends early"));
        } else {
            failure = inflateError(CryptoError::BadInput, QStringLiteral("the compressed data is damaged"));
        }
    }
    inflateEnd(&stream);
    if (failure) {
        return *failure;
    }
    out.truncate(produced);
    return out;
}

} // namespace platform
