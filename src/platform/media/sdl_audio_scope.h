#pragma once
/// Holds SDL's audio subsystem for as long as it lives. SDL counts the holders, so every user of SDL audio in
/// the process (the clip players, the playback engine) holds one of these instead of initialising SDL itself.

#include <mutex>

namespace platform {

class SdlAudioScope {
public:
    SdlAudioScope();
    ~SdlAudioScope();
    SdlAudioScope(const SdlAudioScope&) = delete;
    SdlAudioScope& operator=(const SdlAudioScope&) = delete;

    /// False when SDL found no audio driver; sound then goes nowhere and playback runs silently.
    bool active() const { return active_; }

    /// SDL's init, quit and device calls are not thread-safe; every such call in the process takes this lock.
    static std::mutex& lock();

private:
    bool active_ = false;
};

} // namespace platform
