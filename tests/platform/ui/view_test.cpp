#include "platform/runtime/clock.h"
#include "platform/runtime/notification_center.h"
#include "platform/storage/bundle.h"
#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/screen.h"
#include "platform/ui/window.h"
#include "support/ui_driver.h"
#include "support/wait.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QQuickWindow>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace {

using namespace ui;

QColor pixelAt(const QImage& image, const Screen& screen, Point p)
{
    return image.pixelColor(int(p.x * screen.scale()), int(p.y * screen.scale()));
}

TEST(View, GeometryFollowsCentreBoundsAnchorAndTransform)
{
    testsupport::UiDriver driver;
    View view(Rect{10.5, 20.25, 100, 50});
    EXPECT_EQ(view.frame(), Rect(10.5, 20.25, 100, 50));
    EXPECT_EQ(view.center(), Point(60.5, 45.25));
    EXPECT_EQ(view.bounds(), Rect(0, 0, 100, 50));

    view.setAnchorPoint({0, 0});
    view.setCenter({10, 10});
    EXPECT_EQ(view.frame(), Rect(10, 10, 100, 50));

    view.setAnchorPoint({0.5, 0.5});
    view.setFrame({0, 0, 100, 50});
    view.setTransform(Transform::scale(2, 2));
    EXPECT_EQ(view.frame(), Rect(-50, -25, 200, 100)); // scaled about the centre
    EXPECT_EQ(view.bounds().size, Size(100, 50));      // the bounds do not change
}

TEST(View, TreeOwnsSubviewsFindsTagsAndConvertsPoints)
{
    testsupport::UiDriver driver;
    auto root = std::make_unique<View>(Rect{0, 0, 300, 300});
    View* middle = root->add<View>(Rect{50, 50, 100, 100});
    View* leaf = middle->add<View>(Rect{10, 10, 20, 20});
    leaf->setTag(7);
    EXPECT_EQ(root->viewWithTag(7), leaf);
    EXPECT_EQ(root->viewWithTag(8), nullptr);
    EXPECT_EQ(leaf->convertPoint({0, 0}, root.get()), Point(60, 60));
    EXPECT_EQ(root->convertPointFrom({0, 0}, leaf), Point(60, 60));
    EXPECT_EQ(leaf->convertPointFrom({60, 60}, root.get()), Point(0, 0));

    // Live re-parenting keeps the view and its subviews.
    View* other = root->add<View>(Rect{200, 200, 50, 50});
    other->addSubview(middle->removeFromSuperview());
    EXPECT_EQ(middle->superview(), other);
    EXPECT_EQ(leaf->convertPoint({0, 0}, root.get()), Point(260, 260));

    // Insertion above and below a sibling.
    auto* below = root->insertSubviewBelow(std::make_unique<View>(), other);
    auto* above = root->insertSubviewAbove(std::make_unique<View>(), other);
    const auto& order = root->subviews();
    const auto at = [&](View* v) { return std::find(order.begin(), order.end(), v) - order.begin(); };
    EXPECT_LT(at(below), at(other));
    EXPECT_GT(at(above), at(other));
}

TEST(View, HitTestingSkipsHiddenTransparentAndInertViews)
{
    testsupport::UiDriver driver;
    View root(Rect{0, 0, 200, 200});
    View* a = root.add<View>(Rect{0, 0, 100, 100});
    View* b = root.add<View>(Rect{50, 50, 100, 100}); // above a where they overlap
    EXPECT_EQ(root.hitTest({75, 75}), b);
    b->setHidden(true);
    EXPECT_EQ(root.hitTest({75, 75}), a);
    b->setHidden(false);
    b->setAlpha(0);
    EXPECT_EQ(root.hitTest({75, 75}), a);
    b->setAlpha(1);
    b->setUserInteractionEnabled(false);
    EXPECT_EQ(root.hitTest({75, 75}), a);
    EXPECT_EQ(root.hitTest({190, 190}), &root);
    EXPECT_EQ(root.hitTest({250, 10}), nullptr);
}

TEST(View, AutoresizingFollowsTheSuperview)
{
    testsupport::UiDriver driver;
    View root(Rect{0, 0, 100, 100});
    View* stretch = root.add<View>(Rect{10, 10, 80, 80});
    stretch->setAutoresizingMask(FlexibleSize);
    View* pinned = root.add<View>(Rect{70, 70, 20, 20});
    pinned->setAutoresizingMask(FlexibleLeftMargin | FlexibleTopMargin);
    root.setFrame({0, 0, 200, 150});
    EXPECT_EQ(stretch->frame(), Rect(10, 10, 180, 130));
    EXPECT_EQ(pinned->frame(), Rect(170, 120, 20, 20));
}

