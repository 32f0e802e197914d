#pragma once
/// Plain text in one font and colour, or in attributed runs: measured, wrapped, shrunk or truncated to fit.

#include "platform/ui/font.h"
#include "platform/ui/view.h"

#include <optional>
#include <vector>

namespace ui {

enum class TextAlignment : int { Left = 0, Center = 1, Right = 2, Justified = 3 };

/// A stretch of a label's text (UTF-16 positions) in its own font and colour.
struct TextRun {
    int start = 0;
    int length = 0;
    std::optional<Font> font;
    std::optional<Color> color;
};

class Label : public View {
public:
    Label();
    explicit Label(const Rect& frame, const QString& text = {});

    QString text() const override { return text_; }
    /// Always shown as plain text, never as markup.
    void setText(const QString& text);
    Font font() const { return font_; }
    void setFont(const Font& font);
    Color textColor() const { return color_; }
    void setTextColor(const Color& color);
    TextAlignment alignment() const { return alignment_; }
    void setAlignment(TextAlignment alignment);
    /// 0: as many lines as the text needs.
    int numberOfLines() const { return lines_; }
    void setNumberOfLines(int lines);
    LineBreak lineBreakMode() const { return lineBreak_; }
    void setLineBreakMode(LineBreak mode);
    /// One-line text too wide for the label is drawn smaller, down to the minimum scale.
    void setAdjustsFontSizeToFitWidth(bool on, double minimumScale = 0.5);
    void setShadow(const Color& color, Size offset);
    void setRuns(std::vector<TextRun> runs);
    const std::vector<TextRun>& runs() const { return runs_; }

    Size sizeThatFits(Size limit) const override;

protected:
    bool hasCustomDrawing() const override { return !text_.isEmpty(); }
    void draw(QPainter& painter, const Rect& rect) override;

private:
    Font fittedFont() const;

    QString text_;
    Font font_ = Font::system(17);
    Color color_ = Color::black();
    TextAlignment alignment_ = TextAlignment::Left;
    int lines_ = 1;
    LineBreak lineBreak_ = LineBreak::TruncateTail;
    bool shrinks_ = false;
    double minimumScale_ = 0.5;
    std::optional<Color> shadowColor_;
    Size shadowOffset_;
    std::vector<TextRun> runs_;
};

} // namespace ui
