#include "kits/player/engine/engine_settings.h"

namespace player::engine {

namespace {
EngineSettings gSettings;
}

EngineSettings& settings()
{
    return gSettings;
}

void resetSettings()
{
    gSettings = EngineSettings{};
}

} // namespace player::engine
