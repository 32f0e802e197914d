// The wire format and the small rules behind the screens: cipher, Base64, escaping, reply values, device
// facts, relative times, the counter and the bubble measures.
#include "kits/feedback/feed_details_cells.h"
#include "kits/feedback/fenn_data.h"
#include "kits/feedback/fenn_feed_details_view_controller.h"
#include "kits/feedback/fenn_feedback_input_view_controller.h"
#include "kits/feedback/fenn_feedback_list_view_controller.h"
#include "kits/feedback/fenn_utils.h"
#include "kits/feedback/user_app_info_manager.h"

#include <gtest/gtest.h>

namespace {

using namespace feedback;

const QString Key = QStringLiteral("c2e04d7f81b6a39e");
const QString Iv = QStringLiteral("9081726354908172");

TEST(FeedbackWire, ZeroPaddedCipherRoundTrips)
{
    EXPECT_EQ(aes128Encrypt(QByteArray(32, 'a'), Key, Iv)->size(), 32);
    EXPECT_EQ(aes128Encrypt(QByteArray(33, 'a'), Key, Iv)->size(), 48);
    EXPECT_EQ(aes128Encrypt(QByteArray(), Key, Iv)->size(), 0);

    const QByteArray padded = QByteArray("{}") + QByteArray(14, '\0');
    const auto cipher = aes128Encrypt(padded, Key, Iv);
    ASSERT_TRUE(cipher);
    EXPECT_EQ(aes128Decrypt(*cipher, Key, Iv), QByteArray("{}"));
    EXPECT_FALSE(aes128Decrypt(cipher->left(15), Key, Iv)) << "no whole block";
    // The key is the text's ASCII bytes, not hex: a short key is zero-padded, so it differs from the full one.
    EXPECT_NE(aes128Encrypt("x", QStringLiteral("c2e04d7f"), Iv), aes128Encrypt("x", Key, Iv));
}

TEST(FeedbackWire, Base64SkipsWhatIsNoAlphabet)
{
    const QByteArray bytes("reelix feedback!!");
    const QString text = fennBase64EncodedString(bytes);
    EXPECT_EQ(dataFromBase64String(text + QStringLiteral("\r\n  ")), bytes);
    EXPECT_EQ(dataFromBase64String(QStringLiteral("cmVl\nbGl4")), QByteArray("reelix"));
    const QString lines = base64EncodedStringWithSeparateLines(QByteArray(60, 'z'), true);
    EXPECT_EQ(lines.indexOf(QStringLiteral("\r\n")), 64);
    EXPECT_FALSE(lines.endsWith(QStringLiteral("\r\n")));
    EXPECT_EQ(base64EncodedStringWithSeparateLines(bytes, false), text);
}

TEST(FeedbackWire, PercentEscaping)
{
    EXPECT_EQ(FennUtils::encodeToPercentEscapeString(QStringLiteral("a+b/c=")), QStringLiteral("a%2Bb%2Fc%3D"));
    EXPECT_EQ(FennUtils::encodeToPercentEscapeString(QStringLiteral("a b&c~")), QStringLiteral("a%20b%26c~"));
    EXPECT_EQ(FennUtils::encodeToPercentEscapeString(QStringLiteral("反")), QStringLiteral("%E5%8F%8D"));
    EXPECT_EQ(FennUtils::decodeFromPercentEscapeString(QStringLiteral("a+b%2B")), QStringLiteral("a b+"));
    EXPECT_FALSE(FennUtils::decodeFromPercentEscapeString(QStringLiteral("%FF%FE")));
}

TEST(FeedbackWire, ReplyValuesAreTyped)
{
    EXPECT_EQ(replyText(qint64(57)), QStringLiteral("57"));
    EXPECT_EQ(replyText(57.0), QStringLiteral("57"));
    EXPECT_EQ(replyText(QStringLiteral("x")), QStringLiteral("x"));
    EXPECT_EQ(replyText(QVariant::fromValue(nullptr)), QString());
    EXPECT_EQ(replyText(QVariantList{1}), QString());
    EXPECT_TRUE(replyFlag(QStringLiteral("1")));
    EXPECT_TRUE(replyFlag(QStringLiteral("true")));
    EXPECT_TRUE(replyFlag(qint64(1)));
    EXPECT_FALSE(replyFlag(QStringLiteral("0")));
    EXPECT_FALSE(replyFlag(QVariant::fromValue(nullptr)));
    EXPECT_EQ(replyEntries(QStringLiteral("oops")).size(), 0);
    EXPECT_EQ(replyEntries(QVariantList{QVariantMap{{"a", 1}}, 5, QStringLiteral("b")}).size(), 1);
}

TEST(FeedbackWire, DeviceFacts)
{
    EXPECT_EQ(UserAppInfoManager::deviceString(QStringLiteral("iPhone6,1")), QStringLiteral("iphone 5s(GSM)"));
    EXPECT_EQ(UserAppInfoManager::deviceString(QStringLiteral("iPad2,4")), QStringLiteral("iPad 2(WiFi + New Chip)"));
    EXPECT_FALSE(UserAppInfoManager::deviceString(QStringLiteral("Pixel9,1")));
    struct Case {
        bool pad;
        double height;
        std::optional<double> scale;
        const char* expected;
    };
    for (const Case& c :
         {Case{false, 568, 2.0, "640*1136"}, Case{false, 480, 2.0, "640*960"}, Case{false, 480, 1.0, "320*480"},
          Case{false, 667, std::nullopt, "320*480"}, Case{true, 1024, 2.0, "2048*1536"},
          Case{true, 1024, 1.0, "1024*768"}, Case{true, 1024, std::nullopt, "1024*768"}}) {
        EXPECT_EQ(UserAppInfoManager::currentResolution(c.pad, c.height, c.scale), QLatin1String(c.expected))
            << c.height;
    }
}

TEST(FeedbackWire, RelativeTimes)
{
    const QDateTime now = QDateTime::currentDateTime();
    auto ago = [&](qint64 seconds) {
        return FennFeedbackListViewController::relativeTime(QString::number(now.toMSecsSinceEpoch() - seconds * 1000),
                                                            now);
    };
    EXPECT_EQ(ago(179), QStringLiteral("刚刚"));
    EXPECT_EQ(ago(-30), QStringLiteral("刚刚"));
    EXPECT_EQ(ago(180), QStringLiteral("3分钟前"));
    EXPECT_EQ(ago(3600), QStringLiteral("1小时前"));
    EXPECT_EQ(ago(86400), QStringLiteral("1天前"));
    EXPECT_EQ(ago(2592000), QStringLiteral("1月前"));
    EXPECT_EQ(ago(25920000), QStringLiteral("300天前"));
    const QDateTime fiveHoursAgo = now.addSecs(-5 * 3600);
    const QString clock = fiveHoursAgo.toString(QStringLiteral("HH:mm"));
    EXPECT_EQ(ago(5 * 3600), fiveHoursAgo.date() == now.date() ? clock : QStringLiteral("昨") + clock);
}

TEST(FeedbackWire, CounterFollowsTheLength)
{
    using Screen = FennFeedbackInputViewController;
    EXPECT_EQ(Screen::counterText(0), std::pair(QStringLiteral("4-200字"), false));
    EXPECT_EQ(Screen::counterText(189), std::pair(QStringLiteral("4-200字"), false));
    EXPECT_EQ(Screen::counterText(190), std::pair(QStringLiteral("10字"), false));
    EXPECT_EQ(Screen::counterText(200), std::pair(QStringLiteral("0字"), false));
    EXPECT_EQ(Screen::counterText(201), std::pair(QStringLiteral("-1字"), true));
    EXPECT_EQ(Screen::draftKeyFor(QString()), QStringLiteral("tempInput"));
    EXPECT_EQ(Screen::draftKeyFor(QStringLiteral("77")), QStringLiteral("tempInput,id=77"));
}

TEST(FeedbackWire, PicturesFitTheBox)
{
    EXPECT_DOUBLE_EQ(ContentCell::fitFactor({600, 1200}) * 600, 42);
    EXPECT_DOUBLE_EQ(ContentCell::fitFactor({1200, 600}) * 600, 42);
    EXPECT_DOUBLE_EQ(ContentCell::fitFactor({60, 30}), 1);
    FeedDetailsModel row;
    row.contentType = QStringLiteral("1");
    row.img = ui::Image(QImage(600, 1200, QImage::Format_RGB32));
    EXPECT_EQ(FennFeedDetailsViewController::getCellHeight(row, true), 88);
    EXPECT_EQ(FennFeedDetailsViewController::getCellHeight(row, false), 106);
    FeedDetailsModel text;
    text.content = QStringLiteral("好的");
    const int line = int(ContentCell::measureText(text.content).height);
    EXPECT_EQ(FennFeedDetailsViewController::getCellHeight(text, true), line + 24);
    EXPECT_EQ(FennFeedDetailsViewController::getCellHeight(text, false), line + 42);
}

} // namespace
