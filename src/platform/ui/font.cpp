#include "platform/ui/font.h"

#include <QFont>
#include <QFontMetricsF>
#include <QTextLayout>

#include <cmath>

namespace ui {

namespace {

// The phone's system fonts are a sans serif with Chinese glyphs; the desktop's is the nearest match.
const char* const SystemFamily = "WenQuanYi Micro Hei";

struct Lines {
    double width = 0;
    double height = 0;
    int count = 0;
};

Lines layOut(const Font& font, const QString& text, Size limit, LineBreak mode)
{
    Lines result;
    if (text.isEmpty()) {
        return result;
    }
    const QFont qfont = font.toQFont();
    const QFontMetricsF metrics(qfont);
    const bool wraps = mode == LineBreak::WordWrap || mode == LineBreak::CharWrap;
    const double maxWidth = limit.width > 0 && wraps ? limit.width : 1e9;
    const QStringList paragraphs = text.split(u'\n');
    for (const QString& paragraph : paragraphs) {
        QTextLayout layout(paragraph, qfont);
        QTextOption option;
        option.setWrapMode(mode == LineBreak::CharWrap ? QTextOption::WrapAtWordBoundaryOrAnywhere
                                                       : QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid()) {
                break;
            }
            line.setLineWidth(maxWidth);
            const double lineHeight = metrics.lineSpacing();
            if (limit.height > 0 && result.count > 0 && result.height + lineHeight > limit.height + 0.01) {
                layout.endLayout();
                return result;
            }
            result.width = std::max(result.width, line.naturalTextWidth());
            result.height += lineHeight;
            ++result.count;
            if (!wraps) {
                break;
            }
        }
        layout.endLayout();
    }
    return result;
}

} // namespace

double Font::lineHeight() const
{
    return QFontMetricsF(toQFont()).lineSpacing();
}

QFont Font::toQFont() const
{
    QFont font(family.isEmpty() ? QString::fromLatin1(SystemFamily) : family);
    font.setPixelSize(std::max(1, int(std::lround(pointSize)))); // one point is one pixel before scaling
    font.setBold(bold);
    return font;
}

Size Font::measure(const QString& text, Size limit, LineBreak mode) const
{
    const Lines lines = layOut(*this, text, limit, mode);
    double width = std::ceil(lines.width);
    if (limit.width > 0) {
        width = std::min(width, limit.width);
    }
    return {width, std::ceil(lines.height)};
}

int Font::lineCount(const QString& text, double width) const
{
    return layOut(*this, text, {width, 0}, LineBreak::WordWrap).count;
}

} // namespace ui
