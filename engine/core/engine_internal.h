// What the parts of the engine share with each other, behind engine.h.
#pragma once

#include "engine/engine.h"
#include "engine/core/loopback.h"

#include "engine/core/engine_state.h"

#include <cstdint>

namespace engine {

// Every engine call and the engine thread take this lock (engineState()'s
// mutex), so the server's thread and the engine thread never meet in the
// middle of a change.
std::mutex& stateMutex();
using Guard = std::lock_guard<std::mutex>;

// Takes the state lock for a moment. Loads ask this before they decode,
// decode without the lock, and take it again only to publish the result.
bool engineInitialised();

// Handles carry their kind in the low bits and a run-wide counter above, so a
// handle is never 0, and a freed one comes back only after the counter has
// gone round all of its 2^29 values; even then never one that is still in
// use, which the kind's family tells.
enum class HandleKind : std::uint32_t { None = 0, Sample = 1, Channel = 2, Stream = 3, Music = 4 };
EngineHandle newHandle(HandleKind kind, bool (*inUse)(EngineHandle));
HandleKind handleKind(EngineHandle handle);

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

// One family of sounds (samples, streams, musics, the CD): what the engine
// asks of each, all with the state lock held. engine/families.cpp holds the
// table of them; no other file names them all.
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

// The family whose channel the handle names, or nullptr.
const Family* familyOfChannel(EngineHandle channel);
void familiesRefreshGains();
void familiesReleaseAll();
void familiesHousekeeping();
EngineCounts familiesCount();

void reverbReleaseAll();

// The auxiliary effect slot that channels played in 3D send to, created on
// first use; AL_EFFECTSLOT_NULL when the engine has no EFX or no 3D.
ALuint reverbSlot();
// The slot that 3D voices send to now: the reverb's while it can be heard,
// AL_EFFECTSLOT_NULL while it is silent or absent.
ALuint reverbSendSlot();
// True while the reverb's effect is loaded in its slot, and mixed.
bool reverbLoaded();
// Points the send of every live 3D sample channel at the slot.
void samplesSetReverbSend(ALuint slot);
// True while any streaming voice is playing.
bool streamingHasPlayingVoices();
// How long the reverberation rings on after its last voice: its decay time
// while it can be heard, otherwise 0.
float reverbTailSeconds();

// Renders the loopback device (silent or test output), lock held.
void renderLoopback(float* stereo, int frames);

// Volume 0..100 (clamped) as a linear gain.
float volumeToGain(std::int32_t volume);

} // namespace engine
