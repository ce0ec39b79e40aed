// The families of sounds (samples, streams, modules, the CD) as the core sees
// them: one record each, handed to the core when the engine opens by the top
// of the engine (engine/families.cpp), the one file that names them all. The
// core routes channel calls and engine-wide changes through them and never
// names a family itself.
#pragma once

#include "engine/engine.h"

#include "engine/core/handles.h"
#include "engine/core/loopback.h"

#include <cstdint>
#include <span>

namespace engine {

// The channel calls of one family; each answers for its own handles.
struct ChannelOps {
    int (*setAttributes)(EngineHandle, std::int32_t frequency, std::int32_t volume,
                         std::int32_t pan);
    int (*pause)(EngineHandle);
    int (*resume)(EngineHandle);
    int (*stop)(EngineHandle);
    int (*setPosition)(EngineHandle, std::uint32_t);
    std::uint32_t (*getPosition)(EngineHandle);
};

// One family of sounds: what the engine asks of each, all with the state
// lock held.
struct Family {
    // The kind of handle its channels carry; None for the CD, whose one
    // channel is handle 0.
    HandleKind channelKind;
    ChannelOps channels;
    void (*refreshGains)(); // a class volume changed
    void (*releaseAll)();   // at BASS_Free
    // Every few rounds of the engine thread, or nullptr.
    void (*housekeeping)();
    // Adds its live objects to the counts, or nullptr.
    void (*count)(EngineCounts&);
};

// Everything above the core, as the core asks it: the families, and the
// streaming voices that streams, modules and the CD play on.
struct EngineParts {
    // In the order they are released.
    std::span<const Family* const> families;
    // Each round of the engine thread: queues what the streaming thread has
    // decoded.
    void (*feed)();
    // At BASS_Free, once every family has released everything.
    void (*released)();
    // Shares out the voices OpenAL Soft mixes: every round of the engine
    // thread (voices freed go to the loudest virtual sample channels), and as
    // a streaming voice starts (the quietest sample channel gives one up when
    // none is free).
    void (*settleVoices)();
    // True while anything sounds: a sample channel not paused, a stream, a
    // module or the CD playing.
    bool (*sounding)();
    // The output device went away: from now on every voice keeps time by its
    // own clock, with no OpenAL call on its source (engine/core/device_watch.h).
    void (*loseVoices)();
    // A new device is current: the voices of streams, modules and the CD, the
    // listener, the reverb and the samples' buffers are made on it again.
    void (*restoreOnDevice)();
    // After restoreOnDevice, without the state lock: what takes long (the
    // samples' sound decoded again), then real voices for the sample
    // channels. Stops early once outputStillRestoring(generation) is false.
    void (*restoreSlowly)(std::uint64_t generation);
    // Whether the reverb's effect is loaded, and mixed: the loopback then
    // renders in whole blocks of the effect's processing.
    bool (*reverbLoaded)();
    // How long sound rings on after its last voice (the reverberation's
    // tail), in seconds: the output pauses that much later.
    float (*tailSeconds)();
};

// The parts the engine was opened with; nullptr before the first open.
const EngineParts* engineParts();

// The family whose channel the handle names, or nullptr.
const Family* familyOfChannel(EngineHandle channel);
void familiesRefreshGains();
void familiesReleaseAll();
void familiesHousekeeping();
EngineCounts familiesCount();
// The parts' settleVoices, for the layers that cannot name it.
void voicesSettle();

} // namespace engine
