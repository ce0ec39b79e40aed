// Sample channels once they play: their attributes, the channel calls on
// them (on channels OpenAL Soft mixes and virtual ones alike), and giving
// their sources back when they end.
#include "engine/samples/sample_channels.h"
#include "engine/core/output_idle.h"
#include "engine/samples/sample_state.h"

#include "engine/samples/channel_clock.h"
#include "engine/samples/pan_law.h"
#include "engine/samples/sample_sources.h"
#include "engine/samples/sample_voices.h"

#include <algorithm>
#include <vector>

using namespace engine;

namespace {

// Two sources at one 3D point carry a stereo sound as its mono mix would.
constexpr float STEREO_IN_3D_GAIN = 0.5f;

// The clock is anchored before the frequency, volume and pan are resolved. A virtual channel only
// has its record changed, with no OpenAL call. A mixed channel gets pitch, placement and gains
// pushed to its sources, and then the voice order is reworked.
int setAttributes(EngineHandle handle, std::int32_t frequency, std::int32_t volume,
                  std::int32_t pan) {
    ChannelRecord* channel = liveChannel(handle);
    if (channel == nullptr)
        return 0;
    const SampleRecord* sample = findSample(channel->sample);
    if (sample == nullptr)
        return 0;
    channelClockAnchor(*channel);
    // Passing ENGINE_LEAVE keeps the current rate. Passing 0 gives the sample's rate, for example
    // 44100. Any other value is clamped, so 50 would become ENGINE_FREQUENCY_MIN.
    channel->frequency = resolveFrequency(frequency, channel->frequency, *sample);
    channel->volumeGain = resolveVolume(volume, channel->volumeGain);
    channel->pan = resolvePan(pan, channel->pan);
    if (channelIsVirtual(*channel)) {
        // Louder now, it may take a quieter channel's voices.
        sampleChannelSeekVoices(handle);
        return 1;
    }
    channelApplyFrequency(*channel, *sample);
    channelApplyPan(*channel);
    channelApplyGains(*channel);
    sampleVoicesReorder();
    return 1;
}

// A virtual channel has no sources to pause, so only its flag changes. Pausing a paused channel
// again still returns 1.
int pause(EngineHandle handle) {
    ChannelRecord* channel = liveChannel(handle);
    if (channel == nullptr)
        return 0;
    channelClockAnchor(*channel);
    if (!channelIsVirtual(*channel)) {
        alSourcePausev(static_cast<ALsizei>(channel->sourceCount), channel->sources.data());
        // Its voices may serve a virtual channel better.
        sampleVoicesReorder();
    }
    channel->paused = true;
    return 1;
}

int resume(EngineHandle handle) {
    ChannelRecord* channel = liveChannel(handle);
    if (channel == nullptr)
        return 0;
    // A channel that is already running is left alone and counts as success.
    if (!channel->paused)
        return 1;
    channelClockAnchor(*channel);
    channel->paused = false;
    // The output is told it will sound before voices are sought or sources started, because a
    // virtual channel's clock runs on the output.
    outputWillSound();
    if (channelIsVirtual(*channel))
        sampleChannelSeekVoices(handle);
    else
        alSourcePlayv(static_cast<ALsizei>(channel->sourceCount), channel->sources.data());
    return 1;
}

int stop(EngineHandle handle) {
    // An ended channel is released inside liveChannel, so stopping it returns 0, as an unknown
    // handle would.
    if (liveChannel(handle) == nullptr)
        return 0;
    channelEnd(handle);
    return 1;
}

int setPosition(EngineHandle handle, std::uint32_t position) {
    ChannelRecord* channel = liveChannel(handle);
    if (channel == nullptr)
        return 0;
    const SampleRecord* sample = findSample(channel->sample);
    if (sample == nullptr || sample->bytesPerFrame == 0)
        return 0;
    // The byte position becomes a whole frame by integer division. With 4 bytes per frame,
    // position 10 gives frame 2; any position at or past the last frame is refused.
    const std::uint32_t frame = position / sample->bytesPerFrame;
    if (frame >= sample->frames)
        return 0;
    // The clock is set for both kinds of channel, so a virtual channel that later gets voices
    // starts from here.
    channelClockSet(*channel, frame);
    if (channelIsVirtual(*channel))
        return 1;
    // Both sides of a stereo sound move in one step: paused together, placed,
    // started together.
    const auto count = static_cast<ALsizei>(channel->sourceCount);
    // A paused channel only has its offsets moved, and it stays paused.
    if (!channel->paused)
        alSourcePausev(count, channel->sources.data());
    channelSourcesSeek(*channel, *sample, frame);
    if (!channel->paused)
        alSourcePlayv(count, channel->sources.data());
    return 1;
}

// OpenAL Soft's own offset for a channel it mixes, as before there were
// virtual channels; the clock for a virtual one.
std::uint32_t getPosition(EngineHandle handle) {
    ChannelRecord* channel = liveChannel(handle);
    if (channel == nullptr)
        return ENGINE_ERROR;
    const SampleRecord* sample = findSample(channel->sample);
    if (sample == nullptr)
        return ENGINE_ERROR;
    // The clock may read past the end or before 0, so it is clamped to the sample. It is then cut
    // to a whole frame: 2.7 frames at 4 bytes per frame gives 8.
    if (channelIsVirtual(*channel)) {
        const double frame = std::clamp(channelClockFrame(*channel, *sample), 0.0,
                                        static_cast<double>(sample->frames));
        return static_cast<std::uint32_t>(frame) * sample->bytesPerFrame;
    }
    return static_cast<std::uint32_t>(channelSourcesFrame(*channel, *sample)) *
           sample->bytesPerFrame;
}

} // namespace

