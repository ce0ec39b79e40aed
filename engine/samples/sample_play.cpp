// Playing a sample: one new channel per play, taking over a busy one when
// the sample's flags say so. The new channel sounds when a voice is free or
// a quieter channel gives one up, and is virtual otherwise
// (engine/samples/sample_voices.h).
#include "engine/core/device_watch.h"
#include "engine/core/output_idle.h"
#include "engine/samples/channel_clock.h"
#include "engine/samples/sample_channels.h"
#include "engine/samples/sample_state.h"
#include "engine/samples/sample_voices.h"
#include "engine/samples/three_d.h"

#include <algorithm>
#include <cmath>
#include <limits>

using namespace engine;

namespace {

struct PlayRequest {
    std::uint32_t start = 0;
    std::int32_t frequency = ENGINE_LEAVE;
    std::int32_t volume = ENGINE_LEAVE;
    std::int32_t pan = ENGINE_LEAVE_PAN;
    bool loop = false;
    bool threeD = false;
    BASS_3DVECTOR position{};
    BASS_3DVECTOR orientation{};
    BASS_3DVECTOR velocity{};
};

float listenerDistance(const ChannelRecord& channel) {
    if (!channel.threeD)
        return 0.0f;
    const BASS_3DVECTOR listener = positionWithinReach(threeDCommitted().position);
    const float dx = channel.position.x - listener.x;
    const float dy = channel.position.y - listener.y;
    const float dz = channel.position.z - listener.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// How loud the channel is for a takeover: its volume, and for a 3D channel
// the inverse-distance law.
float takeoverLevel(const ChannelRecord& channel) {
    return channel.threeD ? channel.volumeGain * channelDistanceGain(channel) : channel.volumeGain;
}

void pruneEnded(SampleRecord& sample) {
    const std::vector<EngineHandle> playing = sample.channels;
    for (EngineHandle handle : playing)
        liveChannel(handle);
}

// The channel to take over when all of the sample's channels are busy, or 0
// when its flags take over none. Ties go to the channel that started first.
// Channels OpenAL Soft mixes and virtual ones are alike here.
EngineHandle channelToTakeOver(const SampleRecord& sample) {
    const std::uint32_t rule = sample.info.flags & SAMPLE_OVER_MASK;
    if (rule == 0 || sample.channels.empty())
        return 0;
    if (rule == SAMPLE_OVER_POS)
        return sample.channels.front();
    EngineHandle chosen = 0;
    float best = 0.0f;
    for (EngineHandle handle : sample.channels) {
        const auto found = sampleState().channels.find(handle);
        if (found == sampleState().channels.end())
            continue;
        const ChannelRecord& channel = found->second;
        const float score =
            rule == SAMPLE_OVER_VOL ? -takeoverLevel(channel) : listenerDistance(channel);
        if (chosen == 0 || score > best) {
            chosen = handle;
            best = score;
        }
    }
    return chosen;
}

EngineHandle play(EngineHandle sampleHandle, const PlayRequest& request) {
    if (!output().initialised)
        return 0;
    outputLost();
    SampleRecord* sample = findSample(sampleHandle);
    if (sample == nullptr || sample->bytesPerFrame == 0)
        return 0;
    const std::uint32_t startFrame = request.start / sample->bytesPerFrame;
    if (startFrame >= sample->frames)
        return 0;
    if (sample->channels.size() >= sample->info.max)
        pruneEnded(*sample);
    if (sample->channels.size() >= sample->info.max) {
        const EngineHandle victim = channelToTakeOver(*sample);
        if (victim == 0)
            return 0;
        channelEnd(victim);
    }
    if (sampleState().channels.size() >= SAMPLE_CHANNEL_LIMIT)
        samplesReap();
    if (sampleState().channels.size() >= SAMPLE_CHANNEL_LIMIT)
        return 0;

    ChannelRecord channel;
    channel.sample = sampleHandle;
    channel.threeD = request.threeD;
    channelFitToSample(channel, *sample);
    channel.loop = request.loop;
    channel.position = positionWithinReach(request.position);
    channel.velocity = request.velocity;
    channel.orientation = request.orientation;
    channel.minDistance = sample->info.minDistance;
    channel.maxDistance = sample->info.maxDistance;
    channel.frequency =
        resolveFrequency(request.frequency, static_cast<std::int32_t>(sample->info.freq), *sample);
    channel.volumeGain =
        resolveVolume(request.volume, volumeToGain(static_cast<std::int32_t>(sample->info.volume)));
    channel.pan = resolvePan(request.pan, sample->info.pan);
    channelClockSet(channel, startFrame);

    const EngineHandle handle = newHandle(
        HandleKind::Channel, [](EngineHandle h) { return sampleState().channels.contains(h); });
    sampleState().channels.emplace(handle, channel);
    sample->channels.push_back(handle);
    // A virtual channel keeps time on the output's clock: the output runs.
    outputWillSound();
    if (sampleChannelSeekVoices(handle) == VoiceOutcome::Refused) {
        channelEnd(handle);
        return 0;
    }
    return handle;
}

bool finite(const BASS_3DVECTOR* vector) {
    return vector == nullptr ||
           (std::isfinite(vector->x) && std::isfinite(vector->y) && std::isfinite(vector->z));
}

// A null vector places a new play at zero.
BASS_3DVECTOR orZero(const BASS_3DVECTOR* vector) {
    return vector != nullptr ? *vector : BASS_3DVECTOR{};
}

} // namespace

// A play says for itself whether it loops; the sample's loop flag is only
// the default a client reads back.
EngineHandle BASS_SamplePlayEx(EngineHandle sample, std::uint32_t start, std::int32_t frequency,
                               std::int32_t volume, std::int32_t pan, bool loop) {
    Guard guard(stateMutex());
    return play(
        sample,
        {.start = start, .frequency = frequency, .volume = volume, .pan = pan, .loop = loop});
}

EngineHandle BASS_SamplePlay3DEx(EngineHandle sample, const BASS_3DVECTOR* position,
                                 const BASS_3DVECTOR* orientation, const BASS_3DVECTOR* velocity,
                                 std::uint32_t start, std::int32_t frequency, std::int32_t volume,
                                 bool loop) {
    Guard guard(stateMutex());
    // OpenAL takes no infinite or NaN coordinate; such a play has no place.
    if (!finite(position) || !finite(orientation) || !finite(velocity))
        return 0;
    return play(sample, {.start = start,
                         .frequency = frequency,
                         .volume = volume,
                         .loop = loop,
                         .threeD = true,
                         .position = orZero(position),
                         .orientation = orZero(orientation),
                         .velocity = orZero(velocity)});
}
