#pragma once
/// A colour with alpha, made from components or from the hex texts the screens write.

#include <QString>

#include <optional>

class QColor;

namespace ui {

struct Color {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 0;

    friend bool operator==(const Color&, const Color&) = default;

    static Color rgb(int r, int g, int b, double alpha = 1.0) { return {r / 255.0, g / 255.0, b / 255.0, alpha}; }
    static Color white(double level = 1.0, double alpha = 1.0) { return {level, level, level, alpha}; }
    static Color black(double alpha = 1.0) { return {0, 0, 0, alpha}; }
    static Color clear() { return {}; }

    /// "#rrggbb", "rrggbb" or alpha-first "#aarrggbb"; none for anything else.
    static std::optional<Color> fromHex(const QString& text);
    /// As fromHex, for texts known to be valid; an unusable text gives clear.
    static Color hex(const QString& text) { return fromHex(text).value_or(Color{}); }

    Color withAlpha(double a) const { return {red, green, blue, a}; }
    bool isClear() const { return alpha <= 0; }
    QColor toQColor() const;
};

} // namespace ui
