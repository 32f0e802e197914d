#include "kits/social/share/jx_social_share_menu_view.h"

#include "kits/social/share/jx_social_share_widgets.h"

#include "platform/ui/button.h"
#include "platform/ui/controls.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/scroll_view.h"

#include <cmath>

namespace social {

namespace {

constexpr int kButtonsPerPage = 12;
constexpr double kButtonHeight = 78;

bool isDark(int style)
{
    return style == 1 || style == 2;
}

/// Icon 10 points above the middle, name 22.5 below: the grids' look.
constexpr ui::Point kIconOffset{0, -10};
constexpr ui::Point kTitleOffset{0, 22.5};
/// The pointing card's fixed places: icon in the box 13 from the top and 24 from the bottom, name lower.
constexpr ui::Point kPointingIconOffset{0, -5.5};
constexpr ui::Point kPointingTitleOffset{0, 27};

std::unique_ptr<JXSocialPlatformButton> platformButton(const QString& key, int style, const ui::Font& font,
                                                       const ui::Color& textColor)
{
    return std::make_unique<JXSocialPlatformButton>(
        bundleImage(QStringLiteral("platform_icon/JXSocialSharePlatformIcon_%1%2.png").arg(key, iconSuffix(style))),
        platformDisplayName(key), font, textColor);
}

std::unique_ptr<ui::PageControl> pageDots(const ui::Color& outline)
{
    auto dots = std::make_unique<ui::PageControl>();
    dots->setHidesForSinglePage(true);
    dots->setCurrentPage(0);
    dots->setColors(ui::Color::white(0.333), ui::Color::white());
    dots->setBorder(0, outline);
    return dots;
}

ui::Button* cancelButton(int style, const ui::Color& titleColor)
{
    auto* button = new ui::Button();
    button->setTitle(QStringLiteral("取消"));
    button->setFont(ui::Font::system(15));
    button->setTitleColor(titleColor);
    const QString tone = isDark(style) ? QStringLiteral("dark") : QStringLiteral("light");
    const ui::EdgeInsets caps{0, 2, 0, 2};
    const ui::Image normal = bundleImage(QStringLiteral("sharemenu/JXSocialShareMenuCancel_%1_normal.png").arg(tone));
    const ui::Image selected =
        bundleImage(QStringLiteral("sharemenu/JXSocialShareMenuCancel_%1_selected.png").arg(tone));
    if (!normal.isNull()) {
        button->setBackgroundImage(normal.resizable(caps));
    }
    if (!selected.isNull()) {
        button->setBackgroundImage(selected.resizable(caps), ui::StateHighlighted);
    }
    return button;
}

/// A view whose background repeats an image; clear when the image is missing.
std::unique_ptr<ui::View> patternView(const QString& path)
{
    auto view = std::make_unique<ui::ImageView>();
    const ui::Image image = path.isEmpty() ? ui::Image() : bundleImage(path);
    if (!image.isNull()) {
        // The artwork is one column that repeats across: stretching it draws the same.
        view->setImage(image.resizable({0, 0, 0, 0}));
    }
    view->setBackgroundColor(ui::Color::clear());
    return view;
}

/// Lays out n page-grid buttons and sizes the scroll view's pages.
void placePages(ui::View& grid, int count, int firstTag, double pageWidth, double gridHeight,
                const std::function<ui::Rect(int)>& frameOf)
{
    for (int i = 0; i < count; ++i) {
        if (auto* button = grid.viewWithTag(firstTag + i)) {
            button->setFrame(frameOf(i));
        }
    }
    const int pages = (count + kButtonsPerPage - 1) / kButtonsPerPage;
    auto& scroll = static_cast<ui::ScrollView&>(grid);
    scroll.setContentSize({pageWidth * pages, gridHeight});
    scroll.setContentOffset({0, 0});
}

} // namespace

JXSocialShareMenuPanel::JXSocialShareMenuPanel(QStringList supportPlatforms)
    : style_(shareMenuStyle()), supportPlatforms_(std::move(supportPlatforms))
{
    setBackgroundColor(ui::Color::clear());
}

void JXSocialShareMenuPanel::selectPlatformAt(int index)
{
    if (index < 0 || index >= supportPlatforms_.size()) {
        return;
    }
    if (auto* delegate = delegate_.get()) {
        delegate->selectPlatformWithShareType(supportPlatforms_.at(index));
    }
}

void JXSocialShareMenuPanel::doClose()
{
    if (auto* delegate = delegate_.get()) {
        delegate->shareMenuDidCancel();
    }
}

JXSocialShareMatrixMenuView::JXSocialShareMatrixMenuView(QStringList supportPlatforms)
    : JXSocialShareMenuPanel(std::move(supportPlatforms))
{
    const bool dark = isDark(style_);
    const ui::Color text = dark ? grey(163) : grey(60);
    auto side = patternView(QStringLiteral("sharemenu/JXSocialShareMenuSide.png"));
    side->setTag(kSideTag);
    addSubview(std::move(side));

    auto panel = std::make_unique<ui::View>();
    panel->setTag(kPanelTag);
    panel->setBackgroundColor(dark ? ui::Color::black(0.78) : grey(245, 0.95));
    QString footerImage;
    if (style_ == 0) {
        footerImage = QStringLiteral("sharemenu/JXSocialShareMenuFooter_light.png");
    } else if (!dark) {
        footerImage = QStringLiteral("sharemenu/JXSocialShareMenuFooter.png");
    }
    auto footer = patternView(footerImage);
    footer->setTag(kFooterTag);
    panel->addSubview(std::move(footer));

    std::unique_ptr<ui::Button> cancel(cancelButton(style_, text));
    cancel->setTag(kCancelTag);
    cancel->addAction(
        ui::ControlEvent::TouchUpInside, [this](ui::Control&) { doClose(); }, this);
    panel->addSubview(std::move(cancel));

    auto grid = std::make_unique<ui::ScrollView>();
    grid->setTag(kGridTag);
    grid->setPagingEnabled(true);
    grid->setShowsHorizontalScrollIndicator(false);
    grid->onScroll = [this] { scrollViewDidScroll(); };
    for (int i = 0; i < this->supportPlatforms().size(); ++i) {
        auto button = platformButton(this->supportPlatforms().at(i), style_, ui::Font::boldSystem(12), text);
        button->setTag(kFirstButtonTag + i);
        button->addAction(
            ui::ControlEvent::TouchUpInside, [this, i](ui::Control&) { selectPlatformAt(i); }, this);
        grid->addSubview(std::move(button));
    }
    panel->addSubview(std::move(grid));

    auto dots = pageDots(ui::Color::clear());
    dots->setTag(kPageControlTag);
    panel->addSubview(std::move(dots));
    addSubview(std::move(panel));
}

double JXSocialShareMatrixMenuView::heightFor(int count, bool landscape)
{
    const int columns = landscape ? 6 : 4;
    const int maxRows = landscape ? 2 : 3;
    const int rows = std::clamp((count + columns - 1) / columns, 1, maxRows);
    return kButtonHeight * rows + 86 + (count > kButtonsPerPage ? 10 : 0);
}

void JXSocialShareMatrixMenuView::layoutSubviews()
{
    if (!superview()) {
        return;
    }
    const bool landscape = isLandscape();
    const double height = heightFor(static_cast<int>(supportPlatforms().size()), landscape);
    const ui::Size outer = superview()->bounds().size;
    const double width = std::floor(outer.width);
    setBounds({{0, 0}, {width, height}});
    setCenter({std::floor(width / 2), outer.height - height / 2});
    if (landscape) {
        setHorizontalFrame();
    } else {
        setVerticalFrame();
    }
}

void JXSocialShareMatrixMenuView::setHorizontalFrame()
{
    layoutGrid(true);
}

void JXSocialShareMatrixMenuView::setVerticalFrame()
{
    layoutGrid(false);
}

void JXSocialShareMatrixMenuView::layoutGrid(bool landscape)
{
    const double w = bounds().size.width;
    const double h = bounds().size.height;
    const int n = static_cast<int>(supportPlatforms().size());
    viewWithTag(kSideTag)->setFrame({0, 0, w, 4});
    ui::View* panel = viewWithTag(kPanelTag);
    panel->setFrame({0, 4, w, h - 4});
    const double pw = panel->bounds().size.width;
    const double ph = panel->bounds().size.height;
    panel->viewWithTag(kFooterTag)->setFrame({0, ph - 64, w, 64});
    panel->viewWithTag(kCancelTag)
        ->setFrame(landscape ? ui::Rect{(pw - 236) / 2, ph - 53, 236, 42} : ui::Rect{10, ph - 53, pw - 20, 42});
    double gridHeight = 0;
    if (landscape) {
        gridHeight = n < 7 ? 78 : 156;
    } else {
        gridHeight = n < 5 ? 78 : (n < 9 ? 156 : 234);
    }
    ui::View* grid = panel->viewWithTag(kGridTag);
    grid->setFrame({0, 4, w, gridHeight});
    auto* dots = static_cast<ui::PageControl*>(panel->viewWithTag(kPageControlTag));
    dots->setBounds({0, 0, 50, 10});
    dots->setCenter({w / 2, gridHeight + 16});
    placePages(*grid, n, kFirstButtonTag, w, gridHeight, [w, landscape](int i) -> ui::Rect {
        const double page = w * (i / kButtonsPerPage);
        if (landscape) {
            return {w / 6 * (i % 6) + page, 78.0 * ((i % kButtonsPerPage) / 6), w / 6, 78};
        }
        const double cell = (w - 16) / 4;
        return {8 + cell * (i % 4) + page, 78.0 * ((i % kButtonsPerPage) / 4), cell, 78};
    });
    for (int i = 0; i < n; ++i) {
        static_cast<JXSocialPlatformButton*>(grid->viewWithTag(kFirstButtonTag + i))
            ->setOffsets(kIconOffset, kTitleOffset);
    }
    dots->setNumberOfPages((n + kButtonsPerPage - 1) / kButtonsPerPage);
    dots->setCurrentPage(0);
}

void JXSocialShareMatrixMenuView::scrollViewDidScroll()
{
    auto* grid = static_cast<ui::ScrollView*>(viewWithTag(kGridTag));
    auto* dots = static_cast<ui::PageControl*>(viewWithTag(kPageControlTag));
    const double width = bounds().size.width;
    if (grid && dots && width > 0) {
        dots->setCurrentPage(static_cast<int>(grid->contentOffset().x / width));
    }
}

JXSocialShareListMenuView::JXSocialShareListMenuView(QStringList supportPlatforms)
    : JXSocialShareMenuPanel(std::move(supportPlatforms))
{
    const bool dark = isDark(style_);
    auto side = patternView(QStringLiteral("sharemenu/JXSocialShareMenuSide.png"));
    side->setTag(kSideTag);
    addSubview(std::move(side));

    auto panel = std::make_unique<ui::View>();
    panel->setTag(kPanelTag);
    panel->setBackgroundColor(dark ? ui::Color::black(0.78) : grey(245, 0.95));
    auto footer = patternView(dark ? QString() : QStringLiteral("sharemenu/JXSocialShareMenuFooter_light.png"));
    footer->setTag(kFooterTag);
    std::unique_ptr<ui::Button> cancel(cancelButton(style_, dark ? ui::Color::white(0.78) : ui::Color::black()));
    cancel->setTag(kCancelTag);
    cancel->addAction(
        ui::ControlEvent::TouchUpInside, [this](ui::Control&) { doClose(); }, this);
    footer->setUserInteractionEnabled(true);
    footer->addSubview(std::move(cancel));
    panel->addSubview(std::move(footer));

    auto table = std::make_unique<ui::TableView>();
    table->setTag(kTableTag);
    table->setScrollEnabled(false);
    table->setBackgroundColor(ui::Color::clear());
    table->setSeparatorStyle(ui::SeparatorStyle::None);
    table->setDataSource(this);
    table->setDelegate(this);
    panel->addSubview(std::move(table));
    addSubview(std::move(panel));
}

void JXSocialShareListMenuView::layoutSubviews()
{
    if (!superview()) {
        return;
    }
    const double height = heightFor(static_cast<int>(supportPlatforms().size()));
    const ui::Size outer = superview()->bounds().size;
    setBounds({{0, 0}, {outer.width, height}});
    setCenter({outer.width / 2, outer.height - height / 2});
    if (isLandscape()) {
        setHorizontalFrame();
    } else {
        setVerticalFrame();
    }
}

void JXSocialShareListMenuView::setVerticalFrame()
{
    const double w = bounds().size.width;
    const double h = bounds().size.height;
    viewWithTag(kSideTag)->setFrame({0, 0, w, 5});
    ui::View* panel = viewWithTag(kPanelTag);
    panel->setFrame({0, 5, w, h - 5});
    const double ph = panel->bounds().size.height;
    ui::View* footer = panel->viewWithTag(kFooterTag);
    footer->setFrame({0, ph - 64, w, 64});
    footer->viewWithTag(kCancelTag)->setFrame({10, 11, footer->bounds().size.width - 20, 42});
    panel->viewWithTag(kTableTag)->setFrame({0, 0, w, kRowHeight * supportPlatforms().size()});
}

int JXSocialShareListMenuView::numberOfRows(ui::TableView&, int)
{
    return static_cast<int>(supportPlatforms().size());
}

double JXSocialShareListMenuView::heightForRow(ui::TableView&, const ui::IndexPath&)
{
    return kRowHeight;
}

std::unique_ptr<ui::TableViewCell> JXSocialShareListMenuView::cellForRow(ui::TableView& table,
                                                                         const ui::IndexPath& indexPath)
{
    const int style = shareMenuStyle();
    const bool dark = isDark(style);
    const QString key = supportPlatforms().value(indexPath.row());
    auto cell = std::make_unique<ui::TableViewCell>(ui::CellStyle::Default, QStringLiteral("platform_cell"));
    cell->setFrame({0, 0, table.bounds().size.width, kRowHeight});
    cell->imageView()->setImage(
        bundleImage(QStringLiteral("platform_icon/JXSocialSharePlatformIcon_%1%2.png").arg(key, iconSuffix(style))));
    cell->textLabel()->setText(platformDisplayName(key));
    cell->textLabel()->setFont(ui::Font::system(16));
    cell->textLabel()->setTextColor(dark ? ui::Color::rgb(159, 162, 163) : grey(60));
    cell->setSelectionStyle(ui::CellSelectionStyle::None);
    cell->setBackgroundColor(ui::Color::clear());
    if (indexPath.row() + 1 < supportPlatforms().size()) {
        auto line = std::make_unique<ui::ImageView>();
        const ui::Image image = bundleImage(dark ? QStringLiteral("sharemenu/JXSocialShareMenuSplitLine_dark.png")
                                                 : QStringLiteral("sharemenu/JXSocialShareMenuSplitLine_light.png"));
        if (!image.isNull()) {
            line->setImage(image.resizable({0, 1, 0, 1}));
        }
        line->setFrame({0, 46, cell->bounds().size.width, 2});
        line->setAutoresizingMask(ui::FlexibleWidth);
        cell->contentView()->addSubview(std::move(line));
    }
    return cell;
}

void JXSocialShareListMenuView::didSelectRow(ui::TableView& table, const ui::IndexPath& indexPath)
{
    table.deselectRow(indexPath);
    selectPlatformAt(indexPath.row());
}

JXSocialShareMatrixMenuView_iPad::JXSocialShareMatrixMenuView_iPad(QStringList supportPlatforms, bool pointing)
    : JXSocialShareMenuPanel(std::move(supportPlatforms)), pointing_(pointing)
{
    const bool dark = isDark(style_);
    const QString tone = dark ? QStringLiteral("dark") : QStringLiteral("light");
    auto body = std::make_unique<ui::View>();
    body->setTag(kBodyTag);
    if (pointing) {
        body->setBackgroundColor(ui::Color::clear());
    } else {
        body->setBackgroundColor(dark ? grey(26, 0.82) : ui::Color::white(1, 0.97));
        body->setBorder(1, dark ? grey(38) : ui::Color::clear());
    }
    auto icon = std::make_unique<ui::ImageView>();
    icon->setTag(kIconTag);
    icon->setImage(bundleImage(QStringLiteral("sharemenu_ipad/JXSocialShareIcon_%1.png").arg(tone)));
    body->addSubview(std::move(icon));
    auto title = std::make_unique<ui::Label>();
    title->setTag(kTitleTag);
    title->setText(QStringLiteral("分享到："));
    title->setFont(ui::Font::system(17));
    title->setTextColor(dark ? grey(pointing ? 160 : 163) : grey(60));
    title->setBackgroundColor(ui::Color::clear());
    body->addSubview(std::move(title));
    auto line = std::make_unique<ui::ImageView>();
    line->setTag(kLineTag);
    const ui::Image split = bundleImage(QStringLiteral("sharemenu_ipad/JXSocialShareMenuSplitLine_%1.png").arg(tone));
    if (!split.isNull()) {
        line->setImage(split.resizable({0, 1, 0, 1}));
    }
    body->addSubview(std::move(line));

    auto grid = std::make_unique<ui::ScrollView>();
    grid->setTag(kGridTag);
    grid->setPagingEnabled(true);
    grid->setShowsHorizontalScrollIndicator(false);
    grid->onScroll = [this] { scrollViewDidScroll(); };
    const ui::Color text = dark ? grey(140) : grey(70);
    for (int i = 0; i < this->supportPlatforms().size(); ++i) {
        auto button = platformButton(this->supportPlatforms().at(i), style_, ui::Font::system(13), text);
        button->setTag(kFirstButtonTag + i);
        button->addAction(
            ui::ControlEvent::TouchUpInside, [this, i](ui::Control&) { selectPlatformAt(i); }, this);
        grid->addSubview(std::move(button));
    }
    body->addSubview(std::move(grid));
    auto dots = pageDots(pointing ? ui::Color::white(0.333) : ui::Color::black());
    dots->setTag(kPageControlTag);
    body->addSubview(std::move(dots));
    addSubview(std::move(body));
}

double JXSocialShareMatrixMenuView_iPad::heightFor(int count)
{
    const int rows = std::clamp((count + 3) / 4, 1, 3);
    return kButtonHeight * rows + 63 + (count > kButtonsPerPage ? 10 : 0);
}

void JXSocialShareMatrixMenuView_iPad::layoutCard()
{
    const double w = kWidth;
    const int n = static_cast<int>(supportPlatforms().size());
    const double h = heightFor(n);
    ui::View* body = viewWithTag(kBodyTag);
    body->setFrame({0, 0, w, h});
    body->viewWithTag(kIconTag)->setFrame({18, 13, 19, 17});
    body->viewWithTag(kTitleTag)->setFrame({47, 13, 100, 17});
    body->viewWithTag(kLineTag)->setFrame({0, 42, w, 2});
    const double gridHeight = n < 5 ? 78 : (n < 9 ? 156 : 234);
    ui::View* grid = body->viewWithTag(kGridTag);
    grid->setFrame({0, 43, w, gridHeight});
    auto* dots = static_cast<ui::PageControl*>(body->viewWithTag(kPageControlTag));
    dots->setBounds({0, 0, 50, 10});
    dots->setCenter({w / 2, gridHeight + 55});
    placePages(*grid, n, kFirstButtonTag, w, gridHeight, [w](int i) -> ui::Rect {
        const double cell = (w - 36) / 4;
        return {18 + cell * (i % 4) + w * (i / kButtonsPerPage), 78.0 * ((i % kButtonsPerPage) / 4), cell, 78};
    });
    for (int i = 0; i < n; ++i) {
        auto* button = static_cast<JXSocialPlatformButton*>(grid->viewWithTag(kFirstButtonTag + i));
        if (pointing_) {
            button->setOffsets(kPointingIconOffset, kPointingTitleOffset);
        } else {
            button->setOffsets(kIconOffset, kTitleOffset);
        }
    }
    dots->setNumberOfPages((n + kButtonsPerPage - 1) / kButtonsPerPage);
    dots->setCurrentPage(0);
}

void JXSocialShareMatrixMenuView_iPad::scrollViewDidScroll()
{
    auto* grid = static_cast<ui::ScrollView*>(viewWithTag(kGridTag));
    auto* dots = static_cast<ui::PageControl*>(viewWithTag(kPageControlTag));
    if (grid && dots) {
        dots->setCurrentPage(static_cast<int>(grid->contentOffset().x / kWidth));
    }
}

JXSocialShareMatrixMenuView_iPad_Layer::JXSocialShareMatrixMenuView_iPad_Layer(QStringList supportPlatforms)
    : JXSocialShareMatrixMenuView_iPad(std::move(supportPlatforms), false)
{}

void JXSocialShareMatrixMenuView_iPad_Layer::layoutSubviews()
{
    if (!superview()) {
        return;
    }
    const ui::Size outer = superview()->bounds().size;
    setBounds({{0, 0}, {kWidth, heightFor(static_cast<int>(supportPlatforms().size()))}});
    setCenter({outer.width / 2, outer.height / 2 + 0.5});
    if (isLandscape()) {
        setHorizontalFrame();
    } else {
        setVerticalFrame();
    }
}

JXSocialShareMatrixMenuView_iPad_Direct::JXSocialShareMatrixMenuView_iPad_Direct(QStringList supportPlatforms)
    : JXSocialShareMatrixMenuView_iPad(std::move(supportPlatforms), true)
{
    setFrame({0, 0, kWidth, heightFor(static_cast<int>(this->supportPlatforms().size()))});
    layoutCard();
}

} // namespace social
