// The engine's state in one record: the device and its context, the lock
// that every engine call takes, the engine thread, and one record for each
// layer above the core (the streaming voices, the samples, the streams and
// modules, the CD). The core holds those records without knowing their
// types: each layer defines its own and reaches it through a LayerRecord.
// Every field says which lock guards it; "the state lock" is
// EngineState::mutex, which every engine call and every round of the engine
// thread hold.
#pragma once

#ifndef AL_ALEXT_PROTOTYPES
#define AL_ALEXT_PROTOTYPES
#endif
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/efx-presets.h>
#include <AL/efx.h>

#include "engine/core/worker_thread.h"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

namespace engine {

// The real speed of sound, in metres per second: the context's until the
// client's 3D factors change it (engine/samples/three_d.h).
inline constexpr float SPEED_OF_SOUND_MPS = 343.3f;

// What outputClockSeconds (engine/core/output_clock.h) counts.
struct OutputClock {
    std::int64_t renderedFrames = 0;
    double heldSeconds = 0.0;
    bool running = false;
    std::chrono::steady_clock::time_point runningSince{};
};

// Under the state lock.
struct OutputState {
    bool initialised = false;
    bool started = false;
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    // Tests render the output themselves through the loopback device.
    bool testDriven = false;
    bool has3D = false;
    bool hasEfx = false;
    // OpenAL Soft renders with HRTF: 3D sources reach the ears through it,
    // and flat channels are kept out of it (engine/samples).
    bool hrtf = false;
    int frequency = 44100;
    // Class volumes as gains 0..1; a channel's gain is its own volume times
    // its class volume. The master volume is the listener's gain.
    float masterGain = 1.0f;
    float musicGain = 1.0f;
    float sampleGain = 1.0f;
    float streamGain = 1.0f;
    // Pausing while nothing sounds (engine/core/output_idle.h): whether the output
    // may be paused, whether that pauses the device itself, whether it is
    // paused now, and when something last sounded.
    bool mayPause = false;
    bool pausesDevice = false;
    bool idlePaused = false;
    std::chrono::steady_clock::time_point lastSounding{};
    // Frames a test has rendered, silences included: the time of test
    // output.
    std::int64_t renderedFrames = 0;
    // When the first device began to play: a capture of the output (OpenAL
    // Soft's wave backend) starts here, however long the rest of the opening
    // takes.
    std::chrono::steady_clock::time_point began{};
    // The output device went away (engine/core/device_watch.h), or none
    // opened at BASS_Init: every voice keeps time by its own clock, with no
    // OpenAL call on its source, until another device opens. Without a
    // device at all the context is a loopback device's, never rendered, so
    // that what is made meanwhile finds a context.
    bool lost = false;
    // Counts the devices taken on, so that work begun for one device is
    // dropped once another has taken its place.
    std::uint64_t generation = 0;
    // What BASS_Init asked for, to open the output again with.
    int requestedFrequency = 0;
    // The name the output device gives itself, for the lines a player reads.
    std::string deviceName;
    OutputClock clock;
};

struct EngineParts;

// A layer's record, made by the layer on its first use and freed with the
// engine's state at the end of the program. The core sees only a pointer to
// a type it does not know; get() is instantiated in the layer that defines
// T, which also leaves the function that frees it.
template <class T> class LayerRecord {
  public:
    LayerRecord() = default;
    LayerRecord(const LayerRecord&) = delete;
    LayerRecord& operator=(const LayerRecord&) = delete;
    ~LayerRecord() {
        if (release_ != nullptr)
            release_(record_);
    }

    // Safe from any thread. Only the first call allocates (a few empty
    // tables and locks), at the engine's first call that needs the layer.
    T& get() {
        std::call_once(made_, [this] {
            record_ = new T();
            release_ = [](T* record) { delete record; };
        });
        return *record_;
    }

  private:
    std::once_flag made_;
    T* record_ = nullptr;
    void (*release_)(T*) = nullptr;
};

// The layers' records, each defined by its layer.
struct StreamingState; // engine/voice/streaming_voice.h
struct SampleState;    // engine/samples/sample_state.h
struct StreamTable;    // engine/tracks/streams.cpp
struct MusicTable;     // engine/tracks/music.cpp
struct CdState;        // engine/cd/cd_calls.cpp

// The engine thread's own count (engine/core/engine_thread.cpp).
struct EngineThreadState {
    // Rounds since the families last looked for ended channels; under the
    // state lock.
    int roundsSinceReap = 0;
    // Started at BASS_Init and stopped at BASS_Free, both under the state
    // lock; its own fields under its own mutex.
    WorkerThread worker;
};

struct EngineState {
    std::mutex mutex;
    // The families and voices above the core, handed over at open; written
    // under the state lock, never changed after the first open.
    const EngineParts* parts = nullptr;
    OutputState output;
    // Every record below guards its own fields as it says. Their order
    // matters when the program ends without BASS_Free: the threads stop
    // first (members are destroyed from the last up), then the streaming
    // voices they read, then the families' records.
    LayerRecord<CdState> cd;
    LayerRecord<MusicTable> musics;
    LayerRecord<StreamTable> streams;
    LayerRecord<SampleState> samples;
    LayerRecord<StreamingState> streaming;
    EngineThreadState engineThread;
};

EngineState& engineState();

inline OutputState& output() {
    return engineState().output;
}

} // namespace engine