TEST(Window, AMissingStringKeyFailsTheTest)
{
    EXPECT_NONFATAL_FAILURE(
        {
            testsupport::UiDriver driver;
            (void)platform::Bundle::main().localizedString(QStringLiteral("no.such.key"));
        },
        "missing string keys");
}

TEST(Window, ShowsViewsAndTakesTapsThroughTheRealWindow)
{
    testsupport::UiDriver driver;
    auto* label = driver.window().add<Label>(Rect{20, 100, 335, 40}, QStringLiteral("你好, Reelix"));
    label->setTextColor(Color::hex(QStringLiteral("#2b2b38")));
    label->setFont(Font::boldSystem(20));
    auto* button = driver.window().add<Button>(Rect{20, 200, 335, 44});
    button->setTitle(QStringLiteral("Tap me"));
    button->setBackgroundColor(Color::hex(QStringLiteral("#ac83ed")));
    button->setCornerRadius(8);
    int taps = 0;
    const int owner = 0;
    button->addAction(
        ControlEvent::TouchUpInside, [&](Control&) { ++taps; }, &owner);
    button->addAction(
        ControlEvent::TouchUpInside, [&](Control&) { ++taps; }, &owner); // same target: no-op
    int shares = 0;
    button->addAction(
        ControlEvent::TouchUpInside, [&](Control&) { ++shares; }, &owner, "share"); // another action: kept
    button->addAction(
        ControlEvent::TouchUpInside, [&](Control&) { ++shares; }, &owner, "share"); // its re-add: no-op

    driver.tap(driver.findByText(QStringLiteral("Tap me")));
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(shares, 1);

    // A press that leaves the button far behind is no tap.
    driver.press(driver.centerOf(button));
    driver.move({200, 500});
    driver.release({200, 500});
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(shares, 1);

    const QImage shot = driver.screenshot(QStringLiteral("window"));
    EXPECT_EQ(pixelAt(shot, driver.screen(), {30, 222}).name(), QStringLiteral("#ac83ed"));
    EXPECT_EQ(pixelAt(shot, driver.screen(), {5, 300}).name(), QStringLiteral("#ffffff"));
}

TEST(View, ClipsSubviewsToRoundedCornersAndDrawsBordersAndShadows)
{
    testsupport::UiDriver driver;
    auto* card = driver.window().add<View>(Rect{40, 100, 200, 120});
    card->setBackgroundColor(Color::hex(QStringLiteral("#2b2b38")));
    card->setCornerRadius(30);
    card->setClipsToBounds(true);
    card->add<View>(Rect{0, 0, 200, 120})->setBackgroundColor(Color::hex(QStringLiteral("#ac83ed")));
    auto* framed = driver.window().add<View>(Rect{40, 300, 200, 60});
    framed->setBorder(2, Color::hex(QStringLiteral("#ac83ed")));
    framed->setShadow(Shadow{Color::black(), {0, 4}, 6, 0.6});
    framed->setBackgroundColor(Color::white());
    driver.advance(std::chrono::milliseconds(50));
    const QImage shot = driver.screenshot(QStringLiteral("rounded"));
    EXPECT_EQ(pixelAt(shot, driver.screen(), {140, 160}).name(), QStringLiteral("#ac83ed"));
    EXPECT_EQ(pixelAt(shot, driver.screen(), {42, 102}).name(), QStringLiteral("#ffffff")); // cut off at the corner
    EXPECT_EQ(pixelAt(shot, driver.screen(), {40.5, 330}).name(), QStringLiteral("#ac83ed"));
    EXPECT_NE(pixelAt(shot, driver.screen(), {140, 363}).name(), QStringLiteral("#ffffff")); // the shadow below
}

