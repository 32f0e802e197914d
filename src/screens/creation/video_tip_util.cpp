#include "screens/creation/video_tip_util.h"

#include "core/data/video_creation_file_model.h"
#include "core/transfer/trans_notifications.h"
#include "core/util/jx_image.h"
#include "core/util/localized_string.h"
#include "screens/common/zq_styles.h"
#include "screens/shell/ui_manage.h"

#include "platform/runtime/dispatch.h"
#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/navigation_controller.h"

namespace {

// The bar may be the one reporting its end: it is freed once the current call has returned.
void detachLater(ui::View* view)
{
    if (view == nullptr || view->superview() == nullptr) {
        return;
    }
    if (auto detached = view->removeFromSuperview()) {
        platform::mainQueue().async([kept = std::shared_ptr<ui::View>(detached.release())] {});
    }
}

} // namespace

VideoTipUtil::VideoTipUtil() = default;

VideoTipUtil::~VideoTipUtil() = default;

void VideoTipUtil::showVideoTip(const std::shared_ptr<VideoModel>& task)
{
    removeVideoTips();
    auto* root = UIManage::sharedUIManage().rootViewController();
    if (!root || !task) {
        return;
    }
    ui::ViewController* front = root->presentedViewController() ? root->presentedViewController() : root;
    const float inset = ZQStyles::topNavInsetHeight();
    auto container = std::make_unique<ui::View>(ui::Rect(0, inset, root->view()->bounds().width(), inset));
    container->setClipsToBounds(true);
    container->setUserInteractionEnabled(true);
    container->setBackgroundColor(ui::Color::clear());
    auto* shownContainer = front->view()->addSubview(std::move(container));
    foregroundView_ = shownContainer;

    auto bar = std::make_unique<HintBarView>();
    bar->setDelegate(this);
    bar->setUserInfo(QVariant::fromValue(VideoPointer(task)));
    bar->setHintViewStyle(1);
    bar->setButtonImage(ZQStyles::navbarToastBackgroundImage());
    bar->setButtonCancelImage(JXImage::getImage(QStringLiteral("video_tip_cancel.png")));
    bar->setOrientation(0);
    bar->setMaximumHeight(MaximumHeight);
    bar->setTopMargin(0);
    bar->setHorizontalMargin(0);
    bar->setAllowGestureTap(true);
    bar->setPresentationAnimation(3);
    ui::Weak<VideoTipUtil> self(this);
    bar->addGestureRecognizer(std::make_unique<ui::TapGestureRecognizer>([self](ui::GestureRecognizer& tap) {
        if (auto* util = self.get()) {
            util->videoTipClick(tap);
        }
    }));
    const QString title = localizedString(task->isCreateFailVideo() ? QStringLiteral("VideoProduce_Fail")
                                                                    : QStringLiteral("VideoProduce_Success"));
    hintView_ = HintBarView::showInView(std::move(bar), shownContainer, ShowSeconds, title);
}

void VideoTipUtil::removeVideoTips()
{
    detachLater(hintView_.get());
    detachLater(foregroundView_.get());
    hintView_ = nullptr;
    foregroundView_ = nullptr;
}

void VideoTipUtil::videoTipClick(ui::GestureRecognizer& recognizer)
{
    if (recognizer.state() != ui::GestureState::Ended) {
        return;
    }
    auto* bar = dynamic_cast<HintBarView*>(recognizer.view());
    if (!bar) {
        return;
    }
    const QVariant info = bar->userInfo();
    if (info.isValid()) {
        const auto video = info.value<VideoPointer>();
        UIManage::sharedUIManage().switchToPersonalPage(video ? QVariant::fromValue(video) : QVariant());
    }
    bar->dismiss();
}

void VideoTipUtil::dismissedHintView(HintBarView& bar)
{
    if (&bar == hintView_.get()) {
        removeVideoTips();
    }
}
