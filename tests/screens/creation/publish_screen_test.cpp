#include "creation_fixture.h"

#include "screens/creation/video_description_view.h"
#include "screens/creation/video_publish_view_controller.h"
#include "screens/creation/video_tags_view.h"

#include "core/creation/creation_notifications.h"
#include "core/data/video_creation_file_model.h"
#include "core/network/base_request.h"
#include "core/network/base_request_model.h"
#include "core/network/zq_error.h"
#include "core/service/zq_settings.h"
#include "core/util/localized_string.h"
#include "screens/common/status_hud.h"

#include "platform/runtime/notification_center.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/text_field.h"
#include "platform/ui/window.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QRectF>

#include <chrono>

namespace {

class PublishScreen : public ::testing::Test, public CreationFixture {
protected:
    VideoPublishViewController& open()
    {
        ZQSettings::setTags(QStringLiteral("[\"旅行\",\"美食\",\"萌宠\"]"));
        video = std::make_shared<VideoModel>();
        video->videoID = QStringLiteral("4711");
        video->videoStatus = VideoStatus::Produced;
        host = std::make_unique<ui::ViewController>();
        driver.window().setRootViewController(host.get());
        driver.settle();
        host->presentViewController(std::make_unique<VideoPublishViewController>(video), false);
        driver.settle();
        return static_cast<VideoPublishViewController&>(*host->presentedViewController());
    }
    ~PublishScreen() override
    {
        closeAlerts();
        driver.window().setRootViewController(nullptr);
        host.reset();
    }

    static std::shared_ptr<BaseRequestModel> reply(int errorCode)
    {
        auto model = std::make_shared<BaseRequestModel>();
        model->setErrorCode(errorCode);
        return model;
    }

    std::shared_ptr<VideoModel> video;
    std::unique_ptr<ui::ViewController> host;
};

TEST_F(PublishScreen, EachReplyHasItsOutcome)
{
    auto& screen = open();
    const QString fail = localizedString(QStringLiteral("VideoPublish_Fail"));
    struct Case {
        const char* name;
        RequestResult result;
        QString alertMessage; // empty: no alert
    };
    const std::vector<Case> cases{
        {"illegal word", RequestResult(reply(4104)), localizedString(QStringLiteral("VideoPublish_IllegalWord"))},
        {"video gone", RequestResult(reply(4101)), {}},
        {"other errno", RequestResult(reply(-6)), localizedString(QStringLiteral("Common_Error"))},
        {"time-out", RequestResult(ZQError(ZQError::TimedOut)), {}},
        {"no connection", RequestResult(ZQError(ZQError::ConnectionFailed)), {}},
        {"HTTP failure", RequestResult(ZQError(ZQError::RequestFailed)),
         localizedString(QStringLiteral("Common_Error"))},
        {"no JSON", RequestResult(), localizedString(QStringLiteral("Common_Error"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        screen.handleReply(c.result);
        driver.settle();
        EXPECT_EQ(alertMessage(), c.alertMessage);
        if (!c.alertMessage.isEmpty()) {
            EXPECT_EQ(ui::AlertController::visibleAlerts().back()->alertTitle(), fail);
        }
        ui::AlertController* alert =
            ui::AlertController::visibleAlerts().empty() ? nullptr : ui::AlertController::visibleAlerts().back();
        if (alert) {
            alert->choose(0); // "VideoPublish_Modify" or "Common_Cancel"
        }
        driver.settle();
        EXPECT_EQ(host->presentedViewController(), &screen); // only success closes it
    }
    EXPECT_TRUE(screen.descView().textView().isEditing()); // the illegal word's button opened the keyboard
}

TEST_F(PublishScreen, SuccessKeepsTheTextAndTheTagsInTapOrder)
{
    auto& screen = open();
    std::shared_ptr<VideoModel> published;
    auto observer = platform::NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(ZQVideoDidPublishNotification),
        [&](const platform::Notification& note) { published = note.object.value<VideoPointer>(); });
    driver.tap(driver.findByText(QStringLiteral("萌宠")));
    driver.tap(driver.findByText(QStringLiteral("旅行")));
    EXPECT_EQ(VideoTagsView::tagString(), QStringLiteral("[\"萌宠\",\"旅行\"]"));
    screen.descView().textView().setText(QStringLiteral("海边"));

    screen.handleReply(RequestResult(reply(0)));
    WAIT_UNTIL(published != nullptr);
    EXPECT_EQ(published, video);
    EXPECT_EQ(video->desc, QStringLiteral("海边"));
    EXPECT_EQ(video->tags, (QStringList{QStringLiteral("萌宠"), QStringLiteral("旅行")}));
    EXPECT_EQ(host->presentedViewController(), nullptr);
}

TEST_F(PublishScreen, RetryPublishesAgainBehindTheHud)
{
    auto& screen = open();
    screen.handleReply(RequestResult(ZQError(ZQError::RequestFailed)));
    driver.settle();
    ASSERT_EQ(alertMessage(), localizedString(QStringLiteral("Common_Error")));
    world.service.faults().add({.path = "/reelix/publish", .stallAt = 0}); // the answer waits until looked at
    ui::AlertController::visibleAlerts().back()->choose(1);                // "Common_Retry"
    WAIT_UNTIL(world.service.faults().stalledCount() == 1);
    driver.settle();
    EXPECT_NE(StatusHUD::HUDForView(screen.view()), nullptr);
    world.service.faults().resumeStalled();
    WAIT_UNTIL(StatusHUD::HUDForView(screen.view()) == nullptr); // the service's answer ends it
}

TEST_F(PublishScreen, AKeyboardThatWouldCoverTheDescriptionLiftsTheScreenAndHidingBringsItBack)
{
    auto& screen = open();
    ui::View* root = screen.view();
    const double height = root->bounds().height();
    const double bottom = screen.descView().frame().maxY();
    auto keyboard = [&](const char* name, double keyboardHeight) {
        platform::NotificationCenter::defaultCenter().post(
            QString::fromLatin1(name), {},
            QVariantMap{{QStringLiteral("frameEnd"), QRectF(0, height - keyboardHeight, 375, keyboardHeight)}});
        driver.advance(std::chrono::milliseconds(400));
        driver.settle();
    };
    keyboard(ui::KeyboardNotification::WillShow, height - bottom - 20); // leaves room: nothing moves
    EXPECT_DOUBLE_EQ(root->frame().y(), 0);
    keyboard(ui::KeyboardNotification::WillShow, height - bottom + 50);
    EXPECT_DOUBLE_EQ(root->frame().y(), -50);
    keyboard(ui::KeyboardNotification::WillHide, 0);
    EXPECT_DOUBLE_EQ(root->frame().y(), 0);
}

} // namespace