// A view that shows only its colour is drawn as a plain rectangle; once its look asks for painting (rounded
// corners, text) it is painted, and its later looks still show.
TEST(View, ShowsEachLookAsAPlainColourTurnsToPaintingAndBack)
{
    testsupport::UiDriver driver;
    auto* box = driver.window().add<View>(Rect{40, 100, 200, 120});
    auto* label = driver.window().add<Label>(Rect{40, 300, 200, 40});
    label->setBackgroundColor(Color::hex(QStringLiteral("#2b2b38")));
    const Point centre{140, 160};
    const Point corner{42, 102};
    const Point labelled{45, 320};
    struct Step {
        const char* name;
        std::function<void()> change;
        const char* atCentre;
        const char* atCorner;
        const char* atLabel;
    };
    const Step steps[] = {
        {"plain", [&] { box->setBackgroundColor(Color::hex(QStringLiteral("#2b2b38"))); }, "#2b2b38", "#2b2b38",
         "#2b2b38"},
        {"rounded", [&] { box->setCornerRadius(30); }, "#2b2b38", "#ffffff", "#2b2b38"},
        {"square again",
         [&] {
             box->setCornerRadius(0);
             box->setBackgroundColor(Color::hex(QStringLiteral("#ac83ed")));
         },
         "#ac83ed", "#ac83ed", "#2b2b38"},
        {"translucent", [&] { box->setBackgroundColor(Color::black(0.5)); }, "#7f7f7f", "#7f7f7f", "#2b2b38"},
        {"cleared", [&] { box->setBackgroundColor(Color::clear()); }, "#ffffff", "#ffffff", "#2b2b38"},
        {"text and back",
         [&] {
             label->setText(QStringLiteral("Reelix"));
             driver.advance(std::chrono::milliseconds(50));
             label->setText(QString());
             label->setBackgroundColor(Color::hex(QStringLiteral("#ac83ed")));
         },
         "#ffffff", "#ffffff", "#ac83ed"},
    };
    for (const auto& step : steps) {
        step.change();
        driver.advance(std::chrono::milliseconds(50));
        const QImage shot = driver.screenshot(QString::fromLatin1(step.name));
        EXPECT_EQ(pixelAt(shot, driver.screen(), centre).name().toStdString(), step.atCentre) << step.name;
        EXPECT_EQ(pixelAt(shot, driver.screen(), corner).name().toStdString(), step.atCorner) << step.name;
        EXPECT_EQ(pixelAt(shot, driver.screen(), labelled).name().toStdString(), step.atLabel) << step.name;
    }
}

TEST(Window, LevelsStackAndAWindowWithoutInteractionLetsTouchesThrough)
{
    testsupport::UiDriver driver;
    int below = 0;
    auto* button = driver.window().add<Button>(Rect{0, 100, 375, 100});
    button->setTitle(QStringLiteral("Below"));
    button->addAction(ControlEvent::TouchUpInside, [&](Control&) { ++below; });

    Window overlay;
    overlay.setLevel(WindowLevel::Normal + 1);
    overlay.setBackgroundColor(Color::black(0.5));
    overlay.setHidden(false);
    driver.tap(Point{187, 150});
    EXPECT_EQ(below, 0); // the overlay takes the touch

    overlay.setUserInteractionEnabled(false);
    driver.tap(Point{187, 150});
    EXPECT_EQ(below, 1);

    Window alert;
    alert.setLevel(WindowLevel::Alert);
    alert.setHidden(false);
    Window later; // a newer normal window still lies below the alert
    later.setHidden(false);
    const auto windows = driver.screen().windows();
    EXPECT_EQ(windows.back(), &alert);
}

TEST(Image, NamedArtworkIsSharpAndDecodedByContent)
{
    testsupport::UiDriver driver;
    const Image image = Image::named(QStringLiteral("back_icon.png"));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.scale(), driver.screen().scale());
    EXPECT_EQ(image.pixels().width(), int(std::ceil(image.size().width * image.scale())));

    // Bytes are read by their content, whatever they are called.
    QImage pixels(8, 4, QImage::Format_ARGB32);
    pixels.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    pixels.save(&buffer, "PNG");
    const Image decoded = Image::decode(png, 2.0);
    EXPECT_EQ(decoded.size(), Size(4, 2));
    EXPECT_TRUE(Image::decode(QByteArray("not an image")).isNull());
    // Decoded no larger than shown.
    EXPECT_EQ(Image::decode(png, 1.0, 4).pixels().width(), 4);

    // A camera photo stored sideways (orientation 6 in its EXIF block) is shown upright, and its box is
    // measured against the upright picture.
    QByteArray jpeg;
    QBuffer jpegBuffer(&jpeg);
    jpegBuffer.open(QIODevice::WriteOnly);
    QImage(400, 300, QImage::Format_RGB32).save(&jpegBuffer, "JPEG");
    const char exif[] = "\xff\xe1\x00\x22"
                        "Exif\0\0"
                        "MM\0\x2a\0\0\0\x08"
                        "\0\x01"
                        "\x01\x12\0\x03\0\0\0\x01\0\x06\0\0"
                        "\0\0\0\0";
    jpeg.insert(2, QByteArray(exif, sizeof exif - 1));
    EXPECT_EQ(Image::decode(jpeg).size(), Size(300, 400));
    const Image boxed = Image::decode(jpeg, 1.0, Image::DecodeBox{Size{150, 200}, false});
    EXPECT_EQ(boxed.size(), Size(150, 200));
    EXPECT_EQ(Image::decode(jpeg, 1.0, Image::DecodeBox{Size{60, 60}, true}).size(), Size(60, 80));
}

