#include "screens/common/zq_styles.h"

#include "screens/common/view_additions.h"

#include "platform/device/device_profile.h"
#include "platform/storage/bundle.h"
#include "platform/ui/font.h"
#include "platform/ui/screen.h"

#include <QImage>
#include <QPainter>

#include <cmath>

namespace {

ui::Color hex(const char* text)
{
    return colorWithHexString(QString::fromLatin1(text)).value_or(ui::Color{});
}

QString systemVersion()
{
    return platform::DeviceProfile::current().systemVersion();
}

ui::Rect mainBounds()
{
    auto* screen = ui::Screen::main();
    return screen ? screen->bounds() : ui::Rect();
}

double mainScale()
{
    auto* screen = ui::Screen::main();
    return screen ? screen->scale() : 1.0;
}

/// The bar images stretch between a left cap of one point and no top cap.
ui::Image stretchable(const ui::Image& image)
{
    const ui::Size s = image.size();
    return image.resizable({0, 1, std::max(0.0, s.height - 1), std::max(0.0, s.width - 2)});
}

ui::Image barImage(double width, double height, const ui::Color& color)
{
    return stretchable(ZQStyles::imageWithRect(ui::Rect(0, 0, width, height), color));
}

/// A canvas in points at the screen's scale, not opaque, with anti-aliasing.
template <class Paint> ui::Image canvas(ui::Size size, Paint paint)
{
    const double scale = mainScale();
    QImage pixels(int(std::ceil(size.width * scale)), int(std::ceil(size.height * scale)),
                  QImage::Format_ARGB32_Premultiplied);
    pixels.fill(Qt::transparent);
    QPainter painter(&pixels);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(scale, scale);
    paint(painter);
    painter.end();
    return ui::Image(pixels, scale);
}

ui::Image ring(double origin, double side)
{
    return canvas({50, 50}, [&](QPainter& painter) {
        QPen pen(hex("#43a0ff").toQColor());
        pen.setWidthF(1.0);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QRectF(origin, origin, side, side));
    });
}

float textHeight(double pointSize)
{
    return float(ui::Font::system(pointSize).measure(QStringLiteral("国"), {100, 300}).height);
}

} // namespace

ui::Color ZQStyles::cellTitleColor()
{
    return hex("#020202");
}
ui::Color ZQStyles::cellDetailTitleColor()
{
    return hex("#A5A5A5");
}
ui::Color ZQStyles::rootViewBackgroundColor()
{
    return hex("#1f1f2a");
}
ui::Color ZQStyles::groupViewBackgroundColor()
{
    return hex("#EFEFF4");
}
ui::Color ZQStyles::feedViewBackgroundColor()
{
    return hex("#EFEFEF");
}
ui::Color ZQStyles::editToolBarBackgroundColor()
{
    return {38 / 255.0, 38 / 255.0, 38 / 255.0, 0.9};
}
ui::Color ZQStyles::navigationBarBackgroundColor()
{
    return hex("#161623");
}
ui::Color ZQStyles::navigationBarTintColor()
{
    return ui::Color::white();
}
ui::Color ZQStyles::navigationBarTitleColor()
{
    return ui::Color::white();
}

std::optional<ui::Color> ZQStyles::previewFileToolBarTintColor()
{
    if (!isiOS7()) {
        return std::nullopt;
    }
    return ui::Color::white();
}

ui::Color ZQStyles::blackToolBarTintColor()
{
    return hex("#171717").withAlpha(0.85);
}
ui::Color ZQStyles::blackNavigationBarBarTintColor()
{
    return hex("#171717").withAlpha(0.85);
}
ui::Color ZQStyles::brandColor()
{
    return hex("#3c99f8");
}
ui::Color ZQStyles::navigationBarButtonColorNormal()
{
    return ui::Color::white();
}
ui::Color ZQStyles::navigationBarButtonColorHlighted()
{
    return ui::Color::white().withAlpha(0.5);
}
ui::Color ZQStyles::navigationBarButtonColorDisabled()
{
    return ui::Color::white().withAlpha(0.3);
}
ui::Color ZQStyles::tabbarBarTintColor()
{
    return hex("#F2F2F2").withAlpha(0.85);
}
ui::Color ZQStyles::cellSelectedBackgroundColor()
{
    return hex("#42a7fc");
}
ui::Color ZQStyles::sectionTitleColor()
{
    return hex("#4D4D4D");
}
ui::Color ZQStyles::sectionEditButtonTextColor()
{
    return hex("#43A0FF");
}
ui::Color ZQStyles::settingTableSeparatorColor()
{
    return hex("#16161E");
}

ui::Image ZQStyles::imageWithRect(const ui::Rect& rect, const ui::Color& color)
{
    QImage pixels(std::max(1, int(std::ceil(rect.width()))), std::max(1, int(std::ceil(rect.height()))),
                  QImage::Format_ARGB32_Premultiplied);
    pixels.fill(color.toQColor());
    return ui::Image(pixels, 1.0);
}

