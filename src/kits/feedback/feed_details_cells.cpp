#include "kits/feedback/feed_details_cells.h"

#include "kits/feedback/fenn_utils.h"
#include "kits/feedback/user_app_info_manager.h"
#include "platform/runtime/clock.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"

#include <cmath>

namespace feedback {

namespace {

constexpr double AvatarMargin = 8;
constexpr double BubbleGap = 7;

} // namespace

bool FeedDetailsModel::isImage() const
{
    return replyInteger(contentType) == 1;
}

bool FeedDetailsModel::isMine() const
{
    return !replyFlag(from);
}

double FeedDetailsModel::milliseconds() const
{
    return replyMilliseconds(time);
}

ContentCell::ContentCell() : FeedDetailsCell(ui::CellStyle::Default, QStringLiteral("cellID")) {}

ui::Size ContentCell::measureText(const QString& text)
{
    const ui::Size size = ui::Font::system(16).measure(text, {TextWidth, TextHeight}, ui::LineBreak::WordWrap);
    return {std::ceil(size.width), std::ceil(size.height)};
}

double ContentCell::fitFactor(ui::Size size)
{
    if (size.height > size.width) {
        return size.height > ImageBox ? ImageBox / size.height : 1;
    }
    return size.width > ImageBox ? ImageBox / size.width : 1;
}

void ContentCell::initUIWithModel(const FeedDetailsModel& model)
{
    const double width = bounds().width();
    mine_ = model.isMine();
    const ui::Image face =
        FennUtils::getImageWithName(mine_ ? QStringLiteral("default_myself.png") : QStringLiteral("box_face.png"));
    const ui::Size faceSize = face.size();
    faceView_ = contentView()->add<ui::ImageView>(
        ui::Rect(mine_ ? width - AvatarMargin - faceSize.width : AvatarMargin, 0, faceSize.width, faceSize.height));
    faceView_->setImage(face);
    faceView_->setBackgroundColor(ui::Color::clear());

    const ui::Size text = measureText(model.content);
    const double bubbleWidth = text.width + 33;
    const double x =
        mine_ ? width - bubbleWidth - BubbleGap - AvatarMargin - AvatarSide : faceView_->frame().maxX() + BubbleGap;
    bgView_ = contentView()->add<ui::ImageView>(ui::Rect(std::floor(x), 0, bubbleWidth, text.height + 24));
    const ui::Image bubble =
        FennUtils::getImageWithName(mine_ ? QStringLiteral("self_talk_bg.png") : QStringLiteral("other_talk_bg.png"));
    bgView_->setImage(bubble.resizable({40, 15, bubble.size().height - 41, bubble.size().width - 16}));
    bgView_->setBackgroundColor(ui::Color::clear());

    if (model.isImage()) {
        updateContentImg(model.img.value_or(FennUtils::getImageWithName(QStringLiteral("fenn_pic_default.png"))));
        return;
    }
    label_ = bgView_->add<ui::Label>(ui::Rect(mine_ ? 12 : 22, 12, text.width, text.height), model.content);
    label_->setNumberOfLines(0);
    label_->setLineBreakMode(ui::LineBreak::WordWrap);
    label_->setTextColor(ui::Color{0.2, 0.2, 0.2, 1});
    label_->setFont(ui::Font::system(16));
    label_->setBackgroundColor(ui::Color::clear());
}

void ContentCell::updateFaceImg(const ui::Image& image)
{
    if (!faceView_ || image.isNull() || image.size().height <= 0) {
        return;
    }
    faceView_->setImage(FennUtils::scaleImage(image, float(AvatarSide / image.size().height)));
    faceView_->setContentMode(ui::ContentMode::ScaleToFill);
}

void ContentCell::updateContentImg(const ui::Image& image)
{
    if (!bgView_) {
        return;
    }
    const ui::Size size = image.size();
    const double s = fitFactor(size);
    const double shownWidth = size.width * s;
    const double shownHeight = size.height * s;
    // The user's pictures sit at the right edge; the service's on its own side, where its text bubbles start.
    const double x = mine_ ? bounds().width() - 69 - shownWidth : faceView_->frame().maxX() + BubbleGap;
    bgView_->setFrame(ui::Rect(x, bgView_->frame().y(), shownWidth + 13, shownHeight + 4));
    if (!picture_) {
        picture_ = bgView_->add<ui::ImageView>();
        picture_->setCornerRadius(4);
        picture_->setClipsToBounds(true);
    }
    picture_->setFrame(ui::Rect(2, 2, shownWidth, shownHeight));
    picture_->setImage(image);
}

TimeCell::TimeCell() : FeedDetailsCell(ui::CellStyle::Default, QStringLiteral("timeCellID")) {}

QString TimeCell::timeText(double milliseconds)
{
    const QDateTime moment = QDateTime::fromMSecsSinceEpoch(qint64(milliseconds)).toLocalTime();
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(qint64(platform::secondsSince1970() * 1000.0));
    return moment.toString(FennUtils::isSameDay(moment, now) ? QStringLiteral(" HH:mm ")
                                                             : QStringLiteral(" MM-dd HH:mm "));
}

void TimeCell::initUIWithModel(const FeedDetailsModel& model)
{
    const UserApplicationModel& theme = UserAppInfoManager::getInstance().getUserAppModel();
    const QString text = timeText(model.milliseconds());
    const ui::Font font = ui::Font::system(12);
    const ui::Size size = font.measure(text, {100, 20});
    const double width = bounds().width();
    label_ =
        contentView()->add<ui::Label>(ui::Rect((width - size.width - 10) / 2, 20, size.width + 10, size.height), text);
    const ui::Color background = theme.timeBgColor.value_or(ui::Color{0.8, 0.8, 0.8, 1});
    label_->setBackgroundColor(background);
    label_->setBorder(1, background);
    label_->setCornerRadius(5);
    label_->setClipsToBounds(true);
    label_->setTextColor(theme.timeTextColor.value_or(ui::Color::white()));
    label_->setAlignment(ui::TextAlignment::Center);
    label_->setFont(font);
}

} // namespace feedback
