#include "screens/feed/feed_metrics.h"

#include "platform/ui/screen.h"

#include <algorithm>

namespace feed {

ui::Size screenSize()
{
    if (const ui::Screen* screen = ui::Screen::main()) {
        return screen->size();
    }
    return {375, 667};
}

double screenWidth()
{
    return screenSize().width;
}

double screenHeight()
{
    return screenSize().height;
}

} // namespace feed
