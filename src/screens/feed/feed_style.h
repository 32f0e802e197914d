#pragma once
/// The surface colour the feed's cells and bars share.

#include "platform/ui/color.h"

namespace feed {

/// Cells, bars and cover placeholders.
ui::Color surfaceColor();

} // namespace feed
