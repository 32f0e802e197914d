#include "platform/crypto/cipher.h"
#include "platform/crypto/rc4.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

QByteArray unhex(const char* text)
{
    return QByteArray::fromHex(text);
}

} // namespace

TEST(Des, PublishedVectorsAndPadding)
{
    // FIPS 81, ECB example.
    const QByteArray key = unhex("0123456789abcdef");
    const QByteArray plain = "Now is the time for all ";
    const QByteArray cipher = unhex("3fa40e8a984d48156a271787ab8883f9893d51ec4b563b53");
    EXPECT_EQ(desEcbEncrypt(plain, key, Padding::None).value(), cipher);
    EXPECT_EQ(desEcbDecrypt(cipher, key, Padding::None).value(), plain);

    // PKCS#7 adds a whole block to a whole-block input and rounds anything else up.
    const auto padded = desEcbEncrypt(plain, key);
    ASSERT_TRUE(padded.ok());
    EXPECT_EQ(padded->size(), 32);
    EXPECT_EQ(padded->left(24), cipher);
    EXPECT_EQ(desEcbEncrypt("12345", key)->size(), 8);
    EXPECT_EQ(desEcbEncrypt("", key)->size(), 8);
    EXPECT_EQ(desEcbDecrypt(*padded, key).value(), plain);
}

TEST(Des, FailuresAreErrors)
{
    const QByteArray key = unhex("0123456789abcdef");
    EXPECT_EQ(desEcbEncrypt("x", "short").error().code, static_cast<int>(CryptoError::BadKey));
    EXPECT_EQ(desEcbDecrypt("1234567", key).error().code, static_cast<int>(CryptoError::BadLength));
    EXPECT_EQ(desEcbEncrypt("1234567", key, Padding::None).error().code, static_cast<int>(CryptoError::BadLength));
    // Deciphering under another key almost never yields valid padding; this pair is known not to.
    const auto cipher = desEcbEncrypt("attack at dawn", key);
    EXPECT_EQ(desEcbDecrypt(*cipher, unhex("fedcba9876543210")).error().code,
              static_cast<int>(CryptoError::CipherFailed));
}

TEST(Aes, PublishedCbcVectors)
{
    // NIST SP 800-38A, F.2.1 and F.2.5.
    const QByteArray iv = unhex("000102030405060708090a0b0c0d0e0f");
    const QByteArray plain = unhex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51");
    const QByteArray key128 = unhex("2b7e151628aed2a6abf7158809cf4f3c");
    const QByteArray cipher128 = unhex("7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2");
    EXPECT_EQ(aesCbcEncrypt(plain, key128, iv, Padding::None).value(), cipher128);
    EXPECT_EQ(aesCbcDecrypt(cipher128, key128, iv, Padding::None).value(), plain);

    const QByteArray key256 = unhex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
    EXPECT_EQ(aesCbcEncrypt(plain, key256, iv, Padding::None)->left(16), unhex("f58c4c04d6e5f1ba779eabfb5f7bfbd6"));
}

TEST(Aes, PaddingLengthsAndFailures)
{
    const QByteArray key = "c2e04d7f81b6a39e";
    const QByteArray iv = "9081726354908172";
    struct Case {
        qsizetype plain;
        Padding padding;
        qsizetype cipher;
    };
    const Case cases[] = {{0, Padding::None, 0},    {32, Padding::None, 32},  {0, Padding::Pkcs7, 16},
                          {15, Padding::Pkcs7, 16}, {16, Padding::Pkcs7, 32}, {33, Padding::Pkcs7, 48}};
    for (const auto& c : cases) {
        const QByteArray plain(c.plain, 'a');
        const auto cipher = aesCbcEncrypt(plain, key, iv, c.padding);
        ASSERT_TRUE(cipher.ok()) << c.plain;
        EXPECT_EQ(cipher->size(), c.cipher) << c.plain;
        EXPECT_EQ(aesCbcDecrypt(*cipher, key, iv, c.padding).value(), plain) << c.plain;
    }
    EXPECT_EQ(aesCbcEncrypt("x", "short", iv).error().code, static_cast<int>(CryptoError::BadKey));
    EXPECT_EQ(aesCbcEncrypt("x", key, "short").error().code, static_cast<int>(CryptoError::BadKey));
    EXPECT_EQ(aesCbcEncrypt(QByteArray(33, 'a'), key, iv, Padding::None).error().code,
              static_cast<int>(CryptoError::BadLength));
    EXPECT_EQ(aesCbcDecrypt(QByteArray(17, 'a'), key, iv, Padding::None).error().code,
              static_cast<int>(CryptoError::BadLength));
}

TEST(Rc4, PublishedVectorsAndContinuedKeystream)
{
    EXPECT_EQ(Rc4::crypt("Plaintext", "Key").toHex(), "bbf316e8d940af0ad3");
    EXPECT_EQ(Rc4::crypt("pedia", "Wiki").toHex(), "1021bf0420");
    EXPECT_EQ(Rc4::crypt("Attack at dawn", "Secret").toHex(), "45a01f645fc35b383552544b9bf5");
    // RFC 6229: the first keystream bytes of the 40-bit key 0x0102030405.
    EXPECT_EQ(Rc4::crypt(QByteArray(16, '\0'), unhex("0102030405")).toHex(), "b2396305f03dc027ccc3524a0a1118a8");

    // Pieces continue one keystream, and the same call deciphers.
    const QByteArray key = "C3A90E5B18D74F26E0B5C8A41D9F7362";
    const QByteArray message = "some message that is split in pieces";
    Rc4 pieces(key);
    QByteArray cipher = pieces.apply(message.left(7));
    cipher += pieces.apply(message.mid(7));
    EXPECT_EQ(cipher, Rc4::crypt(message, key));
    EXPECT_EQ(Rc4::crypt(cipher, key), message);
    EXPECT_TRUE(Rc4::crypt("", key).isEmpty());
}
