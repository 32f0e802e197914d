#include "core/util/string_validate.h"

#include <gtest/gtest.h>

TEST(StringValidate, CloudWebCookieNeedsItsSemicolonAndTheLastOneWins)
{
    EXPECT_EQ(StringValidate::getVaultikCookie("VLTPSC=abc123; path=/; domain=x"), QString("abc123"));
    EXPECT_EQ(StringValidate::getVaultikCookie("VLTPSC=abc123"), std::nullopt);
    EXPECT_EQ(StringValidate::getVaultikCookie("VLTPSC=first; path=/, VLTPSC=second; path=/"), QString("second"));
}

TEST(StringValidate, ContactDataAndFolderNames)
{
    EXPECT_TRUE(StringValidate::isMobileNum("13987654321"));
    EXPECT_TRUE(StringValidate::isMobileNum("tel 13987654321"));
    EXPECT_FALSE(StringValidate::isMobileNum("12987654321"));
    EXPECT_EQ(StringValidate::getEmail("mail me: a.b@c-d.org now"), QString("a.b@c-d.org"));
    EXPECT_TRUE(StringValidate::isPhoneNum("010-12345678"));
    EXPECT_FALSE(StringValidate::isDirectory("a/b"));
    EXPECT_FALSE(StringValidate::isDirectory("what?"));
    EXPECT_TRUE(StringValidate::isDirectory("photos 2014"));
}

TEST(StringValidate, LinksByKind)
{
    EXPECT_EQ(StringValidate::getVideoName("http://h/x/my_clip.mp4?x=1"), QString("my_clip"));
    EXPECT_EQ(StringValidate::getVideoSuffix("http://h/x/my_clip.mp4?x=1"), QString(".mp4"));
    EXPECT_EQ(StringValidate::getVideoName("http://h/x/clip.MP4"), std::nullopt);
    EXPECT_EQ(StringValidate::getVideoSuffix("http://h/x/clip.MP4"), std::nullopt);
    EXPECT_TRUE(StringValidate::isDownloadPath("http://h/a.zip"));
    EXPECT_EQ(StringValidate::getDownloadName("http://h/a.zip"), std::nullopt);
    EXPECT_FALSE(StringValidate::isSniffablePath("http://h/setup.exe"));
    EXPECT_TRUE(StringValidate::isDownloadPath("http://h/setup.exe"));
    EXPECT_EQ(StringValidate::getDownloadFileNameWithSuffix("http://h/song.mp3"), QString("song.mp3"));
    EXPECT_TRUE(StringValidate::isNoStandardLink("ftp://h/a.mp4"));
    EXPECT_TRUE(StringValidate::isNoStandardLink("http://h/?u=http://k"));
    EXPECT_FALSE(StringValidate::isNoStandardLink("http://h/a.mp4"));
    EXPECT_FALSE(StringValidate::isDownloadPath("http://h/page.html?f=a.mp4"));
}

TEST(StringValidate, ShareEd2kAndQueryValues)
{
    // By default the deployment's two cloud web hosts.
    EXPECT_TRUE(StringValidate::isVltShareShortPath("http://127.0.0.1:8650/s/1abc"));
    StringValidate::setWebHosts("pan.example", "yun.example");
    EXPECT_TRUE(StringValidate::isVltShareShortPath("http://pan.example/s/1abc"));
    EXPECT_TRUE(StringValidate::isVltShareLongPath("https://yun.example/share/link?x=1"));
    EXPECT_FALSE(StringValidate::isVltSharePath("http://panXexample/s/1abc")); // a dot is a dot
    EXPECT_EQ(StringValidate::getShareShortURLInfo("http://h/s/x/s/1abc"), QString("1abc"));

    EXPECT_TRUE(StringValidate::isEd2kLinkPath("ed2k://|file|a.avi|1024|ABCD|/"));
    EXPECT_EQ(StringValidate::getEd2kFileName("ed2k://|file|a.avi|1024|ABCD|/"), QString("a.avi"));
    EXPECT_EQ(StringValidate::getEd2kFileSzie("ed2k://|file|a.avi|1024|ABCD|/"), QString("1024"));

    EXPECT_EQ(StringValidate::getShareID("/s?shareid=1&uk=2&shareid=33&uk=4"), QString("33"));
    EXPECT_EQ(StringValidate::getShareUK("/s?shareid=1&uk=2"), QString("2"));
    EXPECT_EQ(StringValidate::getShareSekey("http://h/?a=1&privateKey=&b=2"), QString(""));
    EXPECT_EQ(StringValidate::getM3U8SegmentFileLength("http://h/seg.ts?&len="), std::nullopt);
    EXPECT_EQ(StringValidate::getM3U8SegmentFileLength("http://h/seg.ts?&len=42"), QString("42"));
    EXPECT_EQ(StringValidate::getSessionID("1sessionid=5"), std::nullopt); // must begin with a letter or "/"
}
