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

#include "engine/engine.h"

#include "engine/core/worker_thread.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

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

// OpenAL Soft 1.19's loopback device crashes in its reverb when asked for
// frame counts that are not a multiple of four (a 110-frame slice at
// 22,050 Hz). While the reverb is loaded it is only asked for whole blocks
// of four, and the frames of a last block beyond those wanted are handed out
// first by the next render; without it, every count renders as asked, to the
// frame.
inline constexpr int RENDER_BLOCK_FRAMES = 4;
struct RenderCarry {
    std::array<float, 2 * RENDER_BLOCK_FRAMES> frames{};
    int first = 0;
    int count = 0;
};

// The extensions' entry points, looked up at the opening; under the state
// lock.
struct OutputExtensions {
    LPALCLOOPBACKOPENDEVICESOFT loopbackOpen = nullptr;
    LPALCISRENDERFORMATSUPPORTEDSOFT loopbackFormatSupported = nullptr;
    LPALCRENDERSAMPLESSOFT loopbackRender = nullptr;
    LPALCDEVICEPAUSESOFT devicePause = nullptr;
    LPALCDEVICERESUMESOFT deviceResume = nullptr;
};

// What every source is given (engine/core/sources.h), chosen for each new
// context; under the state lock.
struct SourceSettings {
    // OpenAL Soft's resampler index, or -1 for its default.
    int resampler = -1;
    bool directChannels = false;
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
    // Test output: frames of the last block rendered beyond those asked.
    RenderCarry renderCarry;
};

// What the next BASS_Init opens, set before it (engine/core/loopback.h,
// engineUseHeadphones); under the state lock.
struct OpenRequests {
    bool testLoopback = false;
    bool headphones = false;
};

// The voices OpenAL Soft mixes (engine/core/voice_reserve.h); under the
// state lock.
struct VoiceReserve {
    int setting = ENGINE_VOICES_DEFAULT;
    // Whether the engine sized the library's storage for the setting, and
    // how many voices that storage holds.
    bool managed = false;
    int storage = 0;
};

// The thread that opens an output device again while there is none
// (engine/core/device_watch.h). It and the engine share a DeviceThread
// record, which guards itself; the thread may outlive a stop (it is let go
// in the middle of an open that blocks) and keeps its own reference.
struct DeviceThread;
struct DeviceWatch {
    // Started and stopped under the state lock.
    std::shared_ptr<DeviceThread> current;
    std::thread worker;
    // Set while the thread is being stopped; read by restoring work that
    // runs on that thread without the state lock, hence atomic.
    std::atomic<bool> stopping{false};
    // Tests: the output reads as lost, as ALC_CONNECTED would after a loss.
    // Set from a test's thread, read under the state lock.
    std::atomic<bool> fakeDisconnected{false};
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
    // When the thread's next round is due, as its last round said; under
    // the state lock.
    WorkerClock::time_point nextRound = WorkerClock::time_point::max();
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
    // Kept apart from output, which is reset whenever an output closes.
    OutputExtensions extensions;
    SourceSettings sources;
    OpenRequests requests;
    VoiceReserve voiceReserve;
    // What the next handle is made from (engine/core/handles.h): run-wide,
    // so that a freed handle is not soon made again. Under the state lock.
    std::uint32_t handleCounter = 0;
    DeviceWatch deviceWatch;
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
