#include "platform/media/sdl_audio_scope.h"

#include "platform/runtime/log.h"

#include <SDL.h>

namespace platform {

std::mutex& SdlAudioScope::lock()
{
    static std::mutex mutex;
    return mutex;
}

SdlAudioScope::SdlAudioScope()
{
    std::lock_guard guard(lock());
    active_ = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    if (!active_) {
        logWarning("media", QStringLiteral("no audio driver, clips play silently: %1").arg(SDL_GetError()));
    }
}

SdlAudioScope::~SdlAudioScope()
{
    if (active_) {
        std::lock_guard guard(lock());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

} // namespace platform
