#include "platform/ui/label.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace ui {

Label::Label() : Label(Rect{}) {}

Label::Label(const Rect& frame, const QString& text) : View(frame), text_(text)
{
    contentDidChange();
}

void Label::setText(const QString& text)
{
    if (text != text_) {
        text_ = text;
        contentDidChange();
    }
}

void Label::setFont(const Font& font)
{
    font_ = font;
    setNeedsDisplay();
}

void Label::setTextColor(const Color& color)
{
    color_ = color;
    setNeedsDisplay();
}

void Label::setAlignment(TextAlignment alignment)
{
    alignment_ = alignment;
    setNeedsDisplay();
}

void Label::setNumberOfLines(int lines)
{
    lines_ = std::max(0, lines);
    setNeedsDisplay();
}

void Label::setLineBreakMode(LineBreak mode)
{
    lineBreak_ = mode;
    setNeedsDisplay();
}

void Label::setAdjustsFontSizeToFitWidth(bool on, double minimumScale)
{
    shrinks_ = on;
    minimumScale_ = minimumScale;
    setNeedsDisplay();
}

void Label::setShadow(const Color& color, Size offset)
{
    shadowColor_ = color;
    shadowOffset_ = offset;
    setNeedsDisplay();
}

void Label::setRuns(std::vector<TextRun> runs)
{
    runs_ = std::move(runs);
    setNeedsDisplay();
}

Size Label::sizeThatFits(Size limit) const
{
    if (text_.isEmpty()) {
        return {0, 0};
    }
    Size bound = limit;
    if (lines_ > 0) {
        const double linesHeight = font_.lineHeight() * lines_;
        bound.height = bound.height > 0 ? std::min(bound.height, linesHeight) : linesHeight;
    }
    const LineBreak mode = lines_ == 1 ? LineBreak::Clip : LineBreak::WordWrap;
    return font_.measure(text_, bound, mode);
}

Font Label::fittedFont() const
{
    if (!shrinks_ || lines_ != 1) {
        return font_;
    }
    const double available = bounds().width();
    const double natural = font_.measure(text_, {}, LineBreak::Clip).width;
    if (natural <= available || natural <= 0) {
        return font_;
    }
    const double scale = std::max(minimumScale_, available / natural);
    return font_.withSize(std::floor(font_.pointSize * scale * 2) / 2);
}

void Label::draw(QPainter& painter, const Rect& rect)
{
    const Font font = fittedFont();
    const QFont qfont = font.toQFont();
    const QFontMetricsF metrics(qfont);
    const double lineHeight = metrics.lineSpacing();
    const double width = rect.width();

    QTextLayout layout(text_, qfont);
    QTextOption option;
    option.setWrapMode(lines_ == 1 ? QTextOption::NoWrap : QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QList<QTextLayout::FormatRange> formats;
    for (const TextRun& run : runs_) {
        QTextLayout::FormatRange range;
        range.start = run.start;
        range.length = run.length;
        if (run.font) {
            range.format.setFont(run.font->toQFont());
        }
        if (run.color) {
            range.format.setForeground(run.color->toQColor());
        }
        formats << range;
    }
    layout.setFormats(formats);

    const int maxLines = lines_ > 0 ? lines_ : std::max(1, int(std::floor(rect.height() / lineHeight + 0.01)));
    struct Line {
        int start;
        int length;
        double width;
    };
    std::vector<Line> lines;
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        line.setLineWidth(lines_ == 1 ? 1e9 : width);
        lines.push_back({line.textStart(), line.textLength(), line.naturalTextWidth()});
    }
    layout.endLayout();
    const bool truncated = int(lines.size()) > maxLines;
    if (truncated) {
        lines.resize(std::size_t(maxLines));
    }

    const double total = lineHeight * double(lines.size());
    double y = rect.y() + (rect.height() - total) / 2; // labels centre their text vertically
    painter.setFont(qfont);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Line& line = lines[i];
        const bool last = i + 1 == lines.size();
        QString shown = text_.mid(line.start, last && truncated ? -1 : line.length);
        if (shown.endsWith(u'\n')) {
            shown.chop(1);
        }
        const bool tooWide = metrics.horizontalAdvance(shown) > width + 0.5;
        const bool elides = (last && truncated) || (tooWide && lines_ == 1);
        if (elides && lineBreak_ != LineBreak::Clip && lineBreak_ != LineBreak::WordWrap &&
            lineBreak_ != LineBreak::CharWrap) {
            const Qt::TextElideMode mode = lineBreak_ == LineBreak::TruncateHead     ? Qt::ElideLeft
                                           : lineBreak_ == LineBreak::TruncateMiddle ? Qt::ElideMiddle
                                                                                     : Qt::ElideRight;
            shown = metrics.elidedText(shown, mode, width);
        } else if (elides && last && truncated) {
            shown = metrics.elidedText(shown, Qt::ElideRight, width);
        }
        const double shownWidth = std::min(width, metrics.horizontalAdvance(shown));
        double x = rect.x();
        if (alignment_ == TextAlignment::Center) {
            x += (width - shownWidth) / 2;
        } else if (alignment_ == TextAlignment::Right) {
            x += width - shownWidth;
        }
        const QRectF box(x, y, std::max(shownWidth, 1.0) + 1, lineHeight);
        const bool plainRuns = runs_.empty() || shown != text_.mid(line.start, line.length);
        if (shadowColor_) {
            painter.setPen(shadowColor_->toQColor());
            painter.drawText(box.translated(shadowOffset_.width, shadowOffset_.height),
                             Qt::AlignLeft | Qt::AlignVCenter, shown);
        }
        if (plainRuns) {
            painter.setPen(color_.toQColor());
            painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, shown);
        } else {
            // Runs: lay the line out again with its formats and draw it at its place.
            QTextLayout piece(shown, qfont);
            QList<QTextLayout::FormatRange> pieceFormats;
            for (const auto& f : formats) {
                const int s = std::max(f.start, line.start) - line.start;
                const int e = std::min(f.start + f.length, line.start + line.length) - line.start;
                if (e > s) {
                    pieceFormats << QTextLayout::FormatRange{s, e - s, f.format};
                }
            }
            piece.setFormats(pieceFormats);
            piece.beginLayout();
            QTextLine l = piece.createLine();
            l.setLineWidth(1e9);
            piece.endLayout();
            painter.setPen(color_.toQColor());
            piece.draw(&painter, QPointF(x, y + (lineHeight - l.height()) / 2));
        }
        y += lineHeight;
    }
}

} // namespace ui
