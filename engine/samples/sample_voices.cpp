/*
 * Shares the voices the mixer has left after streaming among the sample channels, counting OpenAL
 * sources held, one per plane, in share().held and the channels holding them in share().holding. A
 * virtual channel takes sources from the pool and is set up to play from where its clock stands; a
 * louder channel may take the voices of quieter holders, which go on virtually from where OpenAL
 * Soft had them. sampleVoicesSettle trims holders when the share shrinks, ends finished channels,
 * hands free voices to the loudest waiting ones and runs a requested reorder. Between
 * sampleChannelsLoseVoices and sampleChannelsRealize the lost flag keeps every channel virtual.
 */
#include "engine/samples/sample_voices.h"

#include "engine/core/output_idle.h"
#include "engine/core/voice_reserve.h"
#include "engine/samples/channel_clock.h"
#include "engine/samples/pan_law.h"
#include "engine/samples/sample_channels.h"
#include "engine/samples/sample_sources.h"
#include "engine/samples/sample_state.h"
#include "engine/samples/three_d.h"
#include "engine/voice/streaming.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace engine {

namespace {

// Room for the balance law's make-up gain on top of full volume.
constexpr float SOURCE_MAX_GAIN = 4.0f;
// A channel that plays once is asked of OpenAL Soft whether it ended only
// from this close to its end by its clock: OpenAL Soft's fixed-point steps
// may run a little ahead of the clock.
constexpr double END_NEAR_SECONDS = 0.02;
constexpr double END_NEAR_SHARE = 0.001;

SampleVoiceShare& share() {
    return sampleState().voices;
}

using Ranked = std::vector<std::pair<float, EngineHandle>>;

// Floored at zero, so freeVoices goes negative only when held exceeds the share, which
// sampleVoicesSettle then trims.
int voicesForSamples() {
    return std::max(0, voicesMixed() - streamingVoicesHolding());
}

int freeVoices() {
    return voicesForSamples() - share().held;
}

// Louder first; of two as loud, the one that started first.
void sortLoudestFirst(Ranked& ranked) {
    // Ties go to the lower handle; holdersQuieterThan reverses the whole order, so among equal
    // gains there the higher handle comes first.
    std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
}

// Channels holding voices, quietest first, all of them quieter than `below`.
Ranked holdersQuieterThan(float below) {
    Ranked ranked;
    for (EngineHandle handle : share().holding)
        if (const ChannelRecord* channel = findChannel(handle)) {
            const float gain = channelHeardGain(*channel);
            // Strictly below: a holder exactly as loud as the asking channel is never taken from.
            if (gain < below)
                ranked.emplace_back(gain, handle);
        }
    sortLoudestFirst(ranked);
    // Example: (0.5, h3), (0.2, h5), (0.2, h7) sort to h3, h5, h7 and reverse to h7, h5, h3.
    std::reverse(ranked.begin(), ranked.end());
    return ranked;
}

// Virtual channels that could sound now, loudest first.
Ranked waitingChannels() {
    Ranked ranked;
    for (const auto& [handle, channel] : sampleState().channels)
        if (channelIsVirtual(channel) && !channel.paused && !channel.unplayable &&
            !channelEnded(channel) && sampleHasSound(*findSample(channel.sample)))
            ranked.emplace_back(channelHeardGain(channel), handle);
    sortLoudestFirst(ranked);
    return ranked;
}

// Gains may go from 0 to 4 so the pan law's make-up gain is not cut off; 3D sources take the
// committed listener factors and roll-off, plain ones are listener-relative with zero roll-off, so
// distance never changes them. Only 3D channels send to the reverb slot, and only with EFX.
void configureSource(ALuint source, ALuint buffer, const ChannelRecord& channel) {
    alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
    alSourcei(source, AL_LOOPING, channel.loop ? AL_TRUE : AL_FALSE);
    alSourcef(source, AL_MIN_GAIN, 0.0f);
    alSourcef(source, AL_MAX_GAIN, SOURCE_MAX_GAIN);
    if (channel.threeD) {
        float values[3];
        alSourcei(source, AL_SOURCE_RELATIVE, AL_FALSE);
        toOpenAlPosition(channel.position, values);
        alSourcefv(source, AL_POSITION, values);
        toOpenAlVelocity(channel.velocity, mixerFactors(threeDCommitted()), values);
        alSourcefv(source, AL_VELOCITY, values);
        toOpenAlDirection(channel.orientation, values);
        alSourcefv(source, AL_DIRECTION, values);
        alSourcef(source, AL_DOPPLER_FACTOR, 1.0f);
        alSourcef(source, AL_REFERENCE_DISTANCE, channel.minDistance);
        alSourcef(source, AL_MAX_DISTANCE, channel.maxDistance);
        alSourcef(source, AL_ROLLOFF_FACTOR, threeDCommitted().rolloffFactor);
    } else {
        // Plain channels sit around the listener's head at a fixed distance:
        // neither the 3D listener nor doppler reaches them.
        alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
        alSource3f(source, AL_VELOCITY, 0.0f, 0.0f, 0.0f);
        alSourcef(source, AL_DOPPLER_FACTOR, 0.0f);
        alSource3f(source, AL_DIRECTION, 0.0f, 0.0f, 0.0f);
        alSourcef(source, AL_REFERENCE_DISTANCE, 1.0f);
        alSourcef(source, AL_MAX_DISTANCE, std::numeric_limits<float>::max());
        alSourcef(source, AL_ROLLOFF_FACTOR, 0.0f);
    }
    if (output().hasEfx) {
        const ALuint slot = channel.threeD ? reverbSendSlot() : AL_EFFECTSLOT_NULL;
        alSource3i(source, AL_AUXILIARY_SEND_FILTER, static_cast<ALint>(slot), 0, AL_FILTER_NULL);
    }
}

// All or nothing: when the pool runs out part way, the sources already taken go back and
// sourceCount is left as it was.
bool takeSources(ChannelRecord& channel) {
    for (std::size_t k = 0; k < channel.planes; ++k) {
        const ALuint source = sampleSourceTake();
        if (source == 0) {
            for (std::size_t j = 0; j < k; ++j)
                sampleSourceGive(channel.sources[j]);
            return false;
        }
        channel.sources[k] = source;
    }
    channel.sourceCount = channel.planes;
    return true;
}

// OpenAL Soft plays the channel from where its clock is. Virtual when no
// source can be had, or when the channel has played to its end.
VoiceOutcome takeVoices(EngineHandle handle, ChannelRecord& channel, const SampleRecord& sample) {
    const double frame = channelClockFrame(channel, sample);
    // A channel whose clock is already at or past the sound's end gets no sources; it stays
    // virtual and ends by its clock.
    if (frame >= static_cast<double>(sample.frames) || !takeSources(channel))
        return VoiceOutcome::Virtual;
    // Clears any earlier error, so the check after the play sees only what the setup and the play
    // raised.
    alGetError();
    for (std::size_t k = 0; k < channel.sourceCount; ++k)
        configureSource(channel.sources[k], channelBuffer(channel, sample, k), channel);
    // To the fraction of a frame: a channel that goes on where its clock
    // says keeps its phase.
    channelSourcesSeek(channel, sample, frame);
    channelApplyFrequency(channel, sample);
    channelApplyPan(channel);
    channelApplyGains(channel);
    outputWillSound();
    alSourcePlayv(static_cast<ALsizei>(channel.sourceCount), channel.sources.data());
    // held and holding were not raised yet, so only the sources need returning; realizeWaiting
    // marks a refused channel unplayable.
    if (alGetError() != AL_NO_ERROR) {
        for (std::size_t k = 0; k < channel.sourceCount; ++k)
            sampleSourceGive(channel.sources[k]);
        channel.sourceCount = 0;
        return VoiceOutcome::Refused;
    }
    // held counts sources, so a stereo channel counts twice.
    share().held += static_cast<int>(channel.sourceCount);
    share().holding.push_back(handle);
    return VoiceOutcome::Sounding;
}

// The channel goes on virtually from where OpenAL Soft has it; one that has
// played to its end ends.
void giveUpVoices(EngineHandle handle) {
    ChannelRecord* channel = findChannel(handle);
    if (channel == nullptr || channelIsVirtual(*channel))
        return;
    if (channelEnded(*channel)) {
        channelEnd(handle);
        return;
    }
    const SampleRecord* sample = findSample(channel->sample);
    // The clock is set from OpenAL Soft's position before the sources go, so the virtual run goes
    // on where it was heard.
    if (sample != nullptr)
        channelClockSet(*channel, channelSourcesFrame(*channel, *sample));
    sampleChannelReleaseSources(handle, *channel);
}

// Channels that play once and are at their end by the clock are asked of
// OpenAL Soft, and those that ended give their voices back.
void endThoseAtTheirEnd() {
    // A copy, because ending a channel can drop it from holding while the loop runs.
    const std::vector<EngineHandle> holders = share().holding;
    for (EngineHandle handle : holders) {
        const ChannelRecord* channel = findChannel(handle);
        const SampleRecord* sample = channel != nullptr ? findSample(channel->sample) : nullptr;
        if (sample == nullptr || channel->loop || channel->paused)
            continue;
        // Example: at 44100 Hz and 100000 frames, max(882, 100) lets OpenAL Soft be asked only
        // from frame 99118 on.
        const double near = std::max(END_NEAR_SECONDS * channel->frequency,
                                     END_NEAR_SHARE * static_cast<double>(sample->frames));
        if (channelClockFrame(*channel, *sample) >= static_cast<double>(sample->frames) - near &&
            channelEnded(*channel))
            channelEnd(handle);
    }
}

// Louder virtual channels take the voices of quieter ones.
void reorder() {
    // Stops at the first channel, loudest first, that does not come to sound.
    for (const auto& [gain, handle] : waitingChannels())
        if (sampleChannelSeekVoices(handle) != VoiceOutcome::Sounding)
            break;
}

// The loudest waiting channels take the free voices.
void realizeWaiting() {
    // Nothing to do while voices are lost, none are free, or every channel already holds voices.
    if (share().lost || freeVoices() <= 0 ||
        share().holding.size() >= sampleState().channels.size())
        return;
    for (const auto& [gain, handle] : waitingChannels()) {
        // Read again each round, as each sounding channel raises held.
        const int free = freeVoices();
        if (free <= 0)
            break;
        ChannelRecord& channel = *findChannel(handle);
        // Example: with one voice free a stereo channel is passed over, but a quieter mono one
        // after it may still take it.
        if (static_cast<int>(channel.planes) > free)
            continue;
        const VoiceOutcome outcome = takeVoices(handle, channel, *findSample(channel.sample));
        if (outcome == VoiceOutcome::Refused)
            channel.unplayable = true;
        else if (outcome == VoiceOutcome::Virtual)
            break; // no source to be had
    }
}

} // namespace

