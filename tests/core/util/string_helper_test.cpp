#include "core/util/string_helper.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QVariantMap>

TEST(StringHelper, MD5IsLowerCaseHexAndNoneForEmptyText)
{
    EXPECT_EQ(StringHelper::MD5(QString()), std::nullopt);
    EXPECT_EQ(StringHelper::MD5(QString("")), std::nullopt);
    EXPECT_EQ(StringHelper::MD5("abc"), QString("900150983cd24fb0d6963f7d28e17f72"));
    // Bytes after a zero byte are not part of the digest.
    EXPECT_EQ(StringHelper::MD5(QString::fromUtf8("abc\0def", 7)), StringHelper::MD5("abc"));
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{32}$").match(*StringHelper::MD5("中文")).hasMatch());
}

TEST(StringHelper, UrlEncodingEscapesEverythingButUnreservedAndDecodesStrictly)
{
    EXPECT_EQ(StringHelper::stringByEncodingURLFormat("a b&c=d/é"), "a%20b%26c%3Dd%2F%C3%A9");
    EXPECT_EQ(StringHelper::stringByEncodingURLFormat("-._~AZaz09"), "-._~AZaz09");
    EXPECT_EQ(StringHelper::stringByEncodingURLFormat("!*'();:@&=+$,/?%#[]"),
              "%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D");
    // A lone surrogate becomes U+FFFD; the reserved characters around it are still escaped.
    const QString lone = QString("a&") + QChar(0xD800) + QString("=b");
    EXPECT_EQ(StringHelper::stringByEncodingURLFormat(lone), "a%26%EF%BF%BD%3Db");

    EXPECT_EQ(StringHelper::stringByDecodingURLFormat("a+b%20c"), QString("a b c"));
    EXPECT_EQ(StringHelper::stringByDecodingURLFormat("%E4%B8"), std::nullopt);
    EXPECT_EQ(StringHelper::stringByDecodingURLFormat("%E4%B8%AD"), QString("中"));
}

TEST(StringHelper, Gb18030EscapesRoundTrip)
{
    const QString encoded = StringHelper::encodeGB2312Str("中 a.b");
    EXPECT_EQ(encoded, "%D6%D0%20a%2Eb");
    EXPECT_EQ(StringHelper::decodeGB2312Str(encoded), QString("中 a.b"));
    EXPECT_EQ(StringHelper::encodeGB2312Str("%D6%D0x"), "%D6%D0x");
}

TEST(StringHelper, Base64OfUtf8)
{
    EXPECT_EQ(StringHelper::encodeBase64("中a"), "5LitYQ==");
    EXPECT_EQ(StringHelper::decodeBase64("5LitYQ=="), QString("中a"));
    EXPECT_EQ(StringHelper::decodeBase64("/w=="), std::nullopt); // 0xFF is no UTF-8
}

TEST(StringHelper, Comparisons)
{
    struct Case {
        const char* local;
        const char* server;
        bool current;
    };
    for (const Case& c :
         {Case{"1.10", "1.9", true}, Case{"2.0", "2.0", true}, Case{"1.2", "1.10", false}, Case{"8", "8.0", false}}) {
        EXPECT_EQ(StringHelper::versionCompare(c.local, c.server), c.current) << c.local << " vs " << c.server;
    }
    EXPECT_TRUE(StringHelper::compareString(std::nullopt, std::nullopt));
    EXPECT_FALSE(StringHelper::compareString(std::nullopt, QString("")));
    EXPECT_TRUE(StringHelper::compareString(QString("a"), QString("a")));
    // 阿 (a) sorts before 中 (zhong) by pinyin.
    EXPECT_EQ(StringHelper::compareUsingPinyin("阿", "中"), -1);
    EXPECT_EQ(StringHelper::compareUsingPinyin("中", "阿"), 1);
    EXPECT_EQ(StringHelper::compareUsingPinyin("中", "中"), 0);
    EXPECT_EQ(StringHelper::compareUsingGB2312("阿", "中"), -1);
}

