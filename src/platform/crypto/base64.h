#pragma once
/// Base64 (RFC 4648) in the standard and URL-safe alphabets, with the strict and forgiving readings that peers need.

#include "platform/crypto/crypto_error.h"
#include "platform/runtime/result.h"

#include <QByteArray>
#include <QByteArrayView>

namespace platform {

enum class Base64Alphabet : int { Standard = 0, UrlSafe = 1 };

enum class Base64Decoding : int {
    Strict = 0,              // alphabet only, padded with "=" to a multiple of four characters
    Unpadded = 1,            // as Strict, but the closing "=" may be left out
    SkipSpaceAndPadding = 2, // white space and "=" are skipped wherever they stand; anything else foreign is an error
    SkipForeign = 3,         // every character outside the alphabet is skipped; a dangling last character is dropped
};

struct Base64Format {
    Base64Alphabet alphabet = Base64Alphabet::Standard;
    bool padded = true;
    int lineLength = 0; // above zero: lines of this many characters joined by CR LF, none after the last
};

QByteArray base64Encode(QByteArrayView data, const Base64Format& format = {});

/// In every mode but SkipForeign a final group of one character is an error: it cannot stand for a byte.
Result<QByteArray> base64Decode(QByteArrayView text, Base64Decoding decoding = Base64Decoding::Strict,
                                Base64Alphabet alphabet = Base64Alphabet::Standard);

} // namespace platform
