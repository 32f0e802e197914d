#include "platform/runtime/notification_center.h"
#include "platform/ui/screen.h"
#include "platform/ui/text_field.h"
#include "platform/ui/window.h"
#include "support/ui_driver.h"

#include <QClipboard>
#include <QGuiApplication>

#include <gtest/gtest.h>

namespace {

using namespace ui;

TEST(TextField, TypesWithTheKeyboardAndTheVetoRefusesChanges)
{
    testsupport::UiDriver driver;
    auto* field = driver.window().add<TextField>(Rect{20, 100, 335, 40});
    field->setPlaceholder(QStringLiteral("昵称"));
    field->setBorder(1, Color::hex(QStringLiteral("#646478")));
    QStringList log;
    auto begin = platform::NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(KeyboardNotification::WillShow), [&](const platform::Notification&) { log << "keyboard"; });
    field->onBeginEditing = [&] { log << "begin"; };
    field->onEndEditing = [&] { log << "end"; };
    int changes = 0;
    field->onChange = [&] { ++changes; };
    // At most eight UTF-16 units.
    field->shouldChange = [&](int, int length, const QString& replacement) {
        return field->text().size() - length + replacement.size() <= 8;
    };
    driver.screenshot(QStringLiteral("text-empty"));

    driver.tap(field);
    ASSERT_TRUE(field->isEditing());
    driver.type(QStringLiteral("hello"));
    EXPECT_EQ(field->text(), QStringLiteral("hello"));
    EXPECT_EQ(changes, 5);
    driver.key(Qt::Key_Backspace);
    EXPECT_EQ(field->text(), QStringLiteral("hell"));

    // Chinese through the input method: marked first, then committed; the veto counts UTF-16 units.
    driver.compose(QStringLiteral("ni"), QStringLiteral("你好"));
    EXPECT_EQ(field->text(), QStringLiteral("hell你好"));
    EXPECT_TRUE(field->markedText().isEmpty());
    driver.compose(QStringLiteral("ma"), QStringLiteral("吗吗吗")); // would be nine: refused
    EXPECT_EQ(field->text(), QStringLiteral("hell你好"));
    driver.type(QStringLiteral("xyz"));
    EXPECT_EQ(field->text(), QStringLiteral("hell你好xy"));

    // A paste is asked about like typing: the whole clipboard, refused when it would not fit.
    QGuiApplication::clipboard()->setText(QStringLiteral("123"));
    driver.key(Qt::Key_V, {}, Qt::ControlModifier);
    EXPECT_EQ(field->text(), QStringLiteral("hell你好xy"));
    driver.key(Qt::Key_Backspace);
    driver.key(Qt::Key_V, {}, Qt::ControlModifier);
    EXPECT_EQ(field->text(), QStringLiteral("hell你好x"));
    QGuiApplication::clipboard()->setText(QStringLiteral("z"));
    driver.key(Qt::Key_V, {}, Qt::ControlModifier);
    EXPECT_EQ(field->text(), QStringLiteral("hell你好xz"));
    driver.screenshot(QStringLiteral("text-typed"));

    driver.tap(Point{187, 500}); // a press elsewhere ends the editing
    EXPECT_FALSE(field->isEditing());
    EXPECT_EQ(log, (QStringList{"keyboard", "begin", "end"}));
}

TEST(TextView, TakesManyLinesAndReturnEndsAFieldInstead)
{
    testsupport::UiDriver driver;
    auto* view = driver.window().add<TextView>(Rect{20, 100, 335, 120});
    auto* field = driver.window().add<TextField>(Rect{20, 300, 335, 40});
    int returns = 0;
    field->onReturn = [&] { ++returns; };
    driver.tap(view);
    driver.type(QStringLiteral("one"));
    driver.key(Qt::Key_Return, QStringLiteral("\r"));
    driver.type(QStringLiteral("two"));
    EXPECT_EQ(view->text(), QStringLiteral("one\ntwo"));
    driver.tap(field);
    driver.type(QStringLiteral("a"));
    driver.key(Qt::Key_Return, QStringLiteral("\r"));
    EXPECT_EQ(field->text(), QStringLiteral("a"));
    EXPECT_EQ(returns, 1);
}

} // namespace
