#include "screens/feed/video_detail_view.h"

#include "core/data/video_creation_file_model.h"
#include "core/feed/feed_url.h"
#include "core/util/date_formatter.h"
#include "core/util/localized_string.h"
#include "screens/common/zq_styles.h"
#include "screens/creation/video_tags_view.h"
#include "screens/feed/header_view.h"
#include "screens/feed/video_show_view.h"

#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"

#include <chrono>

namespace {

const char* const TimeColor = "#646478";
const char* const NotPassedColor = "#d8ff4141";
const char* const SketchColor = "#d841dc65";
constexpr double AvatarSide = 30;
constexpr double AvatarX = 12;
constexpr double AvatarY = 7;
constexpr double TimeWidth = 80;
constexpr double TimeRight = 92; // the time label's left edge, from the right
constexpr double PlainTimeHeight = 20;
constexpr double PlainTimeGap = 6;
constexpr double DescriptionGap = 7;
constexpr double TagsX = 6;
constexpr double PartGap = 9;
constexpr double BottomPadding = 2;
constexpr double PlainTimeRow = 26;
constexpr double TagTextHeight = 26;
constexpr double TagSpacing = 6;
constexpr double TagFontSize = 12;

/// The description's height for the screen's text width; 0 without one.
double descriptionHeight(const QString& text)
{
    if (text.isEmpty()) {
        return 0;
    }
    return ui::Font::system(VideoDetailView::DescriptionFontSize)
        .measure(text, {ZQStyles::screenWidth() - 2 * VideoDetailView::TextMargin, 0})
        .height;
}

/// The height the tags take; measured 24 points narrower than the tag view is laid out, as the list always has.
double tagsHeight(const QStringList& tags)
{
    if (tags.isEmpty()) {
        return 0;
    }
    return VideoTagsView::heightWithWidth(ZQStyles::screenWidth() - 2 * VideoDetailView::TextMargin, TagTextHeight,
                                          TagSpacing, TagSpacing, ui::Font::system(TagFontSize), tags);
}

QString modifyTimeText(const VideoModel& model)
{
    if (!model.modifyTime) {
        return {};
    }
    static const DateFormatter formatter(QStringLiteral("MM-dd HH:mm"));
    return formatter.stringFromDate(*model.modifyTime);
}

} // namespace

VideoDetailView::VideoDetailView(const ui::Rect& frame) : ui::View(frame)
{
    auto header = std::make_unique<HeaderView>(ui::Rect(AvatarX, AvatarY, AvatarSide, AvatarSide));
    header_ = addSubview(std::move(header));
    auto name = std::make_unique<ui::Label>();
    name->setTextColor(ui::Color::white());
    name->setFont(ui::Font::system(14));
    name->setBackgroundColor(ui::Color::clear());
    name_ = addSubview(std::move(name));
    auto time = std::make_unique<ui::Label>();
    time->setAlignment(ui::TextAlignment::Right);
    time->setTextColor(ui::Color::hex(QString::fromLatin1(TimeColor)));
    time->setFont(ui::Font::system(12));
    time->setBackgroundColor(ui::Color::clear());
    time_ = addSubview(std::move(time));
    const double side = ZQStyles::screenWidth();
    show_ = addSubview(std::make_unique<VideoShowView>(ui::Rect(0, AuthorLineHeight, side, side)));
}

VideoDetailView::~VideoDetailView()
{
    setPlayView(nullptr);
}

void VideoDetailView::setStyle(int style)
{
    style_ = style;
    if (style_ == PlainStyle) {
        if (header_) {
            (void)header_->removeFromSuperview();
            header_ = nullptr;
        }
        if (name_) {
            (void)name_->removeFromSuperview();
            name_ = nullptr;
        }
    }
    setNeedsLayout();
}

void VideoDetailView::setTag(int tag)
{
    ui::View::setTag(tag);
    if (header_) {
        header_->setTag(tag);
    }
}

void VideoDetailView::setPlayView(ui::View* view)
{
    if (ui::View* previous = playView_.get(); previous && previous != view && previous->superview() == show_) {
        (void)previous->removeFromSuperview();
    }
    playView_ = view;
    if (view) {
        view->setFrame(show_->bounds());
        if (view->superview() != show_) {
            if (view->superview()) {
                (void)view->removeFromSuperview();
            }
            show_->addSubview(*view); // just above the play button, the topmost part
        }
    }
}

ui::Size VideoDetailView::sizeOfPhotoViewWith(ui::Size size)
{
    (void)size;
    const double side = ZQStyles::screenWidth();
    return {side, side};
}

QString VideoDetailView::countStringWith(long long count)
{
    if (count < 10000) {
        return QString::number(count);
    }
    return QString::asprintf("%.1fw", static_cast<double>(count) / 10000.0);
}