TEST(StringHelper, WidthMeasuresAndCuts)
{
    EXPECT_EQ(StringHelper::chineseStringLen("ab 中"), 5u);
    EXPECT_EQ(StringHelper::cutString("ab中文", 3), "ab");
    EXPECT_EQ(StringHelper::cutString("ab中文", 4), "ab中");
    EXPECT_EQ(StringHelper::cutString("abc", 0), "");
    const QString emoji = QString::fromUtf8("a😀b"); // a, a surrogate pair, b
    EXPECT_EQ(StringHelper::cutString(emoji, 2), "a");
    EXPECT_EQ(StringHelper::cutString(emoji, 5), QString::fromUtf8("a😀"));
    EXPECT_EQ(StringHelper::lengthToInt("ab中"), 4);
    EXPECT_EQ(StringHelper::lengthToInt(QString(QChar(0x4E00))), 1);

    EXPECT_EQ(StringHelper::cutdownString("abcdefghij", 6), "ab...ghij");
    EXPECT_EQ(StringHelper::cutdownString("abcdefghij", 10), "abcdefghij");
    EXPECT_EQ(StringHelper::cutdownString("abcdefghij", 1), "abcdefghij");
    // The cut widens rather than split a pair: "ab" + pair, where the range would start inside the pair.
    const QString pairs = QString::fromUtf8("a😀😀😀😀");
    const QString cut = StringHelper::cutdownString(pairs, 4);
    for (qsizetype i = 0; i < cut.size(); ++i) {
        EXPECT_FALSE(cut.at(i).isHighSurrogate() && (i + 1 == cut.size() || !cut.at(i + 1).isLowSurrogate()));
        EXPECT_FALSE(cut.at(i).isLowSurrogate() && (i == 0 || !cut.at(i - 1).isHighSurrogate()));
    }
}

TEST(StringHelper, EmojiTest)
{
    EXPECT_TRUE(StringHelper::stringContainsEmoji("©"));
    EXPECT_TRUE(StringHelper::stringContainsEmoji(QString("1") + QChar(0x20E3)));
    EXPECT_TRUE(StringHelper::stringContainsEmoji(QString::fromUtf8("x😀")));
    EXPECT_FALSE(StringHelper::stringContainsEmoji("plain"));
    EXPECT_FALSE(StringHelper::stringContainsEmoji("中文名字"));
}

TEST(StringHelper, PathsAndSmallJobs)
{
    EXPECT_EQ(StringHelper::findFileNameFromUrl(QString("/a/b/name.mp4?x=1"), ".mp4"), QString("name"));
    EXPECT_EQ(StringHelper::findFileNameFromUrl(QString("name.mp4"), ".mp4"), std::nullopt);
    EXPECT_EQ(StringHelper::findFileNameFromUrl(std::nullopt, ".mp4"), std::nullopt);
    EXPECT_EQ(StringHelper::converPath2Readablilty("/a/b/"), "b");
    EXPECT_EQ(StringHelper::converPath2Readablilty("/a/b"), "b");
    EXPECT_EQ(StringHelper::converPath2Readablilty(""), "");
    EXPECT_EQ(StringHelper::trimAndAddHttpPrefix("  HTTPS://x "), "HTTPS://x");
    EXPECT_EQ(StringHelper::trimAndAddHttpPrefix(" x.y "), "http://x.y");
    EXPECT_EQ(StringHelper::countOfPathLevel("/a/b/"), 3);
    EXPECT_EQ(StringHelper::sqliteEscape("it's"), "it''s");
    EXPECT_TRUE(StringHelper::stringIsEmpty(" \n\t"));
    EXPECT_TRUE(StringHelper::stringIsEmpty(QString()));
    EXPECT_EQ(StringHelper::stringOrEmpty(std::nullopt), "");
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$")
                    .match(StringHelper::UUIDString())
                    .hasMatch());
}

TEST(StringHelper, NonEmptyTests)
{
    EXPECT_TRUE(isNonEmptyString(QString("a")));
    EXPECT_FALSE(isNonEmptyString(QString("")));
    EXPECT_FALSE(isNonEmptyString(5));
    EXPECT_FALSE(isNonEmptyString(QVariant()));
    EXPECT_TRUE(isNonEmptyArray(QVariantList{1}));
    EXPECT_FALSE(isNonEmptyArray(QVariantList{}));
    EXPECT_FALSE(isNonEmptyArray(QVariantMap{{"a", 1}}));
}

TEST(StringHelper, RootAndAppsFolderHaveNames)
{
    EXPECT_EQ(StringHelper::converPath2Readablilty("/"), "我的网盘");
    EXPECT_EQ(StringHelper::converPath2Readablilty("/apps"), "我的应用数据");
    EXPECT_EQ(StringHelper::converPath2Readablilty("/apps/"), "我的应用数据");
}