namespace engine {

// Keep-current is tested before 0, and only other values reach the clamp.
std::int32_t resolveFrequency(std::int32_t requested, std::int32_t current,
                              const SampleRecord& sample) {
    if (requested == ENGINE_LEAVE)
        return current;
    if (requested == 0)
        return sample.rate;
    return std::clamp(requested, ENGINE_FREQUENCY_MIN, ENGINE_FREQUENCY_MAX);
}

float resolveVolume(std::int32_t requested, float current) {
    // Any value other than ENGINE_LEAVE is converted, with no clamp here.
    return requested == ENGINE_LEAVE ? current : volumeToGain(requested);
}

std::int32_t resolvePan(std::int32_t requested, std::int32_t current) {
    // Pan keeps its own keep value, ENGINE_LEAVE_PAN, and is clamped to plus or minus
    // ENGINE_PAN_LIMIT.
    return requested == ENGINE_LEAVE_PAN
               ? current
               : std::clamp(requested, -ENGINE_PAN_LIMIT, ENGINE_PAN_LIMIT);
}

// Virtual channels have no sources to set. Every gain starts from the channel volume times the
// output's sampleGain.
void channelApplyGains(const ChannelRecord& channel) {
    if (channelIsVirtual(channel))
        return;
    const float gain = channel.volumeGain * output().sampleGain;
    // A 3D channel is tested before onSides; channelFitToSample never marks a 3D channel onSides
    // anyway.
    if (channel.threeD) {
        // A stereo sound in 3D puts each source at half. For example, volume 0.8 gives 0.4 on each
        // source.
        const float share = channel.sourceCount == 2 ? STEREO_IN_3D_GAIN : 1.0f;
        for (std::size_t k = 0; k < channel.sourceCount; ++k)
            alSourcef(channel.sources[k], AL_GAIN, gain * share);
    } else if (channel.onSides) {
        // Straight to the speakers: the balance law as it stands.
        alSourcef(channel.sources[0], AL_GAIN, gain * balanceLeft(channel.pan));
        alSourcef(channel.sources[1], AL_GAIN, gain * balanceRight(channel.pan));
    } else if (channel.sourceCount == 1) {
        // A mono plain channel takes the gain that panPlacement gives for its pan, alongside the
        // position channelApplyPan gives it.
        alSourcef(channel.sources[0], AL_GAIN, gain * panPlacement(channel.pan).gain);
    } else {
        // A stereo plain channel's sources sit at the hard pan points. The pan moves only their
        // balance, scaled by the hard-pan placement gain.
        const float hard = panPlacement(ENGINE_PAN_LIMIT).gain;
        alSourcef(channel.sources[0], AL_GAIN, gain * hard * balanceLeft(channel.pan));
        alSourcef(channel.sources[1], AL_GAIN, gain * hard * balanceRight(channel.pan));
    }
}

void channelApplyPan(const ChannelRecord& channel) {
    // Only plain mixed channels are placed. 3D channels keep their own positions, and side
    // channels are not placed here.
    if (channel.threeD || channel.onSides || channelIsVirtual(channel))
        return;
    if (channel.sourceCount == 1) {
        const PanPlacement place = panPlacement(channel.pan);
        alSource3f(channel.sources[0], AL_POSITION, place.x, 0.0f, place.z);
        return;
    }
    // Stereo sources never move with the pan. A pan change must also go through channelApplyGains,
    // as setAttributes does.
    const PanPlacement left = panPlacement(-ENGINE_PAN_LIMIT);
    const PanPlacement right = panPlacement(ENGINE_PAN_LIMIT);
    alSource3f(channel.sources[0], AL_POSITION, left.x, 0.0f, left.z);
    alSource3f(channel.sources[1], AL_POSITION, right.x, 0.0f, right.z);
}

void channelFitToSample(ChannelRecord& channel, const SampleRecord& sample) {
    // A 3D channel never uses side buffers. The plane count follows the buffer set that was
    // chosen, and it gives how many voices the channel needs.
    channel.onSides = !channel.threeD && sample.hasSides;
    channel.planes = channel.onSides ? sample.sideBuffers.size() : sample.planes;
}

ALuint channelBuffer(const ChannelRecord& channel, const SampleRecord& sample, std::size_t k) {
    return channel.onSides ? sample.sideBuffers[k] : sample.buffers[k];
}

void channelSourcesSeek(const ChannelRecord& channel, const SampleRecord& sample, double frame) {
    // The frame is scaled to the buffers' frames. Frame 100 with oversampling 2 is offset 200 on
    // every source.
    const double offset = frame * static_cast<double>(sample.oversampling);
    for (std::size_t k = 0; k < channel.sourceCount; ++k)
        alSourcedSOFT(channel.sources[k], AL_SAMPLE_OFFSET, offset);
}

double channelSourcesFrame(const ChannelRecord& channel, const SampleRecord& sample) {
    // A virtual channel has no source to ask, so the result is 0 and its position comes from the
    // clock instead.
    if (channelIsVirtual(channel))
        return 0.0;
    ALdouble offset = 0.0;
    alGetSourcedSOFT(channel.sources[0], AL_SAMPLE_OFFSET, &offset);
    // A negative offset counts as 0. The offset is divided back to sound frames, so offset 201
    // with oversampling 2 gives 100.5.
    return std::max(offset, 0.0) / static_cast<double>(sample.oversampling);
}

void channelApplyFrequency(const ChannelRecord& channel, const SampleRecord& sample) {
    // Pitch is the ratio of the channel rate to the sample rate. For example, 22050 over 44100
    // gives 0.5 on each source.
    const float pitch = static_cast<float>(channel.frequency) / static_cast<float>(sample.rate);
    for (std::size_t k = 0; k < channel.sourceCount; ++k)
        alSourcef(channel.sources[k], AL_PITCH, pitch);
}

// Only a channel that plays once can have ended: a paused one waits, and a
// looping one ends only by a stop or a free, which give its sources back at
// once. Those are not asked of OpenAL Soft, which with thousands of looping
// voices would be thousands of queries under the state lock every round for
// nothing.
bool channelEnded(const ChannelRecord& channel) {
    if (channel.paused || channel.loop)
        return false;
    // A virtual channel ends when its clock reaches the sample's last frame, or when its sample is
    // gone.
    if (channelIsVirtual(channel)) {
        const SampleRecord* sample = findSample(channel.sample);
        return sample == nullptr ||
               channelClockFrame(channel, *sample) >= static_cast<double>(sample->frames);
    }
    for (std::size_t k = 0; k < channel.sourceCount; ++k) {
        ALint state = AL_STOPPED;
        alGetSourcei(channel.sources[k], AL_SOURCE_STATE, &state);
        // A channel has not ended while any of its sources still plays or is paused.
        if (state == AL_PLAYING || state == AL_PAUSED)
            return false;
    }
    return true;
}

ChannelRecord* liveChannel(EngineHandle handle) {
    // Ending is checked on every lookup, so callers never get a channel that has finished.
    ChannelRecord* channel = findChannel(handle);
    if (channel == nullptr)
        return nullptr;
    if (channelEnded(*channel)) {
        channelEnd(handle);
        return nullptr;
    }
    return channel;
}

// An unknown handle does nothing. The sources go back first, while the record they belong to still
// exists; the sample's handle list is trimmed next, and the record is erased last.
void channelEnd(EngineHandle handle) {
    auto found = sampleState().channels.find(handle);
    if (found == sampleState().channels.end())
        return;
    ChannelRecord& channel = found->second;
    sampleChannelReleaseSources(handle, channel);
    if (SampleRecord* sample = findSample(channel.sample))
        std::erase(sample->channels, handle);
    sampleState().channels.erase(found);
}

void sampleEndChannels(SampleRecord& sample) {
    // A copy is iterated, because channelEnd erases each handle from sample.channels.
    const std::vector<EngineHandle> playing = sample.channels;
    for (EngineHandle handle : playing)
        channelEnd(handle);
}

void sampleSourcesReleaseAll() {
    // Handles are gathered first, because channelEnd erases from the map being walked. Sources
    // that are then idle are deleted afterwards.
    std::vector<EngineHandle> all;
    all.reserve(sampleState().channels.size());
    for (const auto& [handle, channel] : sampleState().channels)
        all.push_back(handle);
    for (EngineHandle handle : all)
        channelEnd(handle);
    sampleSourcesDeleteIdle();
}

void sampleChannelsSetRolloff(float rolloff) {
    // Only 3D channels take the rolloff, and it goes on each of their sources.
    for (const auto& [handle, channel] : sampleState().channels)
        if (channel.threeD)
            for (std::size_t k = 0; k < channel.sourceCount; ++k)
                alSourcef(channel.sources[k], AL_ROLLOFF_FACTOR, rolloff);
}

void sampleChannelsSetVelocity(const MixerFactors& factors) {
    for (const auto& [handle, channel] : sampleState().channels) {
        if (!channel.threeD)
            continue;
        // Each 3D channel's stored velocity is converted with the given factors and set on each of
        // its sources.
        float values[3];
        toOpenAlVelocity(channel.velocity, factors, values);
        for (std::size_t k = 0; k < channel.sourceCount; ++k)
            alSourcefv(channel.sources[k], AL_VELOCITY, values);
    }
}

void samplesReap() {
    // Ended channels are collected in one pass and ended in a second, since ending erases map
    // entries.
    std::vector<EngineHandle> ended;
    for (const auto& [handle, channel] : sampleState().channels)
        if (channelEnded(channel))
            ended.push_back(handle);
    for (EngineHandle handle : ended)
        channelEnd(handle);
}

bool sampleChannelSounding() {
    // A virtual channel that is not paused counts as sounding, since its clock runs.
    for (const auto& [handle, channel] : sampleState().channels)
        if (!channel.paused)
            return true;
    return false;
}

void samplesSetReverbSend(ALuint slot) {
    // Plain channels get no send; AL_EFFECTSLOT_NULL as the slot cuts the send of every 3D source.
    for (const auto& [handle, channel] : sampleState().channels) {
        if (!channel.threeD)
            continue;
        for (std::size_t k = 0; k < channel.sourceCount; ++k)
            alSource3i(channel.sources[k], AL_AUXILIARY_SEND_FILTER, static_cast<ALint>(slot), 0,
                       AL_FILTER_NULL);
    }
}

} // namespace engine

namespace {

// Gains are reapplied to every channel so a changed output sampleGain reaches each mixed one;
// virtual ones are passed over in channelApplyGains.
void refreshGains() {
    for (const auto& [handle, channel] : sampleState().channels)
        channelApplyGains(channel);
}

void count(EngineCounts& counts) {
    // Ended channels are reaped first, so the counts leave them out.
    samplesReap();
    counts.samples = static_cast<int>(sampleState().samples.size());
    counts.channels = static_cast<int>(sampleState().channels.size());
}

} // namespace

namespace engine {

// Named only by the family table.
extern const Family sampleFamily{
    // Channel handles lead to the six channel calls above, in this order, with the gain refresh,
    // release, reap and count hooks after them.
    HandleKind::Channel, {setAttributes, pause, resume, stop, setPosition, getPosition},
    refreshGains,        samplesReleaseAll,
    samplesReap,         count,
};

} // namespace engine
