#include "screens/creation/video_description_view.h"

#include "core/util/string_helper.h"

#include "platform/ui/label.h"
#include "platform/ui/text_field.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

constexpr double CounterMargin = 6;

} // namespace

QString VideoDescriptionView::leading(const QString& text, int count)
{
    if (count <= 0) {
        return {};
    }
    if (count >= text.size()) {
        return text;
    }
    if (text.at(count - 1).isHighSurrogate() && text.at(count).isLowSurrogate()) {
        --count;
    }
    return text.left(count);
}

VideoDescriptionView::Decision VideoDescriptionView::typingRule(const QString& current, int start, int length,
                                                                const QString& requested)
{
    if (requested.isEmpty()) {
        return {true};
    }
    if (requested == QStringLiteral("\n")) {
        return {false, true};
    }
    // No emoji in a description, whether typed or pasted: a desktop keyboard names no language to refuse them by.
    if (StringHelper::stringContainsEmoji(requested)) {
        return {false};
    }
    const QString replacement = leading(requested, Limit);
    const QString text = leading(current, Limit);
    const int n = int(text.size());
    start = std::clamp(start, 0, int(current.size()));
    length = std::clamp(length, 0, int(current.size()) - start);

    // What is selected goes away, so only what stays counts against the limit.
    const int kept = n - std::min(length, std::max(0, n - start));
    if (kept + replacement.size() <= Limit) {
        return {true};
    }

    Decision decision;
    if (start > n) {
        decision.text = text + leading(replacement, Limit - n);
        decision.cursor = int(decision.text->size());
        return decision;
    }
    // Room is made by dropping the end of the old text, so what the user types is kept.
    QString rest = text;
    rest.remove(start, std::min(length, n - start));
    const int k = std::max(start, Limit - int(replacement.size()));
    rest = leading(rest, k);
    const int at = std::min(start, int(rest.size()));
    const QString inserted = leading(replacement, Limit - int(rest.size()));
    rest.insert(at, inserted);
    decision.text = rest;
    decision.cursor = at + int(inserted.size());
    return decision;
}

bool VideoDescriptionView::isEmoji(const QString& text)
{
    static const QRegularExpression pattern(
        QStringLiteral("[^\\x{0020}-\\x{007E}\\x{00A0}-\\x{00BE}\\x{2E80}-\\x{A4CF}\\x{F900}-\\x{FAFF}"
                       "\\x{FE30}-\\x{FE4F}\\x{FF00}-\\x{FFEF}\\x{0080}-\\x{009F}\\x{2000}-\\x{201f}\r\n]"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern.match(text).hasMatch();
}

VideoDescriptionView::VideoDescriptionView(const ui::Rect& frame) : View(frame)
{
    auto text = std::make_unique<ui::TextView>(bounds());
    text->setCornerRadius(5);
    text->setBackgroundColor(ui::Color::white());
    text->setTextColor(ui::Color::black());
    text->setFont(ui::Font::system(16));
    text->setAutoresizingMask(ui::FlexibleSize);
    text->shouldChange = [this](int start, int length, const QString& replacement) {
        return shouldChange(start, length, replacement);
    };
    text->onChange = [this] { textDidChange(); };
    textView_ = addSubview(std::move(text));

    auto counter = std::make_unique<ui::Label>();
    counter->setBackgroundColor(ui::Color::clear());
    counter->setFont(ui::Font::system(12));
    counter->setTextColor(ui::Color::hex(QStringLiteral("#646478")));
    counter->setText(QString::number(Limit));
    counter->setUserInteractionEnabled(false);
    limitLabel_ = addSubview(std::move(counter));
    placeLimitLabel();
}

QString VideoDescriptionView::desc() const
{
    return textView_->text();
}

void VideoDescriptionView::becomeFirstResponder()
{
    textView_->becomeFirstResponder();
}

void VideoDescriptionView::resignFirstResponder()
{
    textView_->resignFirstResponder();
}

void VideoDescriptionView::layoutSubviews()
{
    placeLimitLabel();
}

bool VideoDescriptionView::shouldChange(int start, int length, const QString& replacement)
{
    const Decision decision = typingRule(textView_->text(), start, length, replacement);
    if (decision.endsEditing) {
        textView_->resignFirstResponder();
    }
    if (decision.text) {
        textView_->setText(*decision.text);
        textView_->setCursorPosition(decision.cursor);
        textDidChange();
    }
    return decision.allowed;
}

void VideoDescriptionView::textDidChange()
{
    if (textView_->markedText().isEmpty() && textView_->text().size() > Limit) {
        const int cursor = std::min(textView_->cursorPosition(), Limit);
        textView_->setText(leading(textView_->text(), Limit));
        textView_->setCursorPosition(std::min(cursor, int(textView_->text().size())));
    }
    const int left = Limit - int(textView_->text().size() + textView_->markedText().size());
    limitLabel_->setText(QString::number(std::max(0, left)));
    placeLimitLabel();
}

void VideoDescriptionView::placeLimitLabel()
{
    limitLabel_->sizeToFit();
    const ui::Size size = limitLabel_->frame().size;
    limitLabel_->setFrame({bounds().width() - CounterMargin - size.width,
                           bounds().height() - CounterMargin - size.height, size.width, size.height});
}
