#pragma once
/// The app's fixed look: colours, small generated images, bar heights, text metrics, screen facts and system tests.

#include "platform/ui/color.h"
#include "platform/ui/geometry.h"
#include "platform/ui/image.h"

#include <QString>

#include <optional>

/// Each value is made on first request and kept for the process (the screen's values do not follow a rotation).
class ZQStyles {
public:
    ZQStyles() = delete;

    // Colours.
    static ui::Color cellTitleColor();
    static ui::Color cellDetailTitleColor();
    static ui::Color rootViewBackgroundColor();
    static ui::Color groupViewBackgroundColor();
    static ui::Color feedViewBackgroundColor();
    static ui::Color editToolBarBackgroundColor();
    static ui::Color navigationBarBackgroundColor();
    static ui::Color navigationBarTintColor();
    static ui::Color navigationBarTitleColor();
    /// None before system 7.
    static std::optional<ui::Color> previewFileToolBarTintColor();
    static ui::Color blackToolBarTintColor();
    static ui::Color blackNavigationBarBarTintColor();
    static ui::Color brandColor();
    static ui::Color navigationBarButtonColorNormal();
    static ui::Color navigationBarButtonColorHlighted();
    static ui::Color navigationBarButtonColorDisabled();
    static ui::Color tabbarBarTintColor();
    static ui::Color cellSelectedBackgroundColor();
    static ui::Color sectionTitleColor();
    static ui::Color sectionEditButtonTextColor();
    static ui::Color settingTableSeparatorColor();

    // Images.
    static ui::Image blackNavigationBarImage();
    static ui::Image blackToolBarBackgroundImage();
    static ui::Image searchBarTopAttachBackgroundImage();
    static ui::Image tabbarToastBackgroundImage();
    static ui::Image navbarToastBackgroundImage();
    static ui::Image downloadProgressBgRound();
    static ui::Image uploadProgressBgRound();
    static ui::Image p2pSegmentButtonSelectedBackgroundImage();
    static ui::Image p2pSegmentButtonNormalBackgroundImage();
    /// A new image of the rectangle's size at scale 1, filled with the colour; not kept.
    static ui::Image imageWithRect(const ui::Rect& rect, const ui::Color& color);

    // Numbers, in points.
    static float normalCellHeight() { return 55; }
    static float tabbarHeight() { return 49; }
    static float topNavInsetHeight();
    static float buttomBarInsetHeight();
    static float oneTitleHeight();
    static float oneSubTitleHeight();
    static float detailTitleHeight();
    static float spaceTitleWidth();
    static float screenWidth();
    static float screenHeight();
    static float adapterFactor();
    static float adapterHeightFactor();
    /// 1 on a screen of scale 2, 2 on scale 3, else 0; read on every call.
    static int screenType();
    static float onePixelHeight();

    // System tests.
    static bool isiOS7();
    static bool isiOS8();
    static bool isiOS72Or3();
    static bool isCITarget();

    /// The tests for a given system version text, as the kept values above answer them for the device's.
    static bool isAtLeast(const QString& systemVersion, const QString& release);
    static bool isiOS72Or3(const QString& systemVersion);
    static int screenTypeForScale(double scale);
};
