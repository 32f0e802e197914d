#include "core/util/crypte_tool.h"

#include <gtest/gtest.h>

TEST(Hashes, Md5AndHmacSha1)
{
    EXPECT_EQ(MD5(QByteArray()), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(MD5(QByteArray("abc")), "900150983cd24fb0d6963f7d28e17f72");
    // RFC 2202, test case 2.
    EXPECT_EQ(dataByHmacSHA1EncryptingWithKey("what do ya want for nothing?", "Jefe").toHex(),
              "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79");
    EXPECT_EQ(dataByHmacSHA1EncryptingWithKey(QByteArray(), QByteArray()).size(), 20);
}

TEST(Rc4, MatchesTheCipherAndContinuesOneKeystream)
{
    // The classic test vector: key "Key", plain text "Plaintext".
    EXPECT_EQ(CrypteTool::RC4Encrypt("Plaintext", "Key")->toHex(), "bbf316e8d940af0ad3");
    const QByteArray plain = "attack at dawn, then again at noon";
    const QByteArray key = "0123456789abcdef0123456789abcdef";
    EXPECT_EQ(*CrypteTool::RC4Encrypt(*CrypteTool::RC4Encrypt(plain, key), key), plain);

    Rc4State whole{};
    Rc4State halves{};
    rc4Setup(whole, reinterpret_cast<const std::uint8_t*>(key.data()), key.size());
    rc4Setup(halves, reinterpret_cast<const std::uint8_t*>(key.data()), key.size());
    QByteArray once(plain.size(), '\0');
    QByteArray twice(plain.size(), '\0');
    auto in = reinterpret_cast<const std::uint8_t*>(plain.data());
    rc4Crypt(whole, in, reinterpret_cast<std::uint8_t*>(once.data()), plain.size());
    rc4Crypt(halves, in, reinterpret_cast<std::uint8_t*>(twice.data()), 10);
    rc4Crypt(halves, in + 10, reinterpret_cast<std::uint8_t*>(twice.data()) + 10, plain.size() - 10);
    EXPECT_EQ(once, twice);

    EXPECT_EQ(CrypteTool::RC4Encrypt(QByteArray(), "k"), QByteArray());
    EXPECT_EQ(CrypteTool::RC4Encrypt("data", ""), std::nullopt);
}

TEST(Base64, EncodesAndDecodesLeniently)
{
    EXPECT_EQ(CrypteTool::base64EncodedStringFrom("a"), "YQ==");
    EXPECT_EQ(CrypteTool::base64EncodedStringFrom("ab"), "YWI=");
    EXPECT_EQ(CrypteTool::base64EncodedStringFrom(QByteArray()), "");
    const QByteArray data = "some bytes that span several groups";
    QString text = CrypteTool::base64EncodedStringFrom(data);
    text.insert(8, "\n").insert(4, "\r\n ");
    EXPECT_EQ(CrypteTool::dataWithBase64EncodedString(text), data);
    EXPECT_EQ(CrypteTool::dataWithBase64EncodedString(""), QByteArray());
    EXPECT_EQ(CrypteTool::dataWithBase64EncodedString("YWJjZ"), std::nullopt); // five significant characters
    EXPECT_EQ(CrypteTool::dataWithBase64EncodedString("YW*i"), std::nullopt);
    EXPECT_EQ(CrypteTool::dataWithBase64EncodedString("YWé="), std::nullopt);
}

TEST(Des, EncryptsWholeBlocksAndRefusesAWrongKey)
{
    const QByteArray plain = "8 bytes!";
    const auto cipher = CrypteTool::DESEncrypt(plain, "secret"); // a short key is filled with zero bytes
    ASSERT_TRUE(cipher.has_value());
    EXPECT_EQ(cipher->size(), 16);
    EXPECT_EQ(CrypteTool::DESDecrypt(*cipher, QByteArray("secret\0\0", 8)), plain);
    EXPECT_EQ(CrypteTool::DESEncrypt(plain, "secret\0\0tail"), cipher); // only the first 8 bytes count
    const auto wrong = CrypteTool::DESDecrypt(*cipher, "another");
    EXPECT_TRUE(!wrong || *wrong != plain);
    EXPECT_EQ(CrypteTool::DESDecrypt("odd", "secret"), std::nullopt);
}
