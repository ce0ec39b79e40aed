// Sample channels: the gains, pan and pitch a channel's sources get.
#pragma once

#include "engine/samples/sample_store.h"

namespace engine {

// The channel's volume, the sample class volume and, for plain channels, the
// balance law, on every source of the channel.
void channelApplyGains(const ChannelRecord& channel);
// Plain channels: where the sources sit for the channel's pan.
void channelApplyPan(const ChannelRecord& channel);
void channelApplyFrequency(const ChannelRecord& channel, const SampleRecord& sample);

// Which of the sample's buffers the channel plays, and so how many voices it
// needs: the side buffers for a flat channel while the sample has them, its
// planes otherwise. Set as the channel starts and again, while it is
// virtual, when its sample's buffers are made again.
void channelFitToSample(ChannelRecord& channel, const SampleRecord& sample);
// The buffer the channel's k-th source plays.
ALuint channelBuffer(const ChannelRecord& channel, const SampleRecord& sample, std::size_t k);

// OpenAL's offsets count the buffers' frames, which are the sound's frames
// times the sample's oversampling; these two take and give the sound's
// frames, to the fraction of a frame (AL_SOFT_source_latency, which 1.19
// has). The seek places every source of the channel; the frame is that of
// its first source.
void channelSourcesSeek(const ChannelRecord& channel, const SampleRecord& sample, double frame);
double channelSourcesFrame(const ChannelRecord& channel, const SampleRecord& sample);

// A frequency argument as a rate in Hz: 0 is the sound's own rate, -1 the
// given current one, other values clamped to 100..100000.
std::int32_t resolveFrequency(std::int32_t requested, std::int32_t current,
                              const SampleRecord& sample);
// Volume 0..100 as a gain; -1 keeps the given current gain.
float resolveVolume(std::int32_t requested, float current);
// Pan -100..100; -101 keeps the given current pan.
std::int32_t resolvePan(std::int32_t requested, std::int32_t current);

// The channel when it still sounds or is paused; an ended channel is
// released on the way and gives nullptr, like an unknown handle.
ChannelRecord* liveChannel(EngineHandle channel);

// Gives the sources of ended channels back (lock held).
void samplesReap();
// Every sample and its channels, and the 3D listener and reverb they use, at
// BASS_Free.
void samplesReleaseAll();

// True while any sample channel sounds (is not paused).
bool sampleChannelSounding();

// Points the send of every live 3D sample channel at the slot.
void samplesSetReverbSend(ALuint slot);

} // namespace engine