// The inverse distance clamped law: reference / (reference + rolloff * (distance - reference)),
// the distance held between the minimum and the maximum. Example: minimum 1, rolloff 1 and
// distance 5 give 1 / 5 = 0.2. A denominator of zero or below counts as full gain.
float channelDistanceGain(const ChannelRecord& channel) {
    const BASS_3DVECTOR listener = positionWithinReach(threeDCommitted().position);
    const float dx = channel.position.x - listener.x;
    const float dy = channel.position.y - listener.y;
    const float dz = channel.position.z - listener.z;
    const float reference = channel.minDistance;
    const float distance = std::clamp(std::sqrt(dx * dx + dy * dy + dz * dz), reference,
                                      std::max(reference, channel.maxDistance));
    const float denominator = reference + threeDCommitted().rolloffFactor * (distance - reference);
    return denominator > 0.0f ? reference / denominator : 1.0f;
}

// The gain used only to rank channels for voices; a paused channel ranks as silent.
float channelHeardGain(const ChannelRecord& channel) {
    if (channel.paused)
        return 0.0f;
    const float gain = channel.volumeGain * output().sampleGain * output().masterGain;
    if (channel.threeD)
        return gain * channelDistanceGain(channel);
    const float left = balanceLeft(channel.pan);
    const float right = balanceRight(channel.pan);
    // The root mean square of the two sides' gains: left 1 and right 0 give about 0.707 of the
    // gain.
    return gain * std::sqrt(0.5f * (left * left + right * right));
}

