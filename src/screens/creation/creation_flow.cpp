#include "screens/creation/creation_flow.h"

#include "screens/creation/image_picker_manage.h"
#include "screens/creation/image_picker_view_controller.h"
#include "screens/creation/video_tip_util.h"

#include "core/creation/catalogue_manage.h"
#include "core/creation/video_create_manage.h"
#include "core/creation/video_producer.h"
#include "core/transfer/trans_notifications.h"
#include "screens/common/status_hud.h"
#include "screens/shell/main_view_controller.h"
#include "screens/shell/ui_manage.h"

#include "platform/runtime/registry.h"
#include "platform/ui/alert_controller.h"

namespace creationflow {
namespace {

struct FlowState {
    NicknameEditor nicknameEditor;
    std::shared_ptr<VideoProducerPresenter> presenter;
    std::unique_ptr<VideoTipUtil> videoTipUtil = std::make_unique<VideoTipUtil>();
};

FlowState& state()
{
    return platform::shared<FlowState>();
}

class Presenter final : public VideoProducerPresenter {
public:
    void showAlert(const QString& message, const QString& cancelTitle, const QStringList& otherTitles,
                   std::function<void(int)> answer) override
    {
        auto alert = std::make_unique<ui::AlertController>(QString(), message);
        int index = 0;
        if (!cancelTitle.isEmpty()) {
            const int chosen = index++;
            alert->addAction({cancelTitle, ui::AlertActionStyle::Cancel, [answer, chosen] {
                                  if (answer) {
                                      answer(chosen);
                                  }
                              }});
        }
        for (const QString& title : otherTitles) {
            const int chosen = index++;
            alert->addAction({title, ui::AlertActionStyle::Default, [answer, chosen] {
                                  if (answer) {
                                      answer(chosen);
                                  }
                              }});
        }
        ui::AlertController::show(std::move(alert));
    }

    void showErrorWithStatus(const QString& text) override { StatusHUD::showErrorWithStatus(text); }

    void login(std::function<void()> closedWithoutLogin) override
    {
        UIManage::sharedUIManage().login(std::move(closedWithoutLogin));
    }

    void modifyNickname(std::function<void(bool, const QString&)> done) override
    {
        if (state().nicknameEditor) {
            state().nicknameEditor(std::move(done));
        } else if (done) {
            done(false, QString());
        }
    }

    void switchToPersonalPage(const std::shared_ptr<VideoModel>& video) override
    {
        UIManage::sharedUIManage().switchToPersonalPage(video ? QVariant::fromValue(VideoPointer(video)) : QVariant());
    }
};

} // namespace

void setNicknameEditor(NicknameEditor editor)
{
    state().nicknameEditor = std::move(editor);
}

std::shared_ptr<VideoProducerPresenter> makePresenter()
{
    return std::make_shared<Presenter>();
}

void install()
{
    state().presenter = makePresenter();
    VideoProducer::sharedVideoProducer().setPresenter(state().presenter);
    (void)ImagePickerManage::sharedImagePickerManage();

    ShellHooks& shell = UIManage::hooks();
    shell.showVideoTip = [](const QVariant& task) { state().videoTipUtil->showVideoTip(task.value<VideoPointer>()); };
    shell.removeVideoTips = [] { state().videoTipUtil->removeVideoTips(); };

    // The creation managers hear launch, login, logout and the foreground from the coordinator's launch on.
    auto& managers = shell.managerHooks;
    managers.emplace_back([] { VideoPublishManage::sharedVideoPublishManage().addNotification(); });
    managers.emplace_back([] { ThemePickerManage::sharedThemePickerManage().addNotification(); });
    managers.emplace_back([] { MusicPickerManage::sharedMusicPickerManage().addNotification(); });

    MainScreenParts& parts = MainViewController::parts();
    parts.localDraft = []() -> std::optional<QVariant> {
        if (auto draft = VideoCreateManage::sharedVideoCreateManage().getLocalDraftVideo()) {
            return QVariant::fromValue(VideoPointer(draft));
        }
        return std::nullopt;
    };
    parts.deleteDraft = [](const QVariant&) { VideoCreateManage::sharedVideoCreateManage().deleteLocalDraftVideo(); };
    parts.makeCreation = [](const QVariant& draft) -> std::unique_ptr<ui::ViewController> {
        return std::make_unique<VideoProduceViewController>(draft.value<VideoPointer>());
    };
}

} // namespace creationflow
