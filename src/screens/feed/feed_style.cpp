#include "screens/feed/feed_style.h"

#include <QString>

namespace feed {

ui::Color surfaceColor()
{
    return ui::Color::hex(QStringLiteral("#2b2b38"));
}

} // namespace feed
