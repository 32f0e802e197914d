#include "screens/feed/personal_page_sketch_cell.h"

#include "core/data/video_creation_file_model.h"
#include "core/util/localized_string.h"
#include "screens/common/zq_styles.h"
#include "screens/feed/feed_style.h"
#include "screens/feed/video_operation_menu.h"

#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"

#include <algorithm>

namespace {

const char* const VeilColor = "#b221212d";
const char* const NotPassedColor = "#d8ff4141";
const char* const SketchColor = "#d841dc65";
constexpr double CornerRadius = 5;
constexpr double RetryWidth = 99;
constexpr double RetryHeight = 56;
constexpr double AnimationSide = 64;
constexpr double BadgeHeight = 21;
constexpr double BadgeMargin = 6;
constexpr double TipGap = 12;

const char* const ProblemTip = "创作出现问题，请稍候重试";
const char* const CloudFullTip = "Korvo云空间不足，创作好的视频需保存，请清理空间后再试";

ui::Color veil()
{
    return ui::Color::hex(QString::fromLatin1(VeilColor));
}

} // namespace

/// What a task row shows besides its cover.
struct PersonalPageSketchCell::Look {
    QString tip;
    bool retry = true;
    bool producing = false;
    bool edit = false;
    bool publish = false;
    bool more = true;
};

PersonalPageSketchCell::PersonalPageSketchCell(const QString& reuseIdentifier)
    : ui::TableViewCell(ui::CellStyle::Subtitle, reuseIdentifier)
{
    setBackgroundColor(ZQStyles::rootViewBackgroundColor());
    contentView()->setBackgroundColor(ZQStyles::rootViewBackgroundColor());
    setSelectionStyle(ui::CellSelectionStyle::None);

    auto photo = std::make_unique<ui::ImageView>();
    photo->setContentMode(ui::ContentMode::ScaleAspectFill);
    photo->setClipsToBounds(true);
    photo_ = contentView()->addSubview(std::move(photo));

    auto animation = std::make_unique<ui::ImageView>(ui::Rect(0, 0, AnimationSide, AnimationSide));
    std::vector<ui::Image> frames;
    for (int frame = 1; frame <= AnimationFrames; ++frame) {
        frames.push_back(ui::Image::named(QStringLiteral("ongoing%1").arg(frame)));
    }
    animation->setAnimationImages(std::move(frames), AnimationCycle);
    animation->setBackgroundColor(veil());
    animation->setCornerRadius(CornerRadius);
    animation->setClipsToBounds(true);
    animation->setHidden(true);
    animation_ = contentView()->addSubview(std::move(animation));

    auto status = std::make_unique<ui::Label>();
    status->setTextColor(ui::Color::white());
    status->setAlignment(ui::TextAlignment::Center);
    status->setFont(ui::Font::system(14));
    status->setCornerRadius(CornerRadius);
    status->setClipsToBounds(true);
    status_ = contentView()->addSubview(std::move(status));

    auto tip = std::make_unique<ui::Label>();
    tip->setBackgroundColor(veil());
    tip->setTextColor(ui::Color::white());
    tip->setAlignment(ui::TextAlignment::Center);
    tip->setFont(ui::Font::system(12));
    tip->setCornerRadius(CornerRadius);
    tip->setClipsToBounds(true);
    tip_ = contentView()->addSubview(std::move(tip));

    auto retry = std::make_unique<ui::Button>(ui::Rect(0, 0, RetryWidth, RetryHeight));
    retry->setBackgroundColor(veil());
    retry->setImage(ui::Image::named(QStringLiteral("icon_tryagain")));
    retry->setTitle(QStringLiteral("重试"));
    retry->setTitleColor(ui::Color::white());
    retry->setFont(ui::Font::system(16));
    retry->setCornerRadius(CornerRadius);
    retry->setImageEdgeInsets({0, -3, 0, 3});
    retry->setTitleEdgeInsets({0, 4, 0, -4});
    retry_ = contentView()->addSubview(std::move(retry));

    auto menu = std::make_unique<VideoOperationMenu>(ui::Rect(0, 0, ZQStyles::screenWidth(), OperationBarHeight),
                                                     std::vector<VideoOperationType>{VideoOperationType::Edit,
                                                                                     VideoOperationType::Publish,
                                                                                     VideoOperationType::More});
    menu->setBackgroundColor(feed::surfaceColor());
    menu_ = contentView()->addSubview(std::move(menu));
}

PersonalPageSketchCell::~PersonalPageSketchCell() = default;

QString PersonalPageSketchCell::getProducingText()
{
    return localizedString(QStringLiteral("VideoProducing_Tip3"));
}

void PersonalPageSketchCell::setTag(int tag)
{
    ui::TableViewCell::setTag(tag);
    retry_->setTag(tag);
    menu_->setTag(tag);
}

void PersonalPageSketchCell::setProducingStyle(bool producing)
{
    animation_->setHidden(!producing);
    if (producing && !animation_->isAnimating()) {
        animation_->startAnimating();
    } else if (!producing && animation_->isAnimating()) {
        animation_->stopAnimating();
    }
}

