#include "platform/runtime/clock.h"
#include "platform/ui/button.h"
#include "platform/ui/collection_view.h"
#include "platform/ui/controls.h"
#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/screen.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/status_bar.h"
#include "platform/ui/window.h"
#include "support/ui_driver.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace {

using namespace ui;
using std::chrono::milliseconds;

TEST(Gestures, TapWithLocationLongPressAndPinchWithCtrlAndTheWheel)
{
    platform::ManualClock clock;
    testsupport::UiDriver driver;
    driver.useClock(&clock);
    auto* pad = driver.window().add<View>(Rect{0, 100, 375, 300});
    pad->setBackgroundColor(Color::hex(QStringLiteral("#2b2b38")));
    std::vector<Point> taps;
    pad->addGestureRecognizer(
        std::make_unique<TapGestureRecognizer>([&](GestureRecognizer& g) { taps.push_back(g.location(pad)); }));
    int presses = 0;
    pad->addGestureRecognizer(std::make_unique<LongPressGestureRecognizer>([&](GestureRecognizer& g) {
        if (g.state() == GestureState::Began) {
            ++presses;
        }
    }));
    double scale = 1;
    pad->addGestureRecognizer(std::make_unique<PinchGestureRecognizer>(
        [&](GestureRecognizer& g) { scale = static_cast<PinchGestureRecognizer&>(g).scale(); }));

    driver.tap(Point{30, 140});
    ASSERT_EQ(taps.size(), 1u);
    EXPECT_EQ(taps.front(), Point(30, 40));

    driver.press({100, 200});
    clock.advance(milliseconds(600));
    driver.release({100, 200});
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(taps.size(), 1u); // a long press is no tap

    driver.wheel({187, 250}, -2, true); // Ctrl and the wheel away from the user: bigger
    EXPECT_NEAR(scale, 1.21, 0.01);
}

TEST(Controls, SwitchSpinnerDotsAndProgressDrawAndReport)
{
    testsupport::UiDriver driver;
    driver.window().setBackgroundColor(Color::hex(QStringLiteral("#2b2b38")));
    auto* toggle = driver.window().add<Switch>(Point{20, 100});
    int changes = 0;
    toggle->addAction(ControlEvent::ValueChanged, [&](Control&) { ++changes; });
    toggle->setOn(true); // from code: no event
    EXPECT_EQ(changes, 0);
    driver.tap(toggle);
    EXPECT_FALSE(toggle->isOn());
    EXPECT_EQ(changes, 1);
    // Off on a dark row: the row shows inside the outlined track, beside the white knob.
    const Rect track = toggle->frame();
    QImage shot = driver.screenshot(QStringLiteral("switch-off"));
    const double scale = driver.screen().scale();
    auto pixel = [&](Point p) { return shot.pixelColor(int(p.x * scale), int(p.y * scale)).name(); };
    EXPECT_EQ(pixel({track.maxX() - 12, track.midY()}), QStringLiteral("#2b2b38"));
    EXPECT_EQ(pixel({track.minX() + 15, track.midY()}), QStringLiteral("#ffffff"));
    toggle->setOn(true);
    driver.settle();
    shot = driver.screenshot(QStringLiteral("switch-on"));
    EXPECT_EQ(pixel({track.minX() + 8, track.midY()}), QStringLiteral("#ac83ed"));

    auto* spinner = driver.window().add<ActivityIndicator>(SpinnerStyle::WhiteLarge);
    spinner->setCenter({187, 200});
    EXPECT_TRUE(spinner->isHidden());
    spinner->startAnimating();
    EXPECT_FALSE(spinner->isHidden());

    auto* dots = driver.window().add<PageControl>(Rect{0, 260, 375, 37});
    dots->setNumberOfPages(4);
    dots->setCurrentPage(1);
    dots->addAction(ControlEvent::ValueChanged, [&](Control&) { ++changes; });
    driver.tap(Point{300, 278}); // right of the middle: one page on
    EXPECT_EQ(dots->currentPage(), 2);

    auto* ring = driver.window().add<CircularProgressView>(Rect{160, 320, 56, 56});
    ring->setProgress(0.6);
    driver.screenshot(QStringLiteral("controls"));
    spinner->stopAnimating();
    EXPECT_TRUE(spinner->isHidden());
}

class Grid final : public CollectionViewDataSource, public CollectionViewDelegate {
public:
    int numberOfItems(CollectionView&, int) override { return count; }
    std::unique_ptr<CollectionViewCell> cellForItem(CollectionView& view, const IndexPath& p) override
    {
        auto cell = view.dequeueReusableCell(QStringLiteral("square"));
        if (!cell) {
            cell = std::make_unique<CollectionViewCell>(QStringLiteral("square"));
            cell->contentView()->add<Label>(Rect{0, 0, 60, 60})->setAutoresizingMask(FlexibleSize);
            cell->setBackgroundColor(Color::hex(QStringLiteral("#ac83ed")));
        }
        static_cast<Label*>(cell->contentView()->subviews().front())->setText(QString::number(p.item));
        return cell;
    }
    void didSelectItem(CollectionView&, const IndexPath& p) override { selected = p.item; }
    int count = 1000;
    int selected = -1;
};

