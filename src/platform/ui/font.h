#pragma once
/// A font by family, size in points and weight, and the text measuring that layouts need.

#include "platform/ui/geometry.h"

#include <QString>

class QFont;

namespace ui {

enum class LineBreak : int {
    WordWrap = 0,
    CharWrap = 1,
    Clip = 2,
    TruncateHead = 3,
    TruncateTail = 4,
    TruncateMiddle = 5
};

struct Font {
    QString family; // empty: the system font
    double pointSize = 17;
    bool bold = false;

    friend bool operator==(const Font&, const Font&) = default;

    static Font system(double size) { return {QString(), size, false}; }
    static Font boldSystem(double size) { return {QString(), size, true}; }

    Font withSize(double size) const { return {family, size, bold}; }
    /// The height of one line.
    double lineHeight() const;
    QFont toQFont() const;

    /// The size `text` takes when laid out within `limit` (a width or height of 0 means unbounded); lines that
    /// do not fit the height are dropped, so a truncated text measures as its visible lines.
    Size measure(const QString& text, Size limit = {}, LineBreak mode = LineBreak::WordWrap) const;
    /// How many lines `text` needs within `width`.
    int lineCount(const QString& text, double width) const;
};

} // namespace ui
