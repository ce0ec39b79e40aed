// What the sample family of the engine keeps: samples (decoded once, one
// OpenAL buffer per channel of the sound) apart from the channels that play
// them (one OpenAL source per buffer). Kept in the sample layer's record
// (engine/samples/sample_state.h) and used with the state lock held.
#pragma once

#include "engine/core/engine_internal.h"
#include "engine/samples/three_d.h"

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine {

// A stereo sound is kept as two mono buffers, left and right, so that a plain
// channel can give each side its own level; the memory is that of one
// stereo buffer.
inline constexpr std::size_t MAX_SAMPLE_PLANES = 2;

// Sample channels at once, sounding or virtual: a play beyond fails. The
// server's 1024 slots of 10 channels stay well within it.
inline constexpr std::size_t SAMPLE_CHANNEL_LIMIT = 16384;

struct SampleRecord {
    BASS_SAMPLE info{};
    std::array<ALuint, MAX_SAMPLE_PLANES> buffers{};
    std::size_t planes = 0;
    // While OpenAL Soft renders with HRTF, which would place a mono source
    // at a flat channel's angle as a sound around the head: the sound again
    // as two stereo buffers, the first plane on the left with silence on the
    // right and the last plane on the right, that flat channels play straight
    // to the speakers. 3D channels play the planes.
    std::array<ALuint, 2> sideBuffers{};
    bool hasSides = false;
    // Where the sound came from, to decode it again for a new output device
    // (engine/samples/sample_restore.h): the file as resolved at the load
    // (empty for a block of memory, which is not kept) and the load's flags.
    std::string file;
    std::uint32_t loadFlags = 0;
    // Not in OpenAL's buffers: waiting to be decoded again for the device
    // now open, or lost for good when that failed. Its channels stay virtual.
    bool awaitingSound = false;
    bool soundLost = false;
    int rate = 0;
    std::uint32_t frames = 0;
    std::uint32_t bytesPerFrame = 0;
    // Buffer frames to a frame of the sound: 2 where the buffers hold it at
    // twice its rate (engine/voice/sample_oversampling.h). Rates, lengths and
    // positions are the sound's; only OpenAL's offsets are the buffers'.
    std::uint32_t oversampling = 1;
    // What the sample holds of the memory budget, given back with its buffers.
    std::uint64_t budgetBytes = 0;
    // The channels of this sample that may still sound, oldest first.
    std::vector<EngineHandle> channels;
};

// Where a channel is in its sound, by the output's clock
// (engine/core/output_clock.h): `frame` at `since`, running on at the
// channel's frequency while it is not paused. A looping channel's frame runs
// on past the sound's end and is wrapped when read.
struct ChannelClock {
    double frame = 0.0;
    double since = 0.0;
};

struct ChannelRecord {
    EngineHandle sample = 0;
    // The sources OpenAL Soft mixes the channel on, one per plane of its
    // sample, while the channel has voices; none while it is virtual.
    std::array<ALuint, MAX_SAMPLE_PLANES> sources{};
    std::size_t sourceCount = 0;
    std::size_t planes = 0; // the voices it needs to sound
    bool threeD = false;
    bool onSides = false; // plays the sample's side buffers
    bool paused = false;
    bool loop = false; // never ends by itself
    // OpenAL Soft refused to play it once it was virtual: it goes on
    // virtually until it ends.
    bool unplayable = false;
    float volumeGain = 1.0f;
    std::int32_t pan = 0;
    std::int32_t frequency = 0;
    // Engine coordinates (left-handed): the position as the mixer has it;
    // the velocity and orientation as the client gave them.
    BASS_3DVECTOR position{};
    BASS_3DVECTOR velocity{};
    BASS_3DVECTOR orientation{};
    // The sample's distances when the channel started.
    float minDistance = 1.0f;
    float maxDistance = 1.0f;
    ChannelClock clock;
};

inline bool sampleHasSound(const SampleRecord& sample) {
    return !sample.awaitingSound && !sample.soundLost;
}

inline bool channelIsVirtual(const ChannelRecord& channel) {
    return channel.sourceCount == 0;
}

// The lookups of the layer's objects by handle, one per kind: nullptr for a
// handle of another kind, unknown or freed. Neither throws.
SampleRecord* findSample(EngineHandle sample) noexcept;
// A channel as it is kept, ended or not (liveChannel, in
// engine/samples/sample_channels.h, releases an ended one on the way).
ChannelRecord* findChannel(EngineHandle channel) noexcept;

struct DecodedSample;

// Decodes a sample's file as a load with these flags does (without the lock).
bool sampleDecodeFile(const std::string& path, std::uint32_t flags, DecodedSample& sound,
                      std::uint64_t maxBytes);
// Whether a load with these flags mixes the sound down to mono.
bool sampleDecodedMono(std::uint32_t flags);

// What a load makes of its decoded sound for the output open now, before it
// takes the state lock; a device that returns gets the same for every sample
// decoded again.
struct SamplePreparation {
    // The sound kept at twice its rate (engine/voice/sample_oversampling.h).
    std::uint32_t oversampling = 1;
    // The output renders with HRTF: the side buffers' PCM, interleaved stereo.
    bool withSides = false;
    std::vector<std::uint8_t> leftSide;
    std::vector<std::uint8_t> rightSide;
};
// Without the lock: doubles the sound's rate where the mixer would raise it
// by two or more, and makes the side buffers' PCM while the output renders
// with HRTF. False when memory for the sides cannot be had.
bool samplePrepare(DecodedSample& sound, SamplePreparation& prep);
// The bytes OpenAL keeps of the prepared sound: its planes and side buffers.
std::uint64_t samplePreparedBytes(const DecodedSample& sound, const SamplePreparation& prep);
// Lock held: hands the prepared sound to OpenAL as the record's buffers (and
// side buffers) and sets its oversampling; false leaves no buffer behind.
bool sampleMakeBuffers(SampleRecord& record, const DecodedSample& sound,
                       const SamplePreparation& prep);

// Ends a channel: stops its sources, gives them back and forgets the handle.
void channelEnd(EngineHandle channel);
// Whether the channel has played to its end: OpenAL Soft says for a channel
// it mixes, the clock for a virtual one. Paused and looping channels never
// have.
bool channelEnded(const ChannelRecord& channel);

// Ends every channel of a sample.
void sampleEndChannels(SampleRecord& sample);

// Deletes every source the sample family made.
void sampleSourcesReleaseAll();

// 3D channels take the committed roll-off factor.
void sampleChannelsSetRolloff(float rolloff);
// 3D channels' velocities bounded anew for changed factors.
void sampleChannelsSetVelocity(const MixerFactors& factors);

} // namespace engine
