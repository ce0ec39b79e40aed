// What the sample family of the engine keeps: samples (decoded once, one
// OpenAL buffer per channel of the sound) apart from the channels that play
// them (one OpenAL source per buffer). Used with the state lock held.
#pragma once

#include "engine/core/engine_internal.h"
#include "engine/core/three_d.h"

#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace engine {

// A stereo sound is kept as two mono buffers, left and right, so that a plain
// channel can give each side its own level; the memory is that of one
// stereo buffer.
inline constexpr std::size_t MAX_SAMPLE_PLANES = 2;

struct SampleRecord {
    BASS_SAMPLE info{};
    std::array<ALuint, MAX_SAMPLE_PLANES> buffers{};
    std::size_t planes = 0;
    int rate = 0;
    std::uint32_t frames = 0;
    std::uint32_t bytesPerFrame = 0;
    // What the sample holds of the memory budget, given back with its buffers.
    std::uint64_t budgetBytes = 0;
    // The channels of this sample that may still sound, oldest first.
    std::vector<EngineHandle> channels;
};

struct ChannelRecord {
    EngineHandle sample = 0;
    std::array<ALuint, MAX_SAMPLE_PLANES> sources{};
    std::size_t sourceCount = 0;
    bool threeD = false;
    bool paused = false;
    bool loop = false; // never ends by itself
    float volumeGain = 1.0f;
    std::int32_t pan = 0;
    std::int32_t frequency = 0;
    // Engine coordinates (left-handed): the position as the mixer has it,
    // for taking over the furthest; the velocity as the client gave it.
    BASS_3DVECTOR position{};
    BASS_3DVECTOR velocity{};
};

std::unordered_map<EngineHandle, SampleRecord>& sampleRecords();
std::unordered_map<EngineHandle, ChannelRecord>& channelRecords();

// The sample, or nullptr for an unknown or freed handle.
SampleRecord* findSample(EngineHandle sample);

// Ends a channel: stops its sources, gives them back and forgets the handle.
void channelEnd(EngineHandle channel);

// Ends every channel of a sample.
void sampleEndChannels(SampleRecord& sample);

// Deletes every source the sample family made.
void sampleSourcesReleaseAll();

// 3D channels take the committed roll-off factor.
void sampleChannelsSetRolloff(float rolloff);
// 3D channels' velocities bounded anew for changed factors.
void sampleChannelsSetVelocity(const MixerFactors& factors);

} // namespace engine
