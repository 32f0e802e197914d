#include "screens/creation/image_picker_view_controller.h"

#include "screens/creation/cloud_time_line_view_controller.h"
#include "screens/creation/creation_log.h"
#include "screens/creation/image_picked_view_controller.h"
#include "screens/creation/image_picker_manage.h"
#include "screens/creation/image_segmented_control.h"
#include "screens/creation/local_photo_view_controller.h"
#include "screens/creation/theme_picker_view_controller.h"

#include "core/account/jx_user.h"
#include "core/creation/creation_notifications.h"
#include "core/creation/image_picked_model.h"
#include "core/creation/video_model_additions.h"
#include "core/service/zq_settings.h"
#include "core/util/localized_string.h"
#include "screens/common/zq_styles.h"

#include "platform/runtime/notification_center.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/animation.h"

namespace {

constexpr double ControlInset = 12;
constexpr double ControlGap = 6;
constexpr double ControlHeight = 32;
constexpr double FollowDuration = 0.25;

} // namespace

ImagePickerViewController::ImagePickerViewController(std::shared_ptr<VideoModel> videoModel)
    : videoModel_(std::move(videoModel))
{
    setTitle(localizedString(QStringLiteral("PhotoTitle")));
}

ImagePickerViewController::~ImagePickerViewController()
{
    observers_.clear();
    if (picked_) {
        picked_->onFrameChange = nullptr;
    }
}

void ImagePickerViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setNavgationDefaultStyle();
    setCustomeTitle(navigationItem(), localizedString(QStringLiteral("PhotoTitle")));
    setLeftItemText(localizedString(QStringLiteral("Common_Cancel")), [this] {
        if (auto* navigation = navigationController()) {
            navigation->dismissViewController(true);
        }
    });
    setRightItemText(localizedString(QStringLiteral("NextStep")), [this] { nextStep(); });
    updateNextItem();

    ui::View* root = view();
    root->setBackgroundColor(ui::Color::hex(QStringLiteral("#2b2b38")));
    const double top = ZQStyles::topNavInsetHeight() + ControlGap;
    segmented_ = root->add<ImageSegmentedControl>(
        ui::Rect(ControlInset, top, root->bounds().width() - 2 * ControlInset, ControlHeight));
    segmented_->setActionCallBack([this] { switchTabs(); });
    const double contentTop = segmented_->frame().maxY() + ControlGap;
    content_ =
        root->add<ui::View>(ui::Rect(0, contentTop, root->bounds().width(), root->bounds().height() - contentTop));
    content_->setAutoresizingMask(ui::FlexibleSize);
    content_->setBackgroundColor(ui::Color::clear());
    content_->setClipsToBounds(true);

    local_ = static_cast<LocalPhotoViewController*>(
        addChildViewController(std::make_unique<LocalPhotoViewController>(videoModel_)));
    local_->view()->setFrame(content_->bounds());
    local_->view()->setAutoresizingMask(ui::FlexibleSize);
    content_->addSubview(*local_->view());

    cloud_ = addChildViewController(makeCloudTimeLine(videoModel_));

    picked_ = static_cast<ImagePickedViewController*>(
        addChildViewController(std::make_unique<ImagePickedViewController>(videoModel_)));
    ui::View* strip = picked_->view();
    strip->setFrame({0, root->bounds().height(), root->bounds().width(), strip->frame().height()});
    root->addSubview(*strip);
    picked_->onFrameChange = [this](const ui::Rect& frame) { followStrip(frame); };

    observers_.push_back(platform::NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(ZQImagePickedNotification), [this](const platform::Notification& note) {
            if (auto model = note.object.value<ImagePickedPointer>()) {
                handlePicked(model);
            }
        }));
}

void ImagePickerViewController::followStrip(const ui::Rect& stripFrame)
{
    if (picked_->isExpanded()) {
        return;
    }
    const double height = std::max(0.0, stripFrame.y() - segmented_->frame().maxY() - ControlGap);
    ui::animate(FollowDuration, [this, height] {
        content_->setFrame({content_->frame().x(), content_->frame().y(), content_->frame().width(), height});
    });
}

void ImagePickerViewController::switchTabs()
{
    const bool toCloud = !showingCloud_;
    if (transitioning_) {
        // The control moved its highlight already; put it back on the tab that is coming.
        segmented_->select(switchingToCloud_ ? 1 : 0);
        return;
    }
    transitioning_ = true;
    switchingToCloud_ = toCloud;
    ui::ViewController* from = showingCloud_ ? cloud_ : static_cast<ui::ViewController*>(local_);
    ui::ViewController* to = toCloud ? cloud_ : static_cast<ui::ViewController*>(local_);
    to->view()->setFrame(from->view()->bounds());
    to->view()->setAutoresizingMask(ui::FlexibleSize);
    from->beginAppearance(false, true);
    to->beginAppearance(true, true);
    // A flip about the vertical axis: the old tab turns away while the new one turns in.
    ui::View* fromView = from->view();
    ui::View* toView = to->view();
    toView->setTransform(ui::Transform::scale(0.001, 1));
    content_->addSubview(*toView);
    ui::AnimationOptions options;
    options.duration = SwitchDuration;
    options.curve = ui::Timing::EaseIn;
    ui::Weak<ImagePickerViewController> weak(this);
    ui::animate(
        options,
        [fromView, toView] {
            fromView->setTransform(ui::Transform::scale(0.001, 1));
            toView->setTransform(ui::Transform::identity());
        },
        [weak, from, to, toCloud](bool) {
            auto* self = weak.get();
            if (!self) {
                return;
            }
            (void)from->view()->removeFromSuperview();
            from->view()->setTransform(ui::Transform::identity());
            from->endAppearance();
            to->endAppearance();
            self->showingCloud_ = toCloud;
            self->transitioning_ = false;
        });
}

