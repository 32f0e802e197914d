#include "screens/creation/video_publish_view_controller.h"

#include "screens/creation/creation_log.h"
#include "screens/creation/video_description_view.h"
#include "screens/creation/video_tags_view.h"

#include "core/creation/catalogue_manage.h"
#include "core/creation/creation_notifications.h"
#include "core/data/video_creation_file_model.h"
#include "core/network/base_request_model.h"
#include "core/network/zq_error.h"
#include "core/service/zq_settings.h"
#include "core/transfer/trans_notifications.h"
#include "core/util/localized_string.h"
#include "screens/common/status_hud.h"
#include "screens/common/view_additions.h"
#include "screens/common/zq_styles.h"

#include "platform/runtime/notification_center.h"
#include "platform/storage/json.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/animation.h"
#include "platform/ui/button.h"
#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/image_view.h"
#include "platform/ui/screen.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/text_field.h"

#include <QRectF>
#include <QUrl>

namespace {

constexpr double Margin = 12;
constexpr double CoverTop = 44;
constexpr double DescriptionGap = 24;
constexpr double DescriptionHeight = 74;
constexpr double TagsGap = 12;
constexpr double ButtonWidth = 60;
constexpr double ButtonHeight = 44;
constexpr double KeyboardMove = 0.25;
constexpr double TimeoutToast = 1.5;

QStringList tagTitles(const QVariant& value)
{
    QStringList titles;
    for (const QVariant& entry : value.toList()) {
        if (entry.typeId() == QMetaType::QString) {
            titles.append(entry.toString());
        }
    }
    return titles;
}

} // namespace

VideoThumbnailView::VideoThumbnailView(const VideoModel& video)
    : View(ui::Rect(0, 0, video.isPortrait() ? 103 : 275, 155))
{
    image_ = add<ui::ImageView>(bounds());
    image_->setContentMode(ui::ContentMode::ScaleAspectFill);
    image_->setClipsToBounds(true);
    const QUrl url(video.coverDlink);
    const ui::Image placeholder =
        ui::Image::named(video.isPortrait() ? QStringLiteral("videopublish_placeholder1.png")
                                            : QStringLiteral("videopublish_placeholder2.png"));
    image_->setImageUrl(url.isValid() && !url.scheme().isEmpty() ? url : QUrl(), placeholder, video.coverMD5);
}

VideoPublishViewController::VideoPublishViewController(std::shared_ptr<VideoModel> videoModel)
    : videoModel_(std::move(videoModel))
{}

VideoPublishViewController::~VideoPublishViewController()
{
    observers_.clear();
}

void VideoPublishViewController::loadView()
{
    const ui::Rect full = ui::Screen::main() ? ui::Screen::main()->bounds() : ui::Rect(0, 0, 375, 667);
    auto scroll = std::make_unique<ui::ScrollView>(full);
    scroll->setAlwaysBounceVertical(true);
    scroll->setBackgroundColor(ZQStyles::rootViewBackgroundColor());
    scroll_ = scroll.get();
    setView(std::move(scroll));
}

void VideoPublishViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    ui::View* root = view();
    const double width = root->bounds().width();

    auto* background = root->add<ui::ImageView>(ui::Image::named(QStringLiteral("videopublish_background.png")));
    background->setFrame({0, 0, width, background->image().size().height});

    auto* cover = root->add<VideoThumbnailView>(*videoModel_);
    cover->setFrame({(width - cover->frame().width()) / 2, CoverTop, cover->frame().width(), cover->frame().height()});

    descView_ = root->add<VideoDescriptionView>(
        ui::Rect(Margin, cover->frame().maxY() + DescriptionGap, width - 2 * Margin, DescriptionHeight));

    tagView_ = root->add<VideoTagsView>(width - 2 * Margin, 26, 6, 6, ui::Font::system(12));
    tagView_->setFrame({Margin, descView_->frame().maxY() + TagsGap, width - 2 * Margin, 0});
    setupTags();

    auto makeButton = [&](const QString& title, ui::HorizontalAlignment alignment, double x) {
        auto* button = root->add<ui::Button>(ui::Rect(x, 0, ButtonWidth, ButtonHeight));
        button->setTitle(title);
        button->setTitleColor(ui::Color::white());
        button->setTitleColor(ui::Color::hex(QStringLiteral("#cccccc")), ui::StateHighlighted);
        button->setFont(ui::Font::system(16));
        button->setContentHorizontalAlignment(alignment);
        return button;
    };
    cancelButton_ = makeButton(QStringLiteral("取消"), ui::HorizontalAlignment::Left, Margin);
    cancelButton_->addAction(
        ui::ControlEvent::TouchUpInside, [this](ui::Control&) { cancelAction(); }, this);
    publishButton_ = makeButton(QStringLiteral("发布"), ui::HorizontalAlignment::Right, width - Margin - ButtonWidth);
    publishButton_->addAction(
        ui::ControlEvent::TouchUpInside, [this](ui::Control&) { publishAction(); }, this);

    auto& center = platform::NotificationCenter::defaultCenter();
    observers_.push_back(
        center.addObserver(QString::fromLatin1(ui::KeyboardNotification::WillShow),
                           [this](const platform::Notification& note) { keyboardWillShow(note.userInfo); }));
    observers_.push_back(center.addObserver(QString::fromLatin1(ui::KeyboardNotification::WillHide),
                                            [this](const platform::Notification&) { keyboardWillHide(); }));

    // A tap on the background ends editing, and lets the buttons and the tags have their touches.
    auto tap = std::make_unique<ui::TapGestureRecognizer>(
        [this](ui::GestureRecognizer&) { descView_->resignFirstResponder(); });
    tap->setCancelsTouchesInView(false);
    root->addGestureRecognizer(std::move(tap));
}

