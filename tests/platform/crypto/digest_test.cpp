#include "platform/crypto/digest.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

QByteArray hex(const QByteArray& bytes)
{
    return bytes.toHex();
}

} // namespace

TEST(Digest, PublishedVectors)
{
    struct Case {
        DigestAlgorithm algorithm;
        QByteArray input;
        QByteArray expected;
    };
    const Case cases[] = {
        {DigestAlgorithm::Md5, "", "d41d8cd98f00b204e9800998ecf8427e"},
        {DigestAlgorithm::Md5, "abc", "900150983cd24fb0d6963f7d28e17f72"},
        {DigestAlgorithm::Md5, "message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {DigestAlgorithm::Sha1, "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {DigestAlgorithm::Sha1, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {DigestAlgorithm::Sha256, "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {DigestAlgorithm::Sha256, "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hex(digest(c.algorithm, c.input)), c.expected) << c.input.constData();
    }
    EXPECT_EQ(md5("abc"), digest(DigestAlgorithm::Md5, "abc"));
    EXPECT_EQ(sha1("abc").size(), 20);
    EXPECT_EQ(sha256("abc").size(), 32);
}

TEST(Digest, HasherFedInPiecesMatchesOneShotAndRestarts)
{
    const QByteArray data(3 * 1024 * 1024 + 17, 'x');
    Hasher hasher(DigestAlgorithm::Md5);
    for (qsizetype at = 0; at < data.size(); at += 1000003) {
        hasher.add(data.mid(at, 1000003));
    }
    EXPECT_EQ(hasher.result(), md5(data));
    hasher.add("abc");
    EXPECT_EQ(hex(hasher.result()), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(Digest, HmacPublishedVectors)
{
    // RFC 2202 (HMAC-SHA1) and RFC 4231 (HMAC-SHA256).
    EXPECT_EQ(hex(hmacSha1(QByteArray(20, '\x0b'), "Hi There")), "b617318655057264e28bc0b6fb378c8ef146be00");
    EXPECT_EQ(hex(hmacSha1("Jefe", "what do ya want for nothing?")), "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79");
    EXPECT_EQ(hex(hmacSha1(QByteArray(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First")),
              "aa4ae5e15272d00e95705637ce8a3b55ed402112");
    EXPECT_EQ(hex(hmac(DigestAlgorithm::Sha256, "Jefe", "what do ya want for nothing?")),
              "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
    // The empty key and empty data still give a full digest.
    EXPECT_EQ(hex(hmacSha1("", "")), "fbdb1d1b18aa6c08324b7d64b71fb76370690e1d");
}