TEST(Label, MeasuresWrapsAndTruncates)
{
    testsupport::UiDriver driver;
    Label label(Rect{0, 0, 100, 20}, QStringLiteral("<b>not markup</b>"));
    EXPECT_EQ(label.text(), QStringLiteral("<b>not markup</b>"));
    const Font font = Font::system(14);
    label.setFont(font);
    label.setNumberOfLines(0);
    label.setText(QStringLiteral("one two three four five six seven eight nine ten"));
    const Size fits = label.sizeThatFits({100, 0});
    EXPECT_LE(fits.width, 100);
    EXPECT_GT(fits.height, font.lineHeight() * 2); // wrapped onto several lines
    label.setNumberOfLines(2);
    EXPECT_LE(label.sizeThatFits({100, 0}).height, std::ceil(font.lineHeight() * 2));

    // Runs in their own font and colour: "05日" with the day bold and violet, as the timeline's date label.
    auto* date = driver.window().add<Label>(Rect{20, 100, 100, 40}, QStringLiteral("05日"));
    date->setFont(Font::system(15));
    date->setRuns({TextRun{0, 2, Font::boldSystem(20), Color::hex(QStringLiteral("#ac83ed"))}});
    auto* shrink = driver.window().add<Label>(Rect{20, 160, 80, 30}, QStringLiteral("a text far too wide for it"));
    shrink->setAdjustsFontSizeToFitWidth(true, 0.5);
    auto* cut = driver.window().add<Label>(Rect{20, 200, 80, 30}, QStringLiteral("a text far too wide for it"));
    cut->setLineBreakMode(LineBreak::TruncateMiddle);
    auto showsViolet = [&driver](const QImage& shot) {
        for (int x = 20; x < 60; ++x) {
            for (int y = 105; y < 135; ++y) {
                const QColor c = pixelAt(shot, driver.screen(), {double(x), double(y)});
                if (c.red() > 150 && c.blue() > 200 && c.green() < 160) {
                    return true;
                }
            }
        }
        return false;
    };
    EXPECT_TRUE(showsViolet(driver.screenshot(QStringLiteral("labels"))));
    // Emptied, the label draws nothing: what it showed before must not stay on the screen.
    date->setText(QString());
    EXPECT_FALSE(showsViolet(driver.screenshot()));
}

} // namespace

namespace {

TEST(Screen, AnnouncesTheWindowsLifeAndTurnsForLandscape)
{
    testsupport::UiDriver driver;
    QStringList seen;
    std::vector<platform::Connection> observers;
    for (const char* name : {"PlatformWindowDidMinimize", "PlatformWindowDidRestore", "PlatformWindowWillClose"}) {
        observers.push_back(platform::NotificationCenter::defaultCenter().addObserver(
            QString::fromLatin1(name), [&](const platform::Notification& n) { seen << n.name; }));
    }
    QQuickWindow* window = driver.screen().quickWindow();
    window->setWindowState(Qt::WindowMinimized);
    driver.settle();
    window->setWindowState(Qt::WindowNoState);
    driver.settle();
    EXPECT_EQ(seen.mid(0, 2), (QStringList{"PlatformWindowDidMinimize", "PlatformWindowDidRestore"}));

    driver.screen().setOrientation(ui::Orientation::LandscapeRight);
    driver.settle();
    EXPECT_EQ(driver.screen().size(), ui::Size(667, 375));
    EXPECT_EQ(window->width(), 667);
    EXPECT_EQ(driver.window().bounds().size, ui::Size(667, 375));
    driver.screenshot(QStringLiteral("landscape"));
    window->close();
    driver.settle();
    EXPECT_TRUE(seen.contains("PlatformWindowWillClose"));
}

} // namespace