VoiceOutcome sampleChannelSeekVoices(EngineHandle handle) {
    ChannelRecord* channel = findChannel(handle);
    const SampleRecord* sample = channel != nullptr ? findSample(channel->sample) : nullptr;
    if (sample == nullptr || !channelIsVirtual(*channel) || channel->paused ||
        channel->unplayable || share().lost || !sampleHasSound(*sample))
        return VoiceOutcome::Virtual;
    const int needed = static_cast<int>(channel->planes);
    // A channel needing more than the whole share could never sound, whatever is taken.
    if (needed > voicesForSamples())
        return VoiceOutcome::Virtual;
    // The voices the quieter holders would free are counted before any is taken from, so none
    // loses its voices when even all of them would not be enough. Example: needing 2 with none
    // free, two quieter mono holders both give theirs up.
    if (freeVoices() < needed) {
        const Ranked quieter = holdersQuieterThan(channelHeardGain(*channel));
        int freed = freeVoices();
        std::size_t taken = 0;
        while (freed < needed && taken < quieter.size())
            freed += static_cast<int>(findChannel(quieter[taken++].second)->sourceCount);
        if (freed < needed)
            return VoiceOutcome::Virtual;
        for (std::size_t k = 0; k < taken; ++k)
            giveUpVoices(quieter[k].second);
    }
    return takeVoices(handle, *channel, *sample);
}

