#pragma once
/// The colours the feed's screens share.

#include "platform/ui/color.h"

namespace feed {

/// Behind every list.
ui::Color rootViewBackgroundColor();
/// Cells, bars and cover placeholders.
ui::Color surfaceColor();

} // namespace feed
