#include "screens/creation/video_tags_view.h"

#include "platform/ui/label.h"
#include "platform/ui/screen.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

constexpr double TagPadding = 12;
constexpr double ChooserHeaderGap = 12;
const ui::Size MeasureBox{400, 100};

QStringList& selection()
{
    static QStringList titles;
    return titles;
}

void removeAllSubviews(ui::View& view)
{
    while (!view.subviews().empty()) {
        view.subviews().back()->removeFromSuperview();
    }
}

double onePixel()
{
    return 1.0 / ui::displayScale();
}

} // namespace

TagButton::TagButton(const QString& title)
{
    setBackgroundColor(ui::Color::hex(QStringLiteral("#2b2b38")));
    setCornerRadius(2);
    setFont(ui::Font::system(14));
    setTitle(title);
    setTitleColor(ui::Color::hex(QStringLiteral("#646478")));
    setTitleColor(ui::Color::hex(QStringLiteral("#ac83ed")), ui::StateSelected);
    setFrame({0, 0, VideoTagsView::tagWidth(title, font()), Height});
}

void TagButton::stateDidChange()
{
    if (isSelected()) {
        setBorder(2 * onePixel(), ui::Color::hex(QStringLiteral("#ac83ed")));
    } else {
        setBorder(0, ui::Color::clear());
    }
    Button::stateDidChange();
}

VideoTagsView::VideoTagsView(double width, double textHeight, double verticalSpace, double horizontalSpace,
                             const ui::Font& font)
    : View(ui::Rect(0, 0, width, 0)), textHeight_(textHeight), verticalSpace_(verticalSpace),
      horizontalSpace_(horizontalSpace), font_(font)
{}

double VideoTagsView::tagWidth(const QString& text, const ui::Font& font)
{
    if (text.isEmpty()) {
        return TagPadding;
    }
    return font.measure(text, MeasureBox).width + TagPadding;
}

void VideoTagsView::setTags(const QStringList& tags)
{
    removeAllSubviews(*this);
    const double width = bounds().width();
    int line = 0;
    double x = 0;
    for (const QString& tag : tags) {
        const double w = tagWidth(tag, font_);
        const bool overflows = x + 2 * horizontalSpace_ + w > width;
        if (line == 1 && overflows) {
            break;
        }
        if (line == 0 && overflows) {
            line = 1;
            x = 0;
        }
        auto label = std::make_unique<ui::Label>();
        label->setBackgroundColor(ui::Color::hex(QStringLiteral("#1f1f2a")));
        label->setAlignment(ui::TextAlignment::Center);
        label->setTextColor(ui::Color::hex(QStringLiteral("#ac83ed")));
        label->setFont(font_);
        label->setText(tag);
        label->setCornerRadius(5);
        label->setClipsToBounds(true);
        label->setFrame({x + horizontalSpace_, line * (verticalSpace_ + textHeight_), w, textHeight_});
        addSubview(std::move(label));
        x += w + horizontalSpace_;
    }
    const ui::Rect old = frame();
    setFrame({old.x(), old.y(), old.width(), line * verticalSpace_ + (line + 1) * textHeight_});
}

double VideoTagsView::heightWithWidth(double width, double textHeight, double verticalSpace, double horizontalSpace,
                                      const ui::Font& font, const QStringList& tags)
{
    if (tags.isEmpty()) {
        return 0;
    }
    // Starts one space in, so it asks for a little more room than setTags uses; list rows rely on this figure.
    double x = horizontalSpace;
    for (const QString& tag : tags) {
        const double w = tagWidth(tag, font);
        if (x + 2 * horizontalSpace + w > width) {
            return verticalSpace + 2 * textHeight;
        }
        x += w + horizontalSpace;
    }
    return textHeight;
}

void VideoTagsView::setVideoPublishTags(const QStringList& titles)
{
    removeAllSubviews(*this);
    selection().clear();

    auto header = std::make_unique<ui::Label>();
    header->setBackgroundColor(ui::Color::clear());
    header->setTextColor(ui::Color::white());
    header->setFont(ui::Font::system(14));
    header->setText(QStringLiteral("给你的影片打个标签："));
    header->sizeToFit();
    header->setFrame({0, 0, header->frame().width(), header->frame().height()});
    const double headerBottom = header->frame().maxY();
    addSubview(std::move(header));

    double y = headerBottom + ChooserHeaderGap;
    double x = 0;
    double bottom = 0;
    for (const QString& title : titles) {
        auto button = std::make_unique<TagButton>(title);
        button->addAction(ui::ControlEvent::TouchUpInside,
                          [this](ui::Control& control) { tagSelected(static_cast<TagButton&>(control)); });
        ui::Rect place(x, y, button->frame().width(), textHeight_);
        if (place.maxX() > bounds().width()) {
            y += textHeight_ + verticalSpace_;
            x = 0;
            place = ui::Rect(0, y, place.width(), textHeight_);
        }
        button->setFrame(place);
        x += place.width() + horizontalSpace_;
        bottom = place.maxY();
        addSubview(std::move(button));
    }
    const ui::Rect old = frame();
    setFrame({old.x(), old.y(), old.width(), bottom});
}

void VideoTagsView::tagSelected(TagButton& button)
{
    button.setSelected(!button.isSelected());
    const QString title = button.title(ui::StateNormal);
    if (button.isSelected()) {
        selection().append(title);
    } else {
        selection().removeAll(title);
    }
}

std::optional<QString> VideoTagsView::tagString()
{
    if (selection().isEmpty()) {
        return std::nullopt;
    }
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(selection())).toJson(QJsonDocument::Compact));
}

const QStringList& VideoTagsView::tagArray()
{
    return selection();
}
