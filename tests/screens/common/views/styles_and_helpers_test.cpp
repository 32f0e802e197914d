#include "common_fixture.h"

#include "screens/common/view_additions.h"
#include "screens/common/zq_styles.h"

#include "platform/ui/animation.h"
#include "platform/ui/button.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/screen.h"
#include "platform/ui/scroll_view.h"

#include <cmath>

namespace {

using Helpers = CommonViews;

TEST_F(Helpers, HexColoursReadEveryLengthTheScreensWrite)
{
    struct Case {
        const char* text;
        std::optional<ui::Color> color;
    };
    const Case cases[] = {
        {"fff", ui::Color{1, 1, 1, 1}},
        {"#FFF", ui::Color{1, 1, 1, 1}},
        {"8000", ui::Color{0, 0, 0, 0x88 / 255.0}},
        {"#2b2b38", ui::Color{0x2b / 255.0, 0x2b / 255.0, 0x38 / 255.0, 1}},
        {"#b221212d", ui::Color{0x21 / 255.0, 0x21 / 255.0, 0x2d / 255.0, 0xb2 / 255.0}},
        {"AZ0000", ui::Color{10 / 255.0, 0, 0, 1}},
        {"12345", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(colorWithHexString(QString::fromLatin1(c.text)), c.color) << c.text;
    }
}

TEST_F(Helpers, HsvArithmeticKeepsGreysGreyAndRoundTrips)
{
    const ui::Color grey{0.5, 0.5, 0.5, 1};
    const ui::Color lifted = highlight(grey);
    EXPECT_DOUBLE_EQ(lifted.red, lifted.green);
    EXPECT_DOUBLE_EQ(lifted.green, lifted.blue);
    EXPECT_NEAR(lifted.red, 0.6, 1e-9);
    EXPECT_EQ(hue(ui::Color::black()), -1);

    const ui::Color violet = ui::Color::hex(QStringLiteral("#ac83ed"));
    const ui::Color back = colorWithHue(hue(violet), saturation(violet), value(violet), 0.4);
    EXPECT_NEAR(back.red, violet.red, 1e-9);
    EXPECT_NEAR(back.green, violet.green, 1e-9);
    EXPECT_NEAR(back.blue, violet.blue, 1e-9);
    EXPECT_EQ(back.alpha, 0.4);
    EXPECT_NEAR(value(shadow(violet)), value(violet) * 0.6, 1e-9);

    // Arithmetic that leaves the ranges stays a colour: value and saturation clamp, the hue wraps.
    const ui::Color bright = highlight(ui::Color{0.95, 0.95, 0.95, 1});
    EXPECT_EQ(bright, (ui::Color{1, 1, 1, 1}));
    const ui::Color red{1, 0, 0, 1};
    const ui::Color wrapped = addHue(red, 480, 0.5, 0);
    EXPECT_NEAR(hue(wrapped), 120, 1e-9);
    EXPECT_NEAR(saturation(wrapped), 1, 1e-9);
}

TEST_F(Helpers, FrameShortcutsAndOffsets)
{
    ui::View root(ui::Rect(0, 0, 375, 667));
    auto* scroll = root.add<ui::ScrollView>(ui::Rect(10, 20, 300, 300));
    scroll->setContentSize({300, 1000});
    scroll->setContentOffset({0, 50});
    auto* inner = scroll->add<ui::View>(ui::Rect(5, 100, 30, 40));

    setRight(inner, 100);
    EXPECT_EQ(left(inner), 70);
    setBottom(inner, 200);
    EXPECT_EQ(top(inner), 160);
    EXPECT_EQ(absoluteX(inner), 80);
    EXPECT_EQ(absoluteY(inner), 180);
    EXPECT_EQ(screenViewY(inner), 130);
    EXPECT_EQ(offsetFromView(inner, scroll), (ui::Point{70, 160}));
    ui::View stranger;
    EXPECT_EQ(offsetFromView(inner, &stranger), (ui::Point{80, 180})) << "sums up to the root";
    EXPECT_EQ(offsetFromView(inner, inner), (ui::Point{0, 0}));
    EXPECT_EQ(width(nullptr), 0);

    EXPECT_EQ(descendantOrSelfWithClass<ui::ScrollView>(&root), scroll);
    EXPECT_EQ(ancestorOrSelfWithClass<ui::ScrollView>(inner), scroll);
    EXPECT_EQ(firstSuperViewMatchingClass<ui::ScrollView>(scroll), nullptr);
    removeAllSubviews(&root);
    EXPECT_TRUE(root.subviews().empty());
}

TEST_F(Helpers, TextSizeEstimateAndImageButtons)
{
    const ui::Font font = ui::Font::system(14);
    const double oneLine = font.measure(QStringLiteral("W"), {0, 0}, ui::LineBreak::Clip).width;
    const QString text(int(std::ceil(250 / oneLine)), QLatin1Char('W'));
    const double measured = font.measure(text, {0, 0}, ui::LineBreak::Clip).width;
    const LabelSize estimate = sizeWidth(text, 100, font);
    EXPECT_EQ(estimate.lines, int(std::ceil(measured / 100)));
    EXPECT_EQ(estimate.width, 100);
    EXPECT_FLOAT_EQ(estimate.height, float(font.lineHeight() * estimate.lines));
    EXPECT_EQ(sizeWidth(QString(), 100, font).lines, 0);

    const ui::Image image = ui::Image::filled({20, 10}, ui::Color::white());
    EXPECT_EQ(buttonWithImage(image)->frame(), ui::Rect(0, 0, 20, 10));
    EXPECT_EQ(buttonWithImage({})->frame(), ui::Rect());
    EXPECT_GT(fullLineHeight(font), font.pointSize);
    EXPECT_EQ(fontWithNameAdaptive(QStringLiteral("No Such Font Family"), 13), ui::Font::system(13));
}

TEST_F(Helpers, NavigationStackAnswersForItsTopScreen)
{
    ui::NavigationController empty;
    EXPECT_FALSE(shouldAutorotate(empty));
    EXPECT_EQ(supportedInterfaceOrientations(empty), 0u);
    EXPECT_EQ(preferredInterfaceOrientationForPresentation(empty), InterfaceOrientationPortrait);
}

TEST_F(Helpers, ShakeRunsUntilStopped)
{
    ui::View view(ui::Rect(0, 0, 40, 40));
    shakeStatus(&view, true);
    ASSERT_NE(view.animationForKey(QStringLiteral("shakeAnimation")), nullptr);
    EXPECT_TRUE(view.animationForKey(QStringLiteral("shakeAnimation"))->autoreverses);
    shakeStatus(&view, false);
    EXPECT_EQ(view.animationForKey(QStringLiteral("shakeAnimation")), nullptr);
}

using Styles = CommonViews;

TEST_F(Styles, SystemVersionTests)
{
    struct Case {
        const char* version;
        bool ios7;
        bool ios8;
        bool ios72Or3;
    };
    for (const Case& c :
         {Case{"7.0", true, false, false}, Case{"7.0.1", true, false, true}, Case{"7.0.3", true, false, false},
          Case{"6.1.3", false, false, false}, Case{"10.0", true, true, false}, Case{"8.1", true, true, false}}) {
        const QString v = QString::fromLatin1(c.version);
        EXPECT_EQ(ZQStyles::isAtLeast(v, QStringLiteral("7.0")), c.ios7) << c.version;
        EXPECT_EQ(ZQStyles::isAtLeast(v, QStringLiteral("8.0")), c.ios8) << c.version;
        EXPECT_EQ(ZQStyles::isiOS72Or3(v), c.ios72Or3) << c.version;
    }
    // The device is a system 8.1 phone.
    EXPECT_TRUE(ZQStyles::isiOS7());
    EXPECT_TRUE(ZQStyles::isiOS8());
    EXPECT_FALSE(ZQStyles::isiOS72Or3());
    EXPECT_EQ(ZQStyles::topNavInsetHeight(), 64);
    EXPECT_EQ(ZQStyles::buttomBarInsetHeight(), 56);
}

TEST_F(Styles, ScreenValuesAndKeptImages)
{
    EXPECT_EQ(ZQStyles::screenTypeForScale(1), 0);
    EXPECT_EQ(ZQStyles::screenTypeForScale(2), 1);
    EXPECT_EQ(ZQStyles::screenTypeForScale(3), 2);
    EXPECT_EQ(ZQStyles::screenWidth(), 375);
    EXPECT_EQ(ZQStyles::screenHeight(), 667);
    EXPECT_FLOAT_EQ(ZQStyles::adapterFactor(), 1.171875f);
    EXPECT_FLOAT_EQ(ZQStyles::onePixelHeight(), float(1.0 / driver.screen().scale()));

    EXPECT_EQ(ZQStyles::rootViewBackgroundColor(), ui::Color::hex(QStringLiteral("#1f1f2a")));
    EXPECT_EQ(ZQStyles::navigationBarButtonColorHlighted(), ui::Color::white().withAlpha(0.5));
    EXPECT_EQ(ZQStyles::blackNavigationBarImage().size(), (ui::Size{20, 64}));
    EXPECT_TRUE(ZQStyles::blackNavigationBarImage() == ZQStyles::blackNavigationBarImage());
    EXPECT_EQ(ZQStyles::imageWithRect(ui::Rect(0, 0, 20, 36), ui::Color::white()).scale(), 1.0);

    // The selected segment: white, a blue band from 40 to 42 and a grey line at the bottom.
    const QImage segment = ZQStyles::p2pSegmentButtonSelectedBackgroundImage().pixels();
    const double scale = ZQStyles::p2pSegmentButtonSelectedBackgroundImage().scale();
    EXPECT_EQ(QColor(segment.pixel(2, int(10 * scale))), QColor(Qt::white));
    EXPECT_EQ(QColor(segment.pixel(2, int(41 * scale))), QColor(0x43, 0xA0, 0xFF));
    EXPECT_EQ(QColor(segment.pixel(2, int(42.5 * scale))), QColor(0xcd, 0xcd, 0xcd));
    EXPECT_GT(ZQStyles::oneTitleHeight(), ZQStyles::detailTitleHeight());
}

} // namespace
