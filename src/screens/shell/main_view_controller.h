#pragma once
/// The home screen: the hot feed and the user's page under two title tabs, a floating create button that offers
/// to continue a draft, a settings button and a one-time guide bubble.

#include "screens/common/base_table_view_controller.h"
#include "screens/common/base_view_controller.h"

#include "platform/runtime/connection.h"
#include "platform/ui/view_controller.h"

#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

namespace ui {
class Button;
}
class GuideBubbleView;

/// The screens of other folders that the home screen shows; the app installs them.
struct MainScreenParts {
    std::function<std::unique_ptr<ui::ViewController>()> makeHotList;
    std::function<std::unique_ptr<ui::ViewController>(const QString& uk)> makePersonalPage;
    /// Scrolls the user's page to a video (or to its top for a null one).
    std::function<void(ui::ViewController& page, const QVariant& video)> positionPersonalPage;
    std::function<std::unique_ptr<ui::ViewController>()> makeSettings;
    /// The newest unfinished creation task, if any.
    std::function<std::optional<QVariant>()> localDraft;
    std::function<void(const QVariant& draft)> deleteDraft;
    /// The creation screen for a draft, or for a new video with a null one.
    std::function<std::unique_ptr<ui::ViewController>(const QVariant& draft)> makeCreation;
};

class MainViewController final : public BaseViewController, public BaseTableViewProtocol {
public:
    static constexpr double CreateButtonSize = 62;
    static constexpr double CreateButtonBottom = 15;
    static constexpr double DimmedAlpha = 0.2;
    static constexpr double FadeSeconds = 0.3;

    MainViewController();
    ~MainViewController() override;

    static MainScreenParts& parts();

    void setSelectedIndex(int index);
    int selectedIndex() const { return selected_; }
    void makeCreateBtnEnable(bool enabled);
    void creatVideoBtnAction();
    void settingBtnAction();
    /// The children report their list drags here: the create button dims while a list is dragged.
    void tableViewWillBeginDragging(ui::ScrollView& scrollView) override;
    void tableViewDidEndDragging(ui::ScrollView& scrollView) override;

    ui::Button* creatVideoBtn() const { return createButton_; }
    ui::Button* tabButton(int tag) const;
    GuideBubbleView* guideBubbleView() const;
    ui::ViewController* selectViewController() const { return selectedChild_; }

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

private:
    void switchAction(ui::Button& button);
    void setNavigationItem();
    void showReleaseGuide();
    void switchToPersonalPage(const QVariant& video);
    void fadeCreateButton(double alpha);
    ui::ViewController* child(int tag);
    void openCreation(const QVariant& draft);

    ui::ViewController* hot_ = nullptr;
    ui::ViewController* personal_ = nullptr;
    ui::ViewController* selectedChild_ = nullptr;
    ui::Button* createButton_ = nullptr;
    ui::View* titleView_ = nullptr;
    std::unique_ptr<GuideBubbleView> guideBubbleView_;
    platform::Connection guideObserver_;
    int selected_ = 0;
    bool isInHiddenAnimation_ = false;
    bool isInVisibleAnimation_ = false;
    unsigned fadeGeneration_ = 0; // the latest fade or enable wins
    platform::Connection switchObserver_;
};
