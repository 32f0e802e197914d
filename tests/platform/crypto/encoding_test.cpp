#include "platform/crypto/base64.h"
#include "platform/crypto/gzip.h"
#include "platform/crypto/random.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(Base64, Rfc4648VectorsRoundTrip)
{
    const std::pair<QByteArray, QByteArray> cases[] = {{"", ""},
                                                       {"f", "Zg=="},
                                                       {"fo", "Zm8="},
                                                       {"foo", "Zm9v"},
                                                       {"foob", "Zm9vYg=="},
                                                       {"fooba", "Zm9vYmE="},
                                                       {"foobar", "Zm9vYmFy"}};
    for (const auto& [plain, encoded] : cases) {
        EXPECT_EQ(base64Encode(plain), encoded);
        EXPECT_EQ(base64Decode(encoded).value(), plain) << encoded.constData();
    }
    const QByteArray all = [] {
        QByteArray bytes;
        for (int b = 0; b < 256; ++b) {
            bytes.append(static_cast<char>(b));
        }
        return bytes;
    }();
    EXPECT_EQ(base64Decode(base64Encode(all)).value(), all);
    EXPECT_EQ(base64Encode(all), all.toBase64());
}

TEST(Base64, AlphabetsPaddingAndLines)
{
    const QByteArray bytes = QByteArray::fromHex("fbff");
    EXPECT_EQ(base64Encode(bytes), "+/8=");
    EXPECT_EQ(base64Encode(bytes, {Base64Alphabet::UrlSafe, false}), "-_8");
    EXPECT_EQ(base64Decode("-_8", Base64Decoding::Unpadded, Base64Alphabet::UrlSafe).value(), bytes);

    const QByteArray long48(48, 'z'); // 64 characters exactly: one line, no break
    EXPECT_FALSE(base64Encode(long48, {.lineLength = 64}).contains('\n'));
    const QByteArray lines = base64Encode(QByteArray(49, 'z'), {.lineLength = 64});
    EXPECT_EQ(lines.indexOf("\r\n"), 64);
    EXPECT_FALSE(lines.endsWith("\r\n"));
    EXPECT_EQ(base64Decode(lines, Base64Decoding::SkipSpaceAndPadding).value(), QByteArray(49, 'z'));
}

TEST(Base64, EachDecodingAcceptsAndRejectsWhatItShould)
{
    struct Case {
        QByteArray text;
        Base64Decoding decoding;
        std::optional<QByteArray> expected;
    };
    using enum Base64Decoding;
    const Case cases[] = {
        {"Zm8", Strict, std::nullopt}, // padding required
        {"Zm8", Unpadded, "fo"},
        {"Zm8==", Unpadded, std::nullopt}, // padding that does not close the group
        {"Zg=", Unpadded, std::nullopt},
        {"Z===", Strict, std::nullopt}, // one character cannot stand for a byte
        {"====", Strict, std::nullopt},
        {"Zm9v\n", Strict, std::nullopt}, // no white space in the strict reading
        {"Zm9v*", Strict, std::nullopt},
        {"Zm=9v", Strict, std::nullopt}, // padding in the middle
        {"Zm 9v\r\nYg==  ", SkipSpaceAndPadding, "foob"},
        {"Z=m=8", SkipSpaceAndPadding, "fo"},
        {"Zm9v*", SkipSpaceAndPadding, std::nullopt},
        {"Zm9vY", SkipSpaceAndPadding, std::nullopt},
        {"Zm9v\xc3\xa9", SkipSpaceAndPadding, std::nullopt}, // not ASCII
        {"Zm9v*Yg", SkipForeign, "foob"},
        {"Zm9vY", SkipForeign, "foo"}, // the dangling character is dropped
        {"e30AAAAAAAAAAAAAAAAAAA==\n  ", SkipForeign, QByteArray("{}") + QByteArray(14, '\0')},
        {"", Strict, ""},
    };
    for (const auto& c : cases) {
        const auto decoded = base64Decode(c.text, c.decoding);
        if (c.expected) {
            ASSERT_TRUE(decoded.ok()) << c.text.constData() << " mode " << static_cast<int>(c.decoding);
            EXPECT_EQ(*decoded, *c.expected) << c.text.constData();
        } else {
            EXPECT_FALSE(decoded.ok()) << c.text.constData() << " mode " << static_cast<int>(c.decoding);
        }
    }
}

TEST(Gzip, RoundTripHeaderAndMembers)
{
    QByteArray text;
    for (int n = 0; n < 20000; ++n) {
        text += "line " + QByteArray::number(n) + "\n";
    }
    const QByteArray packed = gzipCompress(text);
    EXPECT_TRUE(packed.startsWith("\x1f\x8b\x08"));
    EXPECT_LT(packed.size(), text.size() / 4);
    EXPECT_EQ(gzipDecompress(packed).value(), text);
    EXPECT_EQ(gzipDecompress(gzipCompress("")).value(), QByteArray());
    // Concatenated members read as one stream.
    EXPECT_EQ(gzipDecompress(QByteArray(gzipCompress("ab") + gzipCompress("cd"))).value(), "abcd");
}

TEST(Gzip, DamagedTruncatedAndOversizedInputAreErrors)
{
    const QByteArray packed = gzipCompress(QByteArray(100000, 'a'));
    QByteArray damaged = packed;
    damaged[damaged.size() / 2] = static_cast<char>(damaged[damaged.size() / 2] ^ 0x55);
    EXPECT_FALSE(gzipDecompress(damaged).ok());
    EXPECT_EQ(gzipDecompress(packed.left(packed.size() - 4)).error().code, static_cast<int>(CryptoError::BadInput));
    EXPECT_FALSE(gzipDecompress(QByteArray(packed + "junk")).ok());
    EXPECT_FALSE(gzipDecompress("").ok());
    EXPECT_FALSE(gzipDecompress("plainly not gzip").ok());
    EXPECT_EQ(gzipDecompress(packed, 1000).error().code, static_cast<int>(CryptoError::TooLarge));
}

TEST(Random, BytesHaveTheLengthAskedAndDiffer)
{
    EXPECT_EQ(randomBytes(0).size(), 0);
    const QByteArray a = randomBytes(32);
    EXPECT_EQ(a.size(), 32);
    EXPECT_NE(a, randomBytes(32));
    EXPECT_NE(randomUInt64(), randomUInt64());
}
