#include "kits/feedback/fenn_interface.h"

#include "kits/feedback/fenn_base_view_controller.h"
#include "kits/feedback/fenn_engine.h"
#include "kits/feedback/fenn_feedback_input_view_controller.h"
#include "kits/feedback/fenn_feedback_list_view_controller.h"
#include "kits/feedback/fenn_web_view_controller.h"
#include "kits/feedback/user_app_info_manager.h"
#include "platform/runtime/registry.h"

namespace feedback {

namespace {

struct PictureSource {
    platform::PhotoLibrary* library = nullptr;
};

void replace(std::optional<ui::Color>& field, const std::optional<ui::Color>& value)
{
    if (value) {
        field = value;
    }
}

} // namespace

FennInterface& FennInterface::getInstance()
{
    return platform::shared<FennInterface>();
}

void FennInterface::fennInitAppInfo(const QString& appInfo, const QString& version,
                                    const std::optional<QString>& userID, const QString& face, qint32 source,
                                    const QString& referer, const QString& korvoCuid, const QString& extraString,
                                    bool isTranslucent)
{
    UserApplicationModel& model = UserAppInfoManager::getInstance().getUserAppModel();
    model.appBundelID = appInfo;
    model.appVersion = version;
    model.userID = userID;
    model.extraString = extraString;
    model.userFaceUrl = face;
    model.source = source;
    model.refererUrl = referer;
    model.korvoCuid = korvoCuid;
    model.resetTheme();
    model.isTranslucentFlag = isTranslucent;
}

void FennInterface::setRootBgColor(OptionalColor rootBgColor, OptionalColor titleBgColor, OptionalColor titleTextColor,
                                   OptionalColor titleControlColor, OptionalColor titleControlHoverColor,
                                   OptionalColor inputTextBgColor, OptionalColor inputHintColor,
                                   OptionalColor inputTextColor, OptionalColor timeBgColor, OptionalColor timeTextColor,
                                   OptionalColor listBgColor, OptionalColor listTextColor)
{
    UserApplicationModel& model = UserAppInfoManager::getInstance().getUserAppModel();
    replace(model.rootBgColor, rootBgColor);
    replace(model.titleBgColor, titleBgColor);
    replace(model.titleTextColor, titleTextColor);
    replace(model.titleControlColor, titleControlColor);
    replace(model.titleControlHoverColor, titleControlHoverColor);
    replace(model.inputTextBgColor, inputTextBgColor);
    replace(model.inputHintColor, inputHintColor);
    replace(model.inputTextColor, inputTextColor);
    replace(model.timeBgColor, timeBgColor);
    replace(model.timeTextColor, timeTextColor);
    replace(model.listBgColor, listBgColor);
    replace(model.listTextColor, listTextColor);
}

void FennInterface::setTitleLabelFont(const std::optional<ui::Font>& titleLabelFont,
                                      const std::optional<ui::Font>& rightButtonFont)
{
    UserApplicationModel& model = UserAppInfoManager::getInstance().getUserAppModel();
    if (titleLabelFont) {
        model.titleLabelFont = *titleLabelFont;
    }
    if (rightButtonFont) {
        model.rightButtonFont = *rightButtonFont;
    }
}

void FennInterface::updateUserFaceUrl(const QString& url)
{
    UserAppInfoManager::getInstance().getUserAppModel().userFaceUrl = url;
}

std::unique_ptr<ui::ViewController> FennInterface::fennGetWebViewController()
{
    return std::make_unique<FennWebViewController>(FennWebViewController::HelpList);
}

std::unique_ptr<ui::ViewController> FennInterface::fennGetFeedbackListController()
{
    return std::make_unique<FennFeedbackListViewController>();
}

void FennInterface::fennGotoInputController(ui::ViewController& presenter)
{
    auto compose = std::make_unique<FennFeedbackInputViewController>();
    compose->setNaviController(presenter.navigationController());
    presenter.presentViewController(std::make_unique<MyUINavigationController>(std::move(compose)), true);
}

QString FennInterface::entryRefererUrl()
{
    return FennEngine::serviceRoot() + QStringLiteral("?m=Index&a=g");
}

void FennInterface::setPhotoLibrary(platform::PhotoLibrary* library)
{
    platform::shared<PictureSource>().library = library;
}

platform::PhotoLibrary* FennInterface::photoLibrary()
{
    return platform::shared<PictureSource>().library;
}

} // namespace feedback