void PersonalPageSketchCell::setUIWith(const std::shared_ptr<VideoModel>& model, const TaskCoverSource& covers)
{
    model_ = model;
    if (!model_) {
        return;
    }
    const double w = ZQStyles::screenWidth();
    const double pictureHeight = w * 9 / 16;
    setFrame(ui::Rect(frame().x(), frame().y(), w, frame().height()));
    photo_->setFrame(ui::Rect(0, 0, w, pictureHeight));
    photo_->setImage(ui::Image::named(QStringLiteral("default_personal_169")));
    coverLoad_.disconnect(); // the cover of an earlier task never lands here
    if (covers) {
        ui::Weak<PersonalPageSketchCell> self(this);
        const std::weak_ptr<VideoModel> asked = model_;
        coverLoad_ = covers(model_, [self, asked](const ui::Image& image) {
            auto* cell = self.get();
            if (cell && !image.isNull() && cell->model_ == asked.lock()) {
                cell->photo_->setImage(image);
            }
        });
    }
    retry_->setFrame(ui::Rect((w - RetryWidth) / 2, (pictureHeight - 93) / 2, RetryWidth, RetryHeight));
    animation_->setFrame(ui::Rect((w - AnimationSide) / 2, (pictureHeight - 120) / 2, AnimationSide, AnimationSide));
    menu_->setEnabled(true, VideoOperationType::More);

    const VideoModel& task = *model_;
    double badgeWidth = 0;
    if (task.misStatus == 1 || task.videoStatus == VideoStatus::Produced) {
        tip_->setHidden(true);
        retry_->setHidden(true);
        status_->setHidden(false);
        setProducingStyle(false);
        const bool rejected = task.misStatus == 1;
        status_->setText(localizedString(rejected ? QStringLiteral("Audit_NotPass") : QStringLiteral("Sketch")));
        status_->setBackgroundColor(ui::Color::hex(QString::fromLatin1(rejected ? NotPassedColor : SketchColor)));
        menu_->setEnabled(!rejected, {VideoOperationType::Edit, VideoOperationType::Publish});
        badgeWidth = rejected ? 80 : 50;
    } else {
        tip_->setHidden(false);
        status_->setHidden(true);
        setProducingStyle(false);
        Look look;
        switch (task.videoStatus) {
        case VideoStatus::LocalFailed:
            switch (task.transReason) {
            case TransReason::AssetGone:
                look = {QStringLiteral("照片丢失，请重新编辑"), false, false, true, false, true};
                break;
            case TransReason::CloudSpaceFull:
                look.tip = QString::fromUtf8(CloudFullTip);
                break;
            case TransReason::LibraryRefused:
                look.tip = QStringLiteral("照片权限受限，请到“设置-隐私-照片”打开Reelix权限");
                break;
            case TransReason::DailyLimit:
                look.tip = QStringLiteral("今天导的有点多，请明天再来试吧～");
                break;
            case TransReason::TooFrequent:
                look.tip = QStringLiteral("操作太频繁，请稍候重试");
                break;
            case TransReason::TooManyUnpublished:
                look.tip = QStringLiteral("片库最多10部未发布影片，先去发布后再创作吧～");
                break;
            default:
                look.tip = QString::fromUtf8(ProblemTip);
                break;
            }
            break;
        case VideoStatus::Uploading:
            switch (task.transReason) {
            case TransReason::None:
                look = {getProducingText(), false, true, false, false, false};
                break;
            case TransReason::WaitingForWifi:
                look.tip = QStringLiteral("等待网络恢复后继续创作...");
                break;
            case TransReason::WaitingForNetwork:
                look.tip = QStringLiteral("网络不给力，请稍候重试");
                break;
            default:
                look.tip = QString::fromUtf8(ProblemTip);
                break;
            }
            break;
        case VideoStatus::Producing:
            look = {getProducingText(), false, true, false, false, false};
            break;
        case VideoStatus::ServiceFailedOther:
        case VideoStatus::ServiceUnknown:
            look.tip = QString::fromUtf8(ProblemTip);
            break;
        case VideoStatus::ServiceFailedNoSpace:
            look.tip = QString::fromUtf8(CloudFullTip);
            break;
        default:
            break;
        }
        showState(look);
    }
    status_->setFrame(ui::Rect(w - BadgeMargin - badgeWidth, BadgeMargin, badgeWidth, BadgeHeight));
    placeTip(tip_->text());
    menu_->setFrame(ui::Rect(0, pictureHeight, w, OperationBarHeight));
}

void PersonalPageSketchCell::showState(const Look& look)
{
    tip_->setText(look.tip);
    retry_->setHidden(!look.retry);
    setProducingStyle(look.producing);
    // Rows whose items the table leaves as they were are disabled: a reused cell must not offer a failed task's
    // publish item.
    menu_->setEnabled(look.edit, VideoOperationType::Edit);
    menu_->setEnabled(look.publish, VideoOperationType::Publish);
    menu_->setEnabled(look.more, VideoOperationType::More);
}

void PersonalPageSketchCell::placeTip(const QString& text)
{
    const double w = ZQStyles::screenWidth();
    const double textWidth = tip_->font().measure(text, {w, 0}).width;
    const double width = std::min(textWidth + TipPadding, w);
    tip_->setFrame(ui::Rect((w - width) / 2, retry_->frame().maxY() + TipGap, width, TipHeight));
}
