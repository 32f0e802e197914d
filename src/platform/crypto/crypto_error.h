#pragma once
/// The error domain and codes shared by the digests, ciphers and encodings.

namespace platform {

inline constexpr const char* cryptoErrorDomain = "platform.crypto";

enum class CryptoError : int {
    BadKey = 1,       // a key or IV of the wrong length
    BadLength = 2,    // unpadded input that is not a whole number of blocks
    CipherFailed = 3, // the cipher refused the input, e.g. damaged padding
    Unavailable = 4,  // the algorithm is not offered by the crypto library here
    BadInput = 5,     // text or data that is not in the expected encoding
    TooLarge = 6,     // decompressed output beyond the caller's limit
};

} // namespace platform
