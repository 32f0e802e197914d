#include "common_fixture.h"

#include "screens/common/guide_bubble_view.h"
#include "screens/common/jx_alert_tips_view.h"
#include "screens/common/jx_empty_view.h"
#include "screens/common/jx_error_view.h"
#include "screens/common/loading_view.h"
#include "screens/common/rotation_view.h"
#include "screens/common/view_additions.h"

#include "platform/runtime/notification_center.h"
#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/screen.h"

namespace {

using StatusViews = CommonViews;

TEST_F(StatusViews, EmptyViewStacksItsPartsInTheMiddle)
{
    const double pictureHeight = ui::Image::named(QStringLiteral("about_logo")).size().height;
    JXEmptyView iconAndText(ui::Rect(0, 0, 375, 400), QStringLiteral("about_logo"), QStringLiteral("还没有视频"));
    const double textHeight = height(iconAndText.textLabel());
    EXPECT_EQ(top(iconAndText.iconView()), (400 - (pictureHeight + 8 + textHeight)) / 2);
    EXPECT_EQ(top(iconAndText.textLabel()), bottom(iconAndText.iconView()) + 8);
    EXPECT_EQ(centerX(iconAndText.textLabel()), 187.5);
    EXPECT_EQ(iconAndText.button(), nullptr);

    JXEmptyView noIcon(ui::Rect(0, 0, 375, 400), QString(), QStringLiteral("还没有视频"));
    EXPECT_EQ(noIcon.iconView(), nullptr);
    EXPECT_EQ(top(noIcon.textLabel()), 8);

    JXEmptyView textOnly(ui::Rect(0, 0, 375, 400), QStringLiteral("加载失败"));
    EXPECT_EQ(centerY(textOnly.textLabel()), 200);

    auto retry = std::make_unique<ui::Button>();
    retry->setTitle(QStringLiteral("重试"));
    JXEmptyView all(ui::Rect(0, 0, 375, 500), QStringLiteral("about_logo"), QStringLiteral("网络不好"),
                    std::move(retry));
    ASSERT_NE(all.button(), nullptr);
    EXPECT_EQ(all.button()->frame().size, (ui::Size{117, 40}));
    EXPECT_EQ(top(all.button()), bottom(all.textLabel()) + 23);
    EXPECT_EQ(top(all.iconView()), (500 - (pictureHeight + 8 + height(all.textLabel()) + 23 + 40)) / 2);
    EXPECT_FALSE(all.button()->backgroundImage(ui::StateHighlighted).isNull());
}

TEST_F(StatusViews, RotationViewSpinsOnceAndComesBackWhenTakenOff)
{
    RotationView* spinner = driver.window().add<RotationView>(ui::Rect(0, 0, 22, 22));
    spinner->startAnimating();
    spinner->startAnimating();
    EXPECT_EQ(spinner->imageView()->animationKeys(), QStringList{QStringLiteral("rotation")});
    spinner->imageView()->removeAnimation(QStringLiteral("rotation"));
    EXPECT_EQ(spinner->imageView()->animationKeys().size(), 1) << "put back at once";
    spinner->stopAnimating();
    EXPECT_TRUE(spinner->imageView()->animationKeys().isEmpty());
    pass(2);
    EXPECT_TRUE(spinner->imageView()->animationKeys().isEmpty());

    LoadingView* loading = driver.window().add<LoadingView>();
    EXPECT_EQ(loading->frame().size, (ui::Size{65, 89}));
    EXPECT_EQ(top(loading->tipLabel()), 59);
    EXPECT_TRUE(loading->rotationView()->isAnimating());
    loading->setHidden(true);
    EXPECT_FALSE(loading->rotationView()->isAnimating());
    loading->setHidden(false);
    EXPECT_TRUE(loading->rotationView()->isAnimating());
    EXPECT_EQ(loading->rotationView()->imageView()->animationKeys().size(), 1);
}

TEST_F(StatusViews, ErrorViewIsFoundAgainByItsTag)
{
    ui::View* page = driver.window().add<ui::View>(ui::Rect(0, 64, 375, 603));
    JXErrorView::showForView(page, QStringLiteral("empty_normal"), QStringLiteral("加载失败"));
    JXErrorView* error = JXErrorView::showForView(page, QStringLiteral("empty_normal"), QStringLiteral("再次失败"));
    EXPECT_EQ(page->subviews().size(), 1u);
    EXPECT_EQ(error->frame(), page->bounds());
    EXPECT_FALSE(error->isUserInteractionEnabled());
    EXPECT_EQ(error->imageView()->center(), (ui::Point{187.5, 603 / 2.0 - 30}));
    EXPECT_EQ(error->label()->frame(), ui::Rect(10, bottom(error->imageView()) + 10, 355, 32));
    JXErrorView::dismissForView(page);
    EXPECT_TRUE(page->subviews().empty());
}

TEST_F(StatusViews, GuideBubbleMeasuresItsTextAndPointsAtTheSpot)
{
    const ui::Font font = ui::Font::system(12);
    const QString text = QStringLiteral("点这里开始创作");
    const LabelSize measured = sizeWidth(text, GuideBubbleView::MaxTextWidth, font);
    GuideBubbleView bubble(text, {160, 300});
    const double w = measured.width + 18;
    EXPECT_EQ(bubble.frame(), ui::Rect(160 - w / 2, 300 - (measured.height + 24), w, measured.height + 24));
    EXPECT_EQ(bubble.textLabel()->numberOfLines(), 1);
}

TEST_F(StatusViews, APopupTipKeepsTheBubbleUntilItHasGone)
{
    int taps = 0;
    auto* button = driver.window().add<ui::Button>(ui::Rect(100, 500, 175, 60));
    button->setTitle(QStringLiteral("创作"));
    button->addAction(ui::ControlEvent::TouchUpInside, [&](ui::Control&) { ++taps; });
    int dismissed = 0;
    auto observer = platform::NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(GuideBubbleViewDismissNotification), [&](const platform::Notification&) { ++dismissed; });

