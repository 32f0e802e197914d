#include "platform/ui/color.h"

#include <QColor>

namespace ui {

std::optional<Color> Color::fromHex(const QString& text)
{
    QString digits = text.trimmed();
    if (digits.startsWith(u'#')) {
        digits.remove(0, 1);
    }
    if (digits.size() != 6 && digits.size() != 8) {
        return std::nullopt;
    }
    bool ok = false;
    const uint value = digits.toUInt(&ok, 16);
    if (!ok) {
        return std::nullopt;
    }
    const double alpha = digits.size() == 8 ? ((value >> 24) & 0xff) / 255.0 : 1.0;
    return Color{((value >> 16) & 0xff) / 255.0, ((value >> 8) & 0xff) / 255.0, (value & 0xff) / 255.0, alpha};
}

QColor Color::toQColor() const
{
    return QColor::fromRgbF(float(red), float(green), float(blue), float(alpha));
}

} // namespace ui