void VideoPublishViewController::setupTags()
{
    const QVariant stored = ZQSettings::tags();
    if (stored.typeId() == QMetaType::QString && !stored.toString().isEmpty()) {
        const auto parsed = platform::parseJson(stored.toString().toUtf8());
        tagView_->setVideoPublishTags(parsed.ok() ? tagTitles(parsed.value()) : QStringList());
        return;
    }
    auto& manage = VideoPublishManage::sharedVideoPublishManage();
    manage.resetTagsVersion();
    tagsQuery_ = manage.queryTagsWithCallBack(
        [this](const QVariantList& tags, RequestTag) { tagView_->setVideoPublishTags(tagTitles(tags)); });
}

void VideoPublishViewController::cancelAction()
{
    dismissViewController(true);
}

void VideoPublishViewController::publishAction()
{
    const QString description = descView_->desc();
    if (!description.isEmpty()) {
        creationlog::count(QString::fromLatin1(creationlog::VideoPublish), QStringLiteral("VideoPublish_HasDesc"));
    }
    creationlog::count(QString::fromLatin1(creationlog::VideoPublish), QStringLiteral("VideoPublish_Publish"));
    StatusHUD::showInView(view(), localizedString(QStringLiteral("VideoPublishing")), HUDMaskType::Clear);

    publishCallback_ = std::make_shared<HttpCallBack>();
    publishTie_ = publishCallback_->tieToOwner();
    publishCallback_->setDoneBlock([this](const RequestResult& result, RequestTag) { handleReply(result); });
    VideoPublishManage::sharedVideoPublishManage().videoPublishWithVideoModel(
        videoModel_, description, VideoTagsView::tagArray(), publishCallback_);
}

void VideoPublishViewController::handleReply(const RequestResult& result)
{
    StatusHUD::dismissForView(view());
    if (auto model = result.model<BaseRequestModel>()) {
        switch (model->errorCode()) {
        case 0:
            successAction();
            return;
        case IllegalWord:
            illegalWordAction();
            return;
        case VideoNotExist:
            StatusHUD::showErrorWithStatus(localizedString(QStringLiteral("VideoPublish_NotExist")));
            return;
        default:
            otherErrorAction();
            return;
        }
    }
    if (const ZQError* error = result.error()) {
        if (error->code() == ZQError::ConnectionFailed || error->code() == ZQError::TimedOut) {
            StatusHUD::showErrorWithStatus(localizedString(QStringLiteral("Http_Error_Tip7")), TimeoutToast);
        } else {
            otherErrorAction();
        }
        return;
    }
    // A reply that is no model (no JSON) is a failure the user may retry, not silence.
    otherErrorAction();
}

void VideoPublishViewController::successAction()
{
    videoModel_->desc = descView_->desc();
    videoModel_->tags = VideoTagsView::tagArray();
    auto video = videoModel_;
    dismissViewController(true, [video] {
        StatusHUD::showSuccessWithStatus(localizedString(QStringLiteral("VideoPublish_Success")));
        platform::NotificationCenter::defaultCenter().post(QString::fromLatin1(ZQVideoDidPublishNotification),
                                                           QVariant::fromValue(VideoPointer(video)));
    });
}

void VideoPublishViewController::illegalWordAction()
{
    auto alert = std::make_unique<ui::AlertController>(localizedString(QStringLiteral("VideoPublish_Fail")),
                                                       localizedString(QStringLiteral("VideoPublish_IllegalWord")));
    ui::Weak<VideoPublishViewController> weak(this);
    alert->addAction({localizedString(QStringLiteral("VideoPublish_Modify")), ui::AlertActionStyle::Default, [weak] {
                          if (auto* screen = weak.get()) {
                              screen->descView().becomeFirstResponder();
                          }
                      }});
    ui::AlertController::show(std::move(alert));
}

void VideoPublishViewController::otherErrorAction()
{
    auto alert = std::make_unique<ui::AlertController>(localizedString(QStringLiteral("VideoPublish_Fail")),
                                                       localizedString(QStringLiteral("Common_Error")));
    ui::Weak<VideoPublishViewController> weak(this);
    alert->addAction({localizedString(QStringLiteral("Common_Cancel")), ui::AlertActionStyle::Cancel, {}});
    alert->addAction({localizedString(QStringLiteral("Common_Retry")), ui::AlertActionStyle::Default, [weak] {
                          if (auto* screen = weak.get()) {
                              screen->publishAction();
                          }
                      }});
    ui::AlertController::show(std::move(alert));
}

void VideoPublishViewController::keyboardWillShow(const QVariantMap& info)
{
    const double keyboard = info.value(QStringLiteral("frameEnd")).toRectF().height();
    const double d = view()->bounds().height() - descView_->frame().maxY() - keyboard;
    if (d < 0) {
        ui::animate(KeyboardMove, [this, d] { setTop(view(), d); });
    }
}

void VideoPublishViewController::keyboardWillHide()
{
    if (top(view()) < 0) {
        ui::animate(KeyboardMove, [this] { setTop(view(), 0); });
    }
}