void sampleChannelReleaseSources(EngineHandle handle, ChannelRecord& channel) {
    if (channelIsVirtual(channel))
        return;
    for (std::size_t k = 0; k < channel.sourceCount; ++k) {
        sampleSourceGive(channel.sources[k]);
        channel.sources[k] = 0;
    }
    share().held -= static_cast<int>(channel.sourceCount);
    channel.sourceCount = 0;
    // Swapped with the last and popped: the order of holding is not kept, which holdersQuieterThan
    // does not need.
    const auto found = std::find(share().holding.begin(), share().holding.end(), handle);
    if (found != share().holding.end()) {
        *found = share().holding.back();
        share().holding.pop_back();
    }
}

// Each sounding channel's clock is anchored so it goes on virtually; the sources are forgotten,
// not deleted, as they went with the device, and lost keeps every channel from taking a voice
// until sampleChannelsRealize.
void sampleChannelsLoseVoices() {
    for (auto& [handle, channel] : sampleState().channels) {
        if (channelIsVirtual(channel))
            continue;
        channelClockAnchor(channel);
        channel.sources = {};
        channel.sourceCount = 0;
    }
    share().holding.clear();
    share().held = 0;
    sampleSourcesForget();
    share().lost = true;
}

void sampleChannelsRealize() {
    share().lost = false;
    realizeWaiting();
}

// Only a request: the reorder runs in the next sampleVoicesSettle.
void sampleVoicesReorder() {
    share().reorderWanted = true;
}

// Order matters: quietest holders give up voices until held fits the share, then channels at their
// end free theirs when fewer voices are free than a stereo channel needs, then the free voices go
// to waiting channels before any reorder.
void sampleVoicesSettle() {
    if (share().held > voicesForSamples()) {
        const Ranked quietest = holdersQuieterThan(std::numeric_limits<float>::infinity());
        for (std::size_t k = 0; k < quietest.size() && share().held > voicesForSamples(); ++k)
            giveUpVoices(quietest[k].second);
    }
    // Every channel holds voices, so nothing waits and a wanted reorder has nothing to do.
    if (share().holding.size() >= sampleState().channels.size()) {
        share().reorderWanted = false;
        return;
    }
    if (freeVoices() < static_cast<int>(MAX_SAMPLE_PLANES))
        endThoseAtTheirEnd();
    realizeWaiting();
    if (share().reorderWanted) {
        share().reorderWanted = false;
        reorder();
    }
}

// Sources held, not channels.
int sampleVoicesHeld() {
    return share().held;
}

} // namespace engine
