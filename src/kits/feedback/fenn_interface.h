#pragma once
/// The face the feedback kit shows the host app: it takes the app's identity and theme and hands out the
/// kit's screens.

#include "platform/ui/color.h"
#include "platform/ui/font.h"

#include <QString>
#include <memory>
#include <optional>

namespace platform {
class PhotoLibrary;
}

namespace ui {
class ViewController;
}

namespace feedback {

class FennInterface {
public:
    using OptionalColor = std::optional<ui::Color>;

    /// The shared interface object; it keeps nothing itself, everything goes into the shared client model.
    static FennInterface& getInstance();

    /// Stores the app's identity, resets the theme (all but the list colours) and sets the bar's translucency.
    void fennInitAppInfo(const QString& appInfo, const QString& version, const std::optional<QString>& userID,
                         const QString& face, qint32 source, const QString& referer, const QString& korvoCuid,
                         const QString& extraString, bool isTranslucent);
    /// Each colour that is given replaces the theme's; none leaves it.
    void setRootBgColor(OptionalColor rootBgColor, OptionalColor titleBgColor, OptionalColor titleTextColor,
                        OptionalColor titleControlColor, OptionalColor titleControlHoverColor,
                        OptionalColor inputTextBgColor, OptionalColor inputHintColor, OptionalColor inputTextColor,
                        OptionalColor timeBgColor, OptionalColor timeTextColor, OptionalColor listBgColor,
                        OptionalColor listTextColor);
    void setTitleLabelFont(const std::optional<ui::Font>& titleLabelFont,
                           const std::optional<ui::Font>& rightButtonFont);
    void updateUserFaceUrl(const QString& url);

    /// A new FAQ page, for the host to push on its navigation controller.
    std::unique_ptr<ui::ViewController> fennGetWebViewController();
    std::unique_ptr<ui::ViewController> fennGetFeedbackListController();
    /// Presents the compose screen for a new thread over `presenter`, in a navigation controller of its own.
    void fennGotoInputController(ui::ViewController& presenter);

    /// The referer the host passes to fennInitAppInfo: the service's entry address with "?m=Index&a=g".
    static QString entryRefererUrl();

    /// Where the compose screen picks pictures from; the host supplies the phone's album.
    static void setPhotoLibrary(platform::PhotoLibrary* library);
    static platform::PhotoLibrary* photoLibrary();
};

} // namespace feedback
