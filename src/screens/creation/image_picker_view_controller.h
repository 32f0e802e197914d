#pragma once
/// The photo step of the creation flow: the phone album and cloud tabs under a two-button switch, the picked-photo
/// strip at the bottom, the limits on the number of photos, and the way on to the theme screen.

#include "screens/common/base_view_controller.h"

#include "platform/runtime/connection.h"
#include "platform/ui/weak.h"

#include <memory>
#include <vector>

class ImagePickedModel;
class ImagePickedViewController;
class ImageSegmentedControl;
class LocalPhotoViewController;
class ThemeModel;
class ThemePickerViewController;
class VideoModel;

/// The theme catalogue as the theme screen shows it; one list for the whole flow, so that going back to the
/// photos and on again keeps it (the theme screen names it ThemeList too).
using ThemeList = std::vector<std::shared_ptr<ThemeModel>>;

class ImagePickerViewController final : public BaseViewController {
public:
    static constexpr double SwitchDuration = 0.2;

    explicit ImagePickerViewController(std::shared_ptr<VideoModel> videoModel);
    ~ImagePickerViewController() override;

    /// The list the theme screens of this flow share (the host's, when it opened the flow at the theme step).
    void setThemeList(std::shared_ptr<ThemeList> themeList) { themeList_ = std::move(themeList); }
    const std::shared_ptr<ThemeList>& themeList() const { return themeList_; }
    /// The one theme screen this step pushes, made on first use; back from it, the step keeps it for the next push,
    /// so that its scroll position and its choice stay. The host hands in the one it stacked above this step.
    void setThemePickerController(ThemePickerViewController& themePicker);
    ThemePickerViewController* themePickerController() const { return themePicker_.get(); }
    /// True within the limit; otherwise the maximum alert and false.
    bool maximumImagePickedCheck(unsigned count);
    /// True with at least five photos; otherwise the minimum alert and false.
    bool minimumImagePickedCheck();
    /// The step's "NextStep".
    void nextStep();

    const std::shared_ptr<VideoModel>& videoModel() const { return videoModel_; }
    ImageSegmentedControl& segmentedControl() { return *segmented_; }
    LocalPhotoViewController& localPhotoController() { return *local_; }
    ui::ViewController& cloudImageController() { return *cloud_; }
    ImagePickedViewController& imagePickedController() { return *picked_; }
    ui::View* contentView() const { return content_; }
    bool isShowingCloudTab() const { return showingCloud_; }
    bool isTransitioning() const { return transitioning_; }

protected:
    void viewDidLoad() override;

private:
    void switchTabs();
    void handlePicked(const std::shared_ptr<ImagePickedModel>& model);
    void followStrip(const ui::Rect& stripFrame);
    void updateNextItem();
    void showAlert(const QString& message, const QString& button);

    std::shared_ptr<VideoModel> videoModel_;
    ImageSegmentedControl* segmented_ = nullptr;
    ui::View* content_ = nullptr;
    LocalPhotoViewController* local_ = nullptr;
    ui::ViewController* cloud_ = nullptr;
    ImagePickedViewController* picked_ = nullptr;
    std::shared_ptr<ThemeList> themeList_ = std::make_shared<ThemeList>();
    ui::Weak<ThemePickerViewController> themePicker_;
    std::unique_ptr<ThemePickerViewController> keptThemePicker_; // while it is off the stack
    bool showingCloud_ = false;
    bool transitioning_ = false;
    bool switchingToCloud_ = false;
    std::vector<platform::Connection> observers_;
};

/// The navigation host of the creation flow, presented by the home screen or the personal page.
class VideoProduceViewController final : public AppNavigationController {
public:
    /// Null makes a new video.
    explicit VideoProduceViewController(std::shared_ptr<VideoModel> videoModel = nullptr);

    const std::shared_ptr<VideoModel>& videoModel() const { return videoModel_; }

private:
    std::shared_ptr<VideoModel> videoModel_;
};
