#include "screens/feed/personal_header_view.h"

#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/window.h"
#include "support/ui_driver.h"

#include <gtest/gtest.h>

namespace {

TEST(PersonalHeader, ShowsTheNameWithItsEditMarkAndTheCount)
{
    testsupport::UiDriver driver{false, {320, 568}};
    driver.window().setBackgroundColor(ui::Color::hex(QStringLiteral("#1f1f2a")));
    auto* header = driver.window().add<PersonalHeaderView>(ui::Rect(0, 64, 320, PersonalHeaderView::Height));
    header->headerBtn()->setImage(ui::Image::named(QStringLiteral("default_personal_Headportrait")));
    header->setUserName(QStringLiteral("阿木"));
    header->setVideoCount(12);
    int edits = 0;
    header->userNameBtn()->addAction(ui::ControlEvent::TouchUpInside, [&](ui::Control&) { ++edits; });
    driver.settle();
    EXPECT_EQ(header->videoCountLabel()->text(), QStringLiteral("12 个视频"));
    EXPECT_EQ(header->headerBtn()->convertRect(header->headerBtn()->bounds(), header), ui::Rect(15, 20, 60, 60));
    // The edit mark follows the name, whatever its length, and stays inside the header.
    EXPECT_EQ(header->editIcon()->frame().x(), header->userNameBtn()->frame().maxX() + 6);
    header->setUserName(QStringLiteral("一个很长很长很长很长很长很长很长很长很长的名字"));
    driver.settle();
    EXPECT_LE(header->editIcon()->frame().maxX(), 320 - 15);
    driver.tap(header->userNameBtn());
    EXPECT_EQ(edits, 1);
    driver.screenshot(QStringLiteral("feed-personal-header"));
}

} // namespace
