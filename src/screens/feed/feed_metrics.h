#pragma once
/// The screen sizes the feed's cells are measured by.

#include "platform/ui/geometry.h"

namespace feed {

/// The screen as the user holds it now (375 × 667 before a screen exists).
ui::Size screenSize();
double screenWidth();
double screenHeight();

} // namespace feed