    GuideBubbleView bubble(QStringLiteral("点这里开始创作"), {187, 498});
    bubble.show();
    JXAlertTipsView* tips = JXAlertTipsView::show(
        std::make_unique<JXAlertTipsView>(ui::Image::named(QStringLiteral("empty_normal")), QString(), 0, nullptr));
    pass(0.4);
    driver.screenshot(QStringLiteral("tips"));
    driver.tap(ui::Point{20, 600});
    driver.settle();
    EXPECT_TRUE(bubble.isShowing()) << "the popup swallows the press";
    EXPECT_EQ(dismissed, 0);

    driver.tap(tips->cancelButton());
    pass(0.4);

    driver.settle();
    driver.tap(button);
    driver.settle();
    EXPECT_FALSE(bubble.isShowing());
    EXPECT_EQ(dismissed, 1);
    EXPECT_EQ(taps, 1) << "the closing press reaches the button";
    driver.tap(button);
    driver.settle();
    EXPECT_EQ(taps, 2);
}

class TipsDelegate final : public JXAlertTipsViewDelegate {
public:
    void alertTipsViewCancelButtonClick(JXAlertTipsView&, ui::View*) override { ++cancels; }
    int cancels = 0;
};

TEST_F(StatusViews, AlertTipsDimTheScreenAndTellTheirDelegate)
{
    TipsDelegate delegate;
    const ui::Image picture = ui::Image::named(QStringLiteral("empty_normal"));
    JXAlertTipsView* tips =
        JXAlertTipsView::show(std::make_unique<JXAlertTipsView>(picture, QStringLiteral("新"), 0, &delegate));
    pass(0.4);
    EXPECT_EQ(tips->hudView()->frame().size, picture.size());
    EXPECT_EQ(tips->cancelButton()->frame(), ui::Rect(picture.size().width - 44, 0, 44, 44));
    const QImage shot = driver.screenshot();
    const double scale = driver.screen().scale();
    EXPECT_LT(qGray(shot.pixel(int(5 * scale), int(300 * scale))), 100) << "the screen behind is dimmed";
    tips->cancelClick(nullptr);
    EXPECT_EQ(delegate.cancels, 1);
    pass(0.4);
    driver.settle();
    for (auto* window : driver.screen().windows()) {
        EXPECT_NE(window->tag(), JXAlertTipsView::WindowTag);
    }
}

} // namespace