TEST(CollectionView, FlowsItemsInRowsKeepsOnlyVisibleCellsAndBatchesUpdates)
{
    testsupport::UiDriver driver;
    Grid grid;
    auto layout = std::make_unique<FlowLayout>();
    layout->itemSize = {(375.0 - 24) / 5, (375.0 - 24) / 5};
    layout->minimumInteritemSpacing = 4;
    layout->minimumLineSpacing = 4;
    layout->sectionInset = {0, 4, 0, 4};
    auto* view = driver.window().add<CollectionView>(driver.window().bounds(), std::move(layout));
    view->setDataSource(&grid);
    view->setDelegate(&grid);
    driver.settle();
    const double side = (375.0 - 24) / 5;
    EXPECT_EQ(view->rectForItem({0, 5})->origin, Point(4, side + 4)); // five to a row
    EXPECT_LT(view->visibleCells().size(), 70u);
    driver.screenshot(QStringLiteral("collection"));
    driver.tap(driver.findByText(QStringLiteral("7")));
    EXPECT_EQ(grid.selected, 7);

    bool done = false;
    grid.count = 999;
    view->performBatchUpdates([&] { view->deleteItems({{0, 0}}); }, [&](bool) { done = true; });
    driver.advance(milliseconds(400));
    EXPECT_TRUE(done);
    EXPECT_EQ(static_cast<Label*>(view->cellForItem({0, 0})->contentView()->subviews().front())->text(),
              QStringLiteral("1"));
}

TEST(ScrollView, ZoomsWithCtrlAndTheWheel)
{
    testsupport::UiDriver driver;
    auto* scroller = driver.window().add<ScrollView>(driver.window().bounds());
    auto* photo = scroller->add<ImageView>(scroller->bounds());
    photo->setBackgroundColor(Color::hex(QStringLiteral("#646478")));
    scroller->setContentSize(scroller->bounds().size);
    scroller->viewForZooming = [photo] { return photo; };
    scroller->setZoomLimits(1, 3);
    driver.wheel({187, 300}, -4, true);
    EXPECT_GT(scroller->zoomScale(), 1.3);
    EXPECT_NEAR(scroller->contentSize().width, 375 * scroller->zoomScale(), 0.5);
    driver.wheel({187, 300}, -40, true);
    EXPECT_EQ(scroller->zoomScale(), 3); // never past the limit
}

} // namespace

namespace {

TEST(Controls, ButtonsPickTheirLookByStateAndImageViewsPlaySequencesOnTheClock)
{
    platform::ManualClock clock;
    testsupport::UiDriver driver;
    driver.useClock(&clock);
    auto* button = driver.window().add<Button>(Rect{20, 100, 128, 25});
    button->setTitle(QStringLiteral("返回"));
    button->setTitle(QStringLiteral("选中"), StateSelected);
    button->setImage(Image::named(QStringLiteral("back_icon")));
    button->setImageEdgeInsets({0, -5, 0, 0});
    button->setTitleEdgeInsets({0, 3, 0, 0});
    button->setContentHorizontalAlignment(HorizontalAlignment::Left);
    EXPECT_EQ(button->title(StateHighlighted), QStringLiteral("返回")); // no own value: the normal one
    EXPECT_EQ(button->imageRect().x(), -5);
    EXPECT_EQ(button->titleRect().x(), button->image(StateNormal).size().width + 3);
    button->setSelected(true);
    EXPECT_EQ(button->currentTitle(), QStringLiteral("选中"));
    button->setEnabled(false);
    int taps = 0;
    button->addAction(ControlEvent::TouchUpInside, [&](Control&) { ++taps; });
    driver.tap(button);
    EXPECT_EQ(taps, 0); // disabled

    auto* stretch = driver.window().add<ImageView>(Rect{20, 200, 200, 40});
    stretch->setImage(Image::filled({20, 20}, Color::hex(QStringLiteral("#ac83ed"))).resizable({8, 9, 8, 9}));
    std::vector<Image> frames;
    for (QColor c : {QColor(Qt::red), QColor(Qt::green), QColor(Qt::blue)}) {
        frames.push_back(Image::filled({10, 10}, Color{c.redF(), c.greenF(), c.blueF(), 1}));
    }
    auto* sequence = driver.window().add<ImageView>(Rect{20, 300, 40, 40});
    sequence->setAnimationImages(frames, std::chrono::milliseconds(300));
    sequence->startAnimating();
    const QPoint probe(int(40 * driver.screen().scale()), int(320 * driver.screen().scale()));
    const QColor first = driver.screenshot().pixelColor(probe);
    clock.advance(std::chrono::milliseconds(100));
    const QColor second = driver.screenshot(QStringLiteral("buttons")).pixelColor(probe);
    EXPECT_EQ(first, QColor(Qt::red));
    EXPECT_EQ(second, QColor(Qt::green));
}

TEST(StatusBar, TheClockTurnsWithEachMinute)
{
    using namespace std::chrono_literals;
    const QDateTime start(QDate::currentDate(), QTime(10, 59, 30));
    platform::ManualClock clock(
        std::chrono::system_clock::time_point(std::chrono::milliseconds(start.toMSecsSinceEpoch())));
    testsupport::UiDriver driver;
    driver.useClock(&clock);
    StatusBar& bar = driver.screen().statusBar();
    const auto barPixels = [&] {
        const QImage shot = driver.screenshot();
        return shot.copy(0, 0, shot.width(), int(StatusBar::Height * driver.screen().scale()));
    };
    EXPECT_EQ(bar.timeText().toStdString(), "10:59");
    const QImage before = barPixels();

    driver.advance(29s);
    EXPECT_EQ(bar.timeText().toStdString(), "10:59");
    driver.advance(1s);
    EXPECT_EQ(bar.timeText().toStdString(), "11:00");
    EXPECT_TRUE(barPixels() != before) << "the bar was not drawn again";

    driver.advance(61min); // each minute on its own, not only the first
    EXPECT_EQ(bar.timeText().toStdString(), "12:01");
}

} // namespace
