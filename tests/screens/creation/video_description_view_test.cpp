#include "screens/creation/video_description_view.h"

#include "platform/ui/label.h"
#include "platform/ui/text_field.h"
#include "platform/ui/window.h"
#include "support/ui_driver.h"

#include <gtest/gtest.h>

namespace {

QString digits(int count)
{
    QString text;
    for (int i = 0; i < count; ++i) {
        text += QChar(u'a' + i % 26);
    }
    return text;
}

TEST(DescriptionRule, KeepsThirtyUnitsAndWhatIsTyped)
{
    const QString full = digits(30);
    const QString rare = QString::fromUtf8("\xF0\xA0\x80\x80"); // U+20000, two UTF-16 units
    const QString face = QString::fromUtf8("\xF0\x9F\x98\x80");
    struct Case {
        const char* name;
        QString text;
        int start, length;
        QString typed;
        bool allowed;
        std::optional<QString> result;
    };
    const std::vector<Case> cases{
        {"deleting", full, 3, 4, {}, true, {}},
        {"typing at the end of a full text", full, 30, 0, "x", false, full},
        {"typing in the middle drops the last character", full, 10, 0, "x", false,
         full.left(10) + "x" + full.mid(10, 19)},
        {"five at 10 of 28 keep all five (k = 25)", digits(28), 10, 0, "VWXYZ", false,
         digits(28).left(10) + "VWXYZ" + digits(28).mid(10, 15)},
        {"five at 27 of 28 keep three (k = 27)", digits(28), 27, 0, "VWXYZ", false, digits(27) + "VWX"},
        {"overtyping a selection in a full text", full, 5, 5, "XY", true, {}},
        {"a pair is never split", digits(29), 29, 0, rare, false, digits(29)},
        {"a pair that fits", digits(28), 28, 0, rare, true, {}},
        {"an emoji typed", digits(3), 3, 0, face, false, {}},
        {"a text pasted with an emoji in it", digits(3), 0, 0, "好的" + face, false, {}},
        {"a flag", {}, 0, 0, QString::fromUtf8("\xF0\x9F\x87\xA8\xF0\x9F\x87\xB3"), false, {}},
        {"accents and other scripts are no emoji", {}, 0, 0, QString::fromUtf8("Café Привет 안녕"), true, {}},
        {"pasting forty into an empty text", {}, 0, 0, digits(40), true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto decision = VideoDescriptionView::typingRule(c.text, c.start, c.length, c.typed);
        EXPECT_EQ(decision.allowed, c.allowed);
        EXPECT_EQ(decision.text, c.result);
        EXPECT_FALSE(decision.endsEditing);
    }
    const auto newline = VideoDescriptionView::typingRule(full.left(3), 3, 0, QStringLiteral("\n"));
    EXPECT_FALSE(newline.allowed);
    EXPECT_TRUE(newline.endsEditing);
}

TEST(DescriptionRule, EmojiTestFindsCharactersOutsideTheAllowedRanges)
{
    EXPECT_FALSE(VideoDescriptionView::isEmoji(QStringLiteral("今天去海边 OK！\r\n")));
    EXPECT_TRUE(VideoDescriptionView::isEmoji(QString::fromUtf8("好\xF0\x9F\x98\x80")));
    EXPECT_TRUE(VideoDescriptionView::isEmoji(QString::fromUtf8("\xE2\x98\x80"))); // U+2600
}

TEST(DescriptionEditor, PastedTextIsCutAndTheCounterFollows)
{
    testsupport::UiDriver driver;
    VideoDescriptionView view({12, 100, 351, 74});
    driver.window().addSubview(view);
    driver.settle();
    EXPECT_EQ(view.limitLabel().text(), QStringLiteral("30"));
    EXPECT_NEAR(view.limitLabel().frame().maxX(), 351 - 6, 0.01);

    driver.tap(&view.textView());
    driver.type(QStringLiteral("今天"));
    EXPECT_EQ(view.desc(), QStringLiteral("今天"));
    EXPECT_EQ(view.limitLabel().text(), QStringLiteral("28"));
    driver.type(QString::fromUtf8("\xF0\x9F\x98\x80")); // refused: the text stays as it was
    EXPECT_EQ(view.desc(), QStringLiteral("今天"));

    driver.type(digits(40));
    EXPECT_EQ(view.desc().size(), 30);
    EXPECT_EQ(view.desc(), QStringLiteral("今天") + digits(28));
    EXPECT_EQ(view.limitLabel().text(), QStringLiteral("0"));

    driver.key(Qt::Key_Return, QStringLiteral("\r"));
    EXPECT_FALSE(view.desc().contains(u'\n'));
    EXPECT_FALSE(view.textView().isEditing());
}

} // namespace