ui::Image ZQStyles::blackNavigationBarImage()
{
    static const ui::Image image = barImage(20, isiOS7() ? 64 : 44, hex("#171717").withAlpha(0.85));
    return image;
}

ui::Image ZQStyles::blackToolBarBackgroundImage()
{
    static const ui::Image image = barImage(20, 44, hex("#171717").withAlpha(0.85));
    return image;
}

ui::Image ZQStyles::searchBarTopAttachBackgroundImage()
{
    static const ui::Image image = barImage(20, isiOS7() ? 64 : 44, ui::Color::white());
    return image;
}

ui::Image ZQStyles::tabbarToastBackgroundImage()
{
    static const ui::Image image = barImage(20, 36, hex("#ac83ed").withAlpha(0.9));
    return image;
}

ui::Image ZQStyles::navbarToastBackgroundImage()
{
    static const ui::Image image = barImage(20, 44, ui::Color{167 / 255.0, 82 / 255.0, 1.0, 0.7});
    return image;
}

ui::Image ZQStyles::downloadProgressBgRound()
{
    static const ui::Image image = ring(7, 36);
    return image;
}

ui::Image ZQStyles::uploadProgressBgRound()
{
    static const ui::Image image = ring(11, 28);
    return image;
}

ui::Image ZQStyles::p2pSegmentButtonSelectedBackgroundImage()
{
    static const ui::Image image = canvas({10, 43}, [](QPainter& painter) {
        painter.fillRect(QRectF(0, 0, 10, 43), Qt::white);
        painter.fillRect(QRectF(0, 40, 10, 2), hex("#43A0FF").toQColor());
        painter.fillRect(QRectF(0, 42, 10, 1), hex("#cdcdcd").toQColor());
    });
    return image;
}

ui::Image ZQStyles::p2pSegmentButtonNormalBackgroundImage()
{
    static const ui::Image image = canvas({10, 43}, [](QPainter& painter) {
        painter.fillRect(QRectF(0, 0, 10, 43), hex("#E9ECEE").toQColor());
        painter.fillRect(QRectF(0, 42, 10, 1), hex("#cdcdcd").toQColor());
    });
    return image;
}

float ZQStyles::topNavInsetHeight()
{
    return isiOS7() ? 64 : 0;
}
float ZQStyles::buttomBarInsetHeight()
{
    return isiOS7() ? 56 : 0;
}

float ZQStyles::oneTitleHeight()
{
    static const float value = textHeight(15);
    return value;
}

float ZQStyles::oneSubTitleHeight()
{
    static const float value = textHeight(14);
    return value;
}

float ZQStyles::detailTitleHeight()
{
    static const float value = textHeight(12);
    return value;
}

float ZQStyles::spaceTitleWidth()
{
    static const float value = float(ui::Font::system(15).measure(QStringLiteral(" "), {100, 300}).width);
    return value;
}

float ZQStyles::screenWidth()
{
    static const float value = float(mainBounds().width());
    return value;
}

float ZQStyles::screenHeight()
{
    static const float value = float(mainBounds().height());
    return value;
}

float ZQStyles::adapterFactor()
{
    static const float value = float(mainBounds().width() / 320.0);
    return value;
}

float ZQStyles::adapterHeightFactor()
{
    static const float value = float(mainBounds().height() / 480.0);
    return value;
}

int ZQStyles::screenType()
{
    return screenTypeForScale(mainScale());
}

float ZQStyles::onePixelHeight()
{
    static const float value = float(1.0 / mainScale());
    return value;
}

bool ZQStyles::isAtLeast(const QString& version, const QString& release)
{
    return platform::DeviceProfile::compareVersions(version, release) >= 0;
}

bool ZQStyles::isiOS72Or3(const QString& version)
{
    if (!isAtLeast(version, QStringLiteral("7.0"))) {
        return false;
    }
    return version == QLatin1String("7.0.2") || version == QLatin1String("7.0.1") || version == QLatin1String("7.0.0");
}

int ZQStyles::screenTypeForScale(double scale)
{
    if (scale == 2) {
        return 1;
    }
    if (scale == 3) {
        return 2;
    }
    return 0;
}

bool ZQStyles::isiOS7()
{
    static const bool value = isAtLeast(systemVersion(), QStringLiteral("7.0"));
    return value;
}

bool ZQStyles::isiOS8()
{
    static const bool value = isAtLeast(systemVersion(), QStringLiteral("8.0"));
    return value;
}

bool ZQStyles::isiOS72Or3()
{
    static const bool value = isiOS72Or3(systemVersion());
    return value;
}

bool ZQStyles::isCITarget()
{
    static const bool value = platform::Bundle::main().identifier().endsWith(QLatin1String("test"));
    return value;
}