void ImagePickerViewController::handlePicked(const std::shared_ptr<ImagePickedModel>& model)
{
    if (VideoModelAdditions::imageIsPicked(*videoModel_, *model)) {
        VideoModelAdditions::unpickedImage(*videoModel_, *model);
    } else if (maximumImagePickedCheck(VideoModelAdditions::imagePickedCount(*videoModel_) + 1)) {
        VideoModelAdditions::pickedImage(*videoModel_, *model);
    }
    // The strip follows what the model decided, so a refused pick never shows there.
    picked_->handlePicked(model);
    updateNextItem();
    VideoModelAdditions::saveStatus(*videoModel_, VideoStatus::DraftAtPhotos);
}

void ImagePickerViewController::updateNextItem()
{
    setRightItemEnable(VideoModelAdditions::hasImagePicked(*videoModel_));
}

bool ImagePickerViewController::maximumImagePickedCheck(unsigned count)
{
    const int limit = ImagePickerManage::sharedImagePickerManage().imagePickedLimit();
    if (count <= unsigned(std::max(0, limit))) {
        return true;
    }
    showAlert(localizedString(QStringLiteral("VideoProduce_Maximum_ImagePicked")).arg(limit),
              localizedString(QStringLiteral("Common_OK")));
    return false;
}

bool ImagePickerViewController::minimumImagePickedCheck()
{
    if (VideoModelAdditions::imagePickedCount(*videoModel_) >= unsigned(ImagePickerManage::MinimumImagePicked)) {
        return true;
    }
    showAlert(
        localizedString(QStringLiteral("VideoProduce_Minimum_ImagePicked")).arg(ImagePickerManage::MinimumImagePicked),
        localizedString(QStringLiteral("Common_Confirm")));
    return false;
}

void ImagePickerViewController::showAlert(const QString& message, const QString& button)
{
    auto alert = std::make_unique<ui::AlertController>(QString(), message);
    alert->addAction({button, ui::AlertActionStyle::Cancel, {}});
    ui::AlertController::show(std::move(alert));
}

void ImagePickerViewController::nextStep()
{
    const bool loggedIn = JXUser::isLogin();
    if (!loggedIn) {
        creationlog::count(QString::fromLatin1(creationlog::UnloginUserConvert),
                           QStringLiteral("ImagePicker_NextStep"));
    }
    creationlog::event(QStringLiteral("tallyo_unlogin_nextstepcount"), QStringLiteral("clicknextstep"));
    if (!loggedIn && !ZQSettings::isTallyoVideoNextStepClickLoged()) {
        creationlog::event(QStringLiteral("tallyo_unlogin_click_nextstep"), QStringLiteral("clicknextstep"));
        ZQSettings::setTallyoVideoNextStepClickLoged(true);
    }
    if (!picked_->hasImageDeleted()) {
        showAlert(localizedString(QStringLiteral("LocalPhoto_Deleted")), localizedString(QStringLiteral("Common_OK")));
        return;
    }
    if (!minimumImagePickedCheck()) {
        return;
    }
    if (!maximumImagePickedCheck(VideoModelAdditions::imagePickedCount(*videoModel_))) {
        return;
    }
    if (!themePicker_) {
        auto made = std::make_unique<ThemePickerViewController>(videoModel_, themeList_);
        setThemePickerController(*made);
        keptThemePicker_ = std::move(made);
    }
    auto* navigation = navigationController();
    // Without a kept one the theme screen is still on its way back from the stack.
    if (navigation && keptThemePicker_) {
        navigation->pushViewController(std::move(keptThemePicker_), true);
    }
}

void ImagePickerViewController::setThemePickerController(ThemePickerViewController& themePicker)
{
    themePicker_ = &themePicker;
    ui::Weak<ImagePickerViewController> self(this);
    themePicker.setKeeper([self](std::unique_ptr<ui::ViewController> popped) -> std::unique_ptr<ui::ViewController> {
        auto* step = self.get();
        if (!step || popped.get() != step->themePicker_.get()) {
            return popped;
        }
        step->keptThemePicker_.reset(static_cast<ThemePickerViewController*>(popped.release()));
        return nullptr;
    });
}

VideoProduceViewController::VideoProduceViewController(std::shared_ptr<VideoModel> videoModel)
    : videoModel_(videoModel ? std::move(videoModel) : std::make_shared<VideoModel>())
{
    std::vector<std::unique_ptr<ui::ViewController>> stack;
    auto themes = std::make_shared<ThemeList>();
    if (videoModel_->videoStatus == VideoStatus::Produced) {
        auto editable = VideoModelAdditions::toEditable(*videoModel_);
        videoModel_ = editable;
        if (VideoModelAdditions::allowsImageEditing(*videoModel_)) {
            stack.push_back(std::make_unique<ImagePickerViewController>(videoModel_));
        } else {
            stack.push_back(std::make_unique<ThemePickerViewController>(videoModel_, themes));
        }
    } else if (videoModel_->videoStatus == VideoStatus::DraftAtTheme) {
        auto photos = std::make_unique<ImagePickerViewController>(videoModel_);
        photos->setThemeList(themes);
        auto theme = std::make_unique<ThemePickerViewController>(videoModel_, themes);
        photos->setThemePickerController(*theme);
        stack.push_back(std::move(photos));
        stack.push_back(std::move(theme));
    } else {
        stack.push_back(std::make_unique<ImagePickerViewController>(videoModel_));
    }
    setViewControllers(std::move(stack));
}
