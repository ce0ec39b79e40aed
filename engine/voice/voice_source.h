// The OpenAL source a streaming voice plays on, or, while the output device
// is gone, its stand-in. The stand-in plays through what is queued on it at
// the source's rate on the output's clock, so that positions advance in real
// time, buffers are processed, a source that is not fed runs dry and one at
// its end ends, all as the real source would have; it makes no OpenAL call.
// The voice asks the same questions of either.
//
// All with the state lock held.
#pragma once

#include "engine/core/engine_internal.h"
#include "engine/core/output_idle.h"

#include <cstdint>
#include <deque>

namespace engine {

// Part of its voice's record; under the state lock.
struct VoiceSource {
    ALuint name = 0; // the OpenAL source while real
    bool standIn = false;
    int sampleRate = 0;
    float gain = 1.0f;
    float pitch = 1.0f;

    // The stand-in: its state, the frames of each buffer queued on it, and
    // the frames played into its queue at `since`.
    ALenum state = AL_INITIAL;
    std::deque<long> queued;
    double played = 0.0;
    EngineClock::time_point since{};
    // When it ran dry, for a play that follows.
    EngineClock::time_point dryAt{};

    // The real source as last looked at, for the moment it is lost: OpenAL
    // stops a lost device's sources and forgets their offsets.
    ALenum lastState = AL_INITIAL;
    ALint lastOffset = 0;
    EngineClock::time_point lastAt{};
};

ALenum voiceSourceState(VoiceSource& source);
// Frames played into the queue: 0 unless playing or paused.
ALint voiceSourceOffset(VoiceSource& source);
ALint voiceSourceProcessed(VoiceSource& source);
// Queues stereo 16-bit sound in the buffer (ignored by the stand-in).
void voiceSourceQueue(VoiceSource& source, ALuint buffer, const std::int16_t* pcm, long frames);
void voiceSourceUnqueueOne(VoiceSource& source);
void voiceSourcePlay(VoiceSource& source);
void voiceSourcePause(VoiceSource& source);
// Back to the initial state with nothing queued.
void voiceSourceRewind(VoiceSource& source);
void voiceSourceSetGain(VoiceSource& source, float gain);
void voiceSourceSetPitch(VoiceSource& source, float pitch);

// Notes where the real source is, for voiceSourceLose.
void voiceSourceRemember(VoiceSource& source);
// The device is gone: the stand-in takes over where the real source was
// last seen, its time counted on since then, with the buffers of these
// frames queued (the real source's queue).
void voiceSourceLose(VoiceSource& source, std::deque<long> queued);
// The stand-in's frames played into its queue now, whole.
long voiceSourceStandInOffset(VoiceSource& source);

} // namespace engine

namespace engine {

// The stand-in gives way to a new OpenAL source, with nothing queued yet;
// the source takes the gain and pitch the stand-in kept.
void voiceSourceMadeReal(VoiceSource& source, ALuint name);

} // namespace engine
