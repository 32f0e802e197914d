#pragma once
/// Values the engine keeps for the whole process beside the session record, and the routines its threads share.

#include "kits/player/engine/coreplayer.h"
#include "kits/player/engine/engine_session.h"

#include <atomic>
#include <chrono>
#include <mutex>

namespace player::engine {

struct EngineState {
    std::atomic<ReportCallback> callback{nullptr};
    std::atomic<void*> target{nullptr};

    std::mutex seekCompletionMutex;
    bool seekCompleted = false; // the reader carried out a seek; cleared by the first data decoded after it

    std::atomic_int buffering{0};
    std::atomic_int underflowBuffering{0};
    std::atomic_int lastPercent{0};
    std::atomic_int endOfFile{0};
    std::atomic_int endOfFileCount{0};
    std::atomic_int endOfStreamNotified{0};
    std::atomic_int videoOpened{0};
    std::atomic_int networkSource{0};

    // The output surface: a size record (0 x 0 stands for the screen).
    std::atomic_bool surfaceOpen{false};
    std::atomic_int surfaceWidth{0};
    std::atomic_int surfaceHeight{0};

    std::atomic_bool pendingStop{false};
    std::atomic_bool audioSubsystem{false};
};

EngineState& state();

/// Reports through the installed callback; skipped when none is installed.
void report(Report type, int32_t value);
void reportRecord(Report type, int32_t value, void* record);
/// The type 21 report when the input's metadata holds a location.
void reportLocation(EngineSession& session);

/// Posts an engine event into the event queue (data words: the session and a value).
void postEvent(Command command, EngineSession* session, intptr_t value = 0);
/// Asks the event loop to end the session with an error code.
void postErrorExit(ExitCode code);

/// Sets the seek-completion flag under its mutex.
void markSeekCompleted();
/// Reports type 10 and clears the flag when a seek completed and the engine is not buffering.
void reportSeekCompletionIfDue();

// Read thread and buffering.
void readThreadMain(EngineSession* session);
void requestSeek(EngineSession& session, int64_t position, int64_t relative, bool byBytes);
void checkSourceState(EngineSession& session, PacketQueue& queue);
void postSourceState(EngineSession& session, PacketQueue& queue);
void streamStartCache(EngineSession& session);
void streamEndCache(EngineSession& session);
int openStreamComponent(EngineSession& session, int streamIndex);
void closeStream(EngineSession& session, int streamIndex);
/// Closes every open component and the input; the teardown calls it once the read thread has ended.
void closeInput(EngineSession& session);

// Audio.
int openAudioDevice(EngineSession& session, int rate, int channels);
void closeAudioDevice(EngineSession& session);
/// The requested device format (rate and channels) kept to reopen the device after a pause.
void reopenAudioDevice(EngineSession& session);
void setAudioDevicePaused(EngineSession& session, bool paused);

// Video.
void videoThreadMain(EngineSession* session);
void displayTickMain(EngineSession* session);
void displayRefresh(EngineSession* session);
/// While pictures are shown the event loop times the display refresh itself, and the tick thread only waits. Runs
/// the refresh when it is wanted and either due, woken for, or not run for a while; returns how long the loop may
/// then wait for events, at most `longest`.
std::chrono::microseconds refreshIfDue(EngineSession& session, std::chrono::microseconds longest);
/// Wakes whoever times the display refresh at once: something may have made a picture due.
void wakeDisplay(EngineSession& session);
/// Wakes the event loop's wait without an event, so that it looks at the display refresh again.
void wakeEventLoop();
/// Wakes every engine thread that sleeps between looks (the reader, the display tick, and the event loop while it
/// times the refresh), so that it sees a change of the session's state at once.
void wakeSleepers(EngineSession& session);
void allocatePicture(EngineSession& session);
bool openSurface(EngineSession* session);

// Subtitles.
void subtitleThreadMain(EngineSession* session);

} // namespace player::engine
