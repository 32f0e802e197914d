#include "screens/feed/feed_screens.h"

#include "core/data/video_creation_file_model.h"
#include "core/feed/feed_hooks.h"
#include "core/transfer/trans_notifications.h"
#include "screens/common/share_sheet.h"
#include "screens/common/status_hud.h"
#include "screens/feed/hot_view_controller.h"
#include "screens/feed/personal_page_view_controller.h"
#include "screens/playback/full_screen_player_view_controller.h"
#include "screens/shell/main_view_controller.h"
#include "screens/shell/ui_manage.h"

#include "platform/ui/alert_controller.h"
#include "platform/ui/navigation_controller.h"

namespace {

double seconds(std::chrono::milliseconds duration)
{
    return std::chrono::duration<double>(duration).count();
}

} // namespace

void installFeedScreens()
{
    MainScreenParts& parts = MainViewController::parts();
    parts.makeHotList = [] { return std::make_unique<HotViewController>(); };
    parts.makePersonalPage = [](const QString& uk) {
        auto page = std::make_unique<PersonalPageViewController>();
        page->setUk(uk);
        return page;
    };
    parts.positionPersonalPage = [](ui::ViewController& page, const QVariant& video) {
        auto* personal = dynamic_cast<PersonalPageViewController*>(&page);
        const auto model = video.value<VideoPointer>();
        if (personal && model) {
            personal->positionWith(model);
        }
    };

    FeedHooks& hooks = FeedHooks::shared();
    hooks.showFailureToast = [](const QString& text, std::chrono::milliseconds duration) {
        StatusHUD::showErrorWithStatus(text, seconds(duration));
    };
    hooks.showSuccessToast = [](const QString& text, std::chrono::milliseconds duration) {
        StatusHUD::showSuccessWithStatus(text, seconds(duration));
    };
    hooks.login = [] { UIManage::sharedUIManage().login(); };
    hooks.showActionSheet = [](std::unique_ptr<ui::AlertController> sheet) {
        UIManage::sharedUIManage().showActionSheet(std::move(sheet));
    };
    hooks.makeFullScreenPlayer = [](ui::View& playerView, ui::Size size, std::function<void()> onClose,
                                    std::function<void()> onGone) -> std::unique_ptr<ui::ViewController> {
        auto screen = std::make_unique<FullScreenPlayerViewController>();
        screen->setSize(size);
        screen->setPlayerView(&playerView);
        screen->setCloseActionBlock(std::move(onClose));
        screen->setGoneBlock(std::move(onGone));
        return screen;
    };
    hooks.openShare = [](const std::shared_ptr<VideoModel>& video) { ShareSheet::showWithVideo(video); };
    hooks.presentOverRoot = [](std::unique_ptr<ui::ViewController> screen) {
        if (auto* root = UIManage::sharedUIManage().rootViewController()) {
            root->topmostController()->presentViewController(std::move(screen), false);
        }
    };
}
