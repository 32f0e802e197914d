#include "platform/device/pasteboard.h"

#include "platform/runtime/registry.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <gtest/gtest.h>

using namespace platform;

TEST(PasteboardClipboard, TheGeneralPasteboardIsTheDesktopsClipboard)
{
    Registry registry;
    QClipboard* clipboard = QGuiApplication::clipboard();

    Pasteboard::general().setString(QStringLiteral("copied in the app"));
    EXPECT_EQ(clipboard->text(), QStringLiteral("copied in the app"));

    clipboard->setText(QStringLiteral("copied elsewhere"));
    EXPECT_EQ(Pasteboard::general().string(), QStringLiteral("copied elsewhere"));
    EXPECT_FALSE(Pasteboard::general().url().has_value());

    const QUrl link(QStringLiteral("https://example.com/v?id=9"));
    Pasteboard::general().setUrl(link);
    ASSERT_NE(clipboard->mimeData(), nullptr);
    EXPECT_EQ(clipboard->mimeData()->urls(), QList<QUrl>{link});
    EXPECT_EQ(Pasteboard::general().url(), link);

    // Named pasteboards stay inside the app.
    Pasteboard::named(QStringLiteral("ids"), true)->setString(QStringLiteral("private"));
    EXPECT_NE(clipboard->text(), QStringLiteral("private"));
}
