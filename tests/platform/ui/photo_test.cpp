#include "platform/runtime/clock.h"
#include "platform/ui/photo_browser.h"
#include "platform/ui/screen.h"
#include "platform/ui/window.h"
#include "support/ui_driver.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {

using namespace ui;

TEST(PhotoBrowser, PagesByDragZoomsByDoubleTapAndKeepsOnlyNeighbouringPages)
{
    platform::ManualClock clock;
    testsupport::UiDriver driver;
    driver.useClock(&clock);
    std::vector<PhotoBrowser::Photo> photos;
    for (QColor color : {QColor(0xac, 0x83, 0xed), QColor(0x2b, 0x2b, 0x38), QColor(0x64, 0x64, 0x78),
                         QColor(Qt::white), QColor(Qt::red)}) {
        QImage pixels(300, 200, QImage::Format_RGB32);
        pixels.fill(color);
        photos.push_back({Image(pixels), {}, {}});
    }
    PhotoBrowser browser(std::move(photos), 1);
    std::vector<int> pages;
    browser.onPageChange = [&](int index) { pages.push_back(index); };
    int taps = 0;
    browser.onTap = [&] { ++taps; };
    driver.window().setRootViewController(&browser);
    driver.settle();
    EXPECT_EQ(browser.livePages(), 3u);
    driver.screenshot(QStringLiteral("photos"));

    driver.drag({330, 333}, {30, 333}, 10, std::chrono::milliseconds(300), std::chrono::milliseconds(200));
    clock.advance(std::chrono::seconds(1));
    driver.settle();
    EXPECT_EQ(browser.currentIndex(), 2);
    EXPECT_EQ(pages, std::vector<int>{2});
    EXPECT_EQ(browser.livePages(), 3u);

    driver.tap(Point{187, 333});
    driver.tap(Point{187, 333});
    clock.advance(std::chrono::seconds(1));
    driver.settle();
    EXPECT_EQ(browser.zoomScale(), PhotoBrowser::DoubleTapZoom);
    EXPECT_EQ(taps, 0);
    clock.advance(std::chrono::seconds(1)); // no double tap this time
    driver.tap(Point{187, 333});
    clock.advance(std::chrono::seconds(1));
    driver.settle();
    EXPECT_EQ(taps, 1);
}

} // namespace