void VideoDetailView::setUIWith(const std::shared_ptr<VideoModel>& model)
{
    model_ = model;
    if (!model_) {
        return;
    }
    const VideoModel& video = *model_;
    if (style_ == ListStyle && header_) {
        header_->iconView()->setImageUrl(FeedUrl::webUrl(video.avatarUrl),
                                         ui::Image::named(QStringLiteral("default_headphoto")));
        name_->setText(video.nickName);
    }
    time_->setText(modifyTimeText(video));
    time_->setHidden(video.videoStatus == VideoStatus::Produced);

    show_->photoView()->setImageUrl(FeedUrl::webUrl(video.coverDlink),
                                    ui::Image::named(QStringLiteral("default_personal_11")), video.coverMD5);
    ui::Label* status = show_->statusLabel();
    const double width = bounds().width();
    if (video.misStatus == 1) {
        show_->countBg()->setHidden(true);
        status->setHidden(false);
        status->setFrame(ui::Rect(width - 86, 6, 80, 18));
        status->setText(localizedString(QStringLiteral("Audit_NotPass")));
        status->setBackgroundColor(ui::Color::hex(QString::fromLatin1(NotPassedColor)));
    } else {
        status->setHidden(true);
        show_->countBg()->setHidden(false);
        show_->countLabel()->setText(countStringWith(video.playCount));
        if (video.videoStatus == VideoStatus::Produced) {
            show_->countBg()->setHidden(true);
            status->setHidden(false);
            status->setFrame(ui::Rect(width - 56, 6, 50, 21));
            status->setText(localizedString(QStringLiteral("Sketch")));
            status->setBackgroundColor(ui::Color::hex(QString::fromLatin1(SketchColor)));
        }
    }
    show_->playBtn()->setEnabled(video.misStatus != 1);

    const double measured = descriptionHeight(video.desc);
    if (measured > 0) {
        if (!desc_) {
            auto desc = std::make_unique<ui::Label>();
            desc->setTextColor(ui::Color::white());
            desc->setFont(ui::Font::system(DescriptionFontSize));
            desc->setBackgroundColor(ui::Color::clear());
            desc->setLineBreakMode(ui::LineBreak::WordWrap);
            desc_ = addSubview(std::move(desc));
        }
        const double textWidth = ZQStyles::screenWidth() - 2 * TextMargin;
        desc_->setText(video.desc);
        desc_->setNumberOfLines(ui::Font::system(DescriptionFontSize).lineCount(video.desc, textWidth));
        desc_->setFrame(ui::Rect(TextMargin, 0, textWidth, measured + 2));
    } else if (desc_) {
        (void)desc_->removeFromSuperview();
        desc_ = nullptr;
    }

    if (!video.tags.isEmpty()) {
        if (!tags_) {
            auto tags = std::make_unique<VideoTagsView>(ZQStyles::screenWidth() - TagsX * 2, TagTextHeight, TagSpacing,
                                                        TagSpacing, ui::Font::system(TagFontSize));
            tags->setBackgroundColor(ui::Color::clear());
            tags_ = addSubview(std::move(tags));
        }
        tags_->setTags(video.tags);
    } else if (tags_) {
        (void)tags_->removeFromSuperview();
        tags_ = nullptr;
    }

    const double bottom = placeParts();
    const double padding = desc_ || tags_ ? BottomPadding : 0;
    setFrame(ui::Rect(frame().x(), frame().y(), width, bottom + padding));
}

double VideoDetailView::placeParts()
{
    const double width = bounds().width();
    const double side = ZQStyles::screenWidth();
    double videoTop = 0;
    if (style_ == ListStyle && header_) {
        header_->setFrame(ui::Rect(AvatarX, AvatarY, AvatarSide, AvatarSide));
        time_->setFrame(ui::Rect(width - TimeRight, AvatarY, TimeWidth, AvatarSide));
        const double nameX = header_->frame().maxX() + 6;
        name_->setFrame(ui::Rect(nameX, AvatarY, time_->frame().x() - header_->frame().maxX(), AvatarSide));
        videoTop = AuthorLineHeight;
    }
    show_->setFrame(ui::Rect(0, videoTop, side, side));
    if (playView_) {
        playView_->setFrame(show_->bounds());
    }
    double bottom = show_->frame().maxY();
    bool timeBelow = false;
    if (style_ == PlainStyle && !time_->isHidden()) {
        time_->setFrame(ui::Rect(width - TimeRight, bottom + PlainTimeGap, TimeWidth, PlainTimeHeight));
        bottom = time_->frame().maxY();
        timeBelow = true;
    }
    if (desc_) {
        const double y = timeBelow ? bottom : show_->frame().maxY() + DescriptionGap;
        desc_->setFrame(ui::Rect(TextMargin, y, desc_->frame().width(), desc_->frame().height()));
        bottom = desc_->frame().maxY();
    }
    if (tags_) {
        const double y = timeBelow && !desc_ ? bottom : bottom + PartGap;
        tags_->setFrame(ui::Rect(TagsX, y, tags_->frame().width(), tags_->frame().height()));
        bottom = tags_->frame().maxY();
    }
    return bottom;
}

void VideoDetailView::layoutSubviews()
{
    (void)placeParts();
}

double VideoDetailView::heightForModel(const VideoModel& model, int style)
{
    const double w = ZQStyles::screenWidth();
    double d = descriptionHeight(model.desc);
    if (d > 0) {
        d += PartGap;
    }
    double t = tagsHeight(model.tags);
    if (t > 0) {
        t += PartGap;
    }
    const double p = d > 0 || t > 0 ? BottomPadding : 0;
    switch (style) {
    case ListStyle:
        return AuthorLineHeight + w + d + t + p;
    case PlainStyle: {
        if (model.videoStatus == VideoStatus::Produced) {
            return w + d + t + p;
        }
        const double extra = d + t + p;
        return w + PlainTimeRow + (extra > 0 ? extra - PartGap : 0);
    }
    default:
        return 0;
    }
}
