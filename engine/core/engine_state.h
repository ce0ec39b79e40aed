// The engine's state in one record: the device and its context, the lock
// that every engine call takes, the 3D listener and the reverb. Each family
// keeps its own objects beside its code; the core reaches them through the
// parts handed over at open (engine/core/family_table.h).
#pragma once

#ifndef AL_ALEXT_PROTOTYPES
#define AL_ALEXT_PROTOTYPES
#endif
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/efx-presets.h>
#include <AL/efx.h>

#include "engine/core/three_d.h"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

namespace engine {

// What outputClockSeconds (engine/core/output_clock.h) counts.
struct OutputClock {
    std::int64_t renderedFrames = 0;
    double heldSeconds = 0.0;
    bool running = false;
    std::chrono::steady_clock::time_point runningSince{};
};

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

struct Reverb {
    ALuint slot = 0;
    ALuint effect = 0;
    bool created = false;
    // EFX's full reverb where the device has it, its standard reverb else.
    bool eaxReverb = false;
    EFXEAXREVERBPROPERTIES properties = EFX_REVERB_PRESET_GENERIC;
    float volume = 0.0f;
};

struct EngineParts;

struct EngineState {
    std::mutex mutex;
    // The families and voices above the core, handed over at open.
    const EngineParts* parts = nullptr;
    OutputState output;
    // The 3D listener and factors as set, and as last committed.
    ThreeDState threeDPending;
    ThreeDState threeDCommitted;
    Reverb reverb;
};

EngineState& engineState();

inline OutputState& output() {
    return engineState().output;
}

// True while the reverb's effect is loaded in its slot, and mixed.
inline bool reverbLoaded() {
    return engineState().reverb.created;
}

// The slot that 3D voices send to now: the reverb's while it can be heard,
// AL_EFFECTSLOT_NULL while it is silent or absent.
inline ALuint reverbSendSlot() {
    const Reverb& r = engineState().reverb;
    return r.created && r.volume > 0.0f ? r.slot : AL_EFFECTSLOT_NULL;
}

// How long the reverberation rings on after its last voice: its decay time
// while it can be heard, otherwise 0.
inline float reverbTailSeconds() {
    return reverbSendSlot() != AL_EFFECTSLOT_NULL ? engineState().reverb.properties.flDecayTime
                                                  : 0.0f;
}

} // namespace engine
