// The streaming voice's calls (engine/voice/streaming.h), all under the
// state lock: making and releasing a voice, and the changes of its state
// drawn above its record (engine/voice/streaming_voice.h).
#include "engine/core/device_watch.h"
#include "engine/core/engine_thread.h"
#include "engine/core/output_idle.h"
#include "engine/voice/streaming_voice.h"

#include "engine/core/engine_internal.h"

#include <algorithm>

namespace engine {

namespace {

// About 50 ms per buffer and at least 200 ms queued in OpenAL: the engine
// thread comes by every 10 ms, so a source never runs dry on a busy machine.
constexpr int DEFAULT_BUFFER_MS = 50;
constexpr int QUEUED_MS = 250;
constexpr int MIN_BUFFERS = 4;
// No real sound runs faster; a damaged header can claim any rate, and buffers
// sized from it would overflow or take gigabytes.
constexpr int MAX_SAMPLE_RATE = 768000;
// libsndfile reads no more than this many channels.
constexpr int MAX_CHANNELS = 1024;

} // namespace

using namespace streaming;

StreamingState& streamingState() {
    return engineState().streaming.get();
}

StreamingVoice* streamingVoiceCreate(const PcmSource& source) {
    if (source.read == nullptr || source.seek == nullptr || source.sampleRate <= 0 ||
        source.sampleRate > MAX_SAMPLE_RATE)
        return nullptr;
    if (source.channels <= 0 || source.channels > MAX_CHANNELS ||
        (!source.speakers.empty() && source.speakers.size() != std::size_t(source.channels)))
        return nullptr;
    auto voice = std::make_shared<StreamingVoice>();
    voice->source = source;
    if (source.channels != 2) {
        voice->downmix = stereoDownmix(
            source.speakers.empty() ? defaultSpeakers(source.channels, false) : source.speakers);
    }
    voice->framesPerBuffer = source.framesPerBuffer > 0
                                 ? source.framesPerBuffer
                                 : std::max(256, source.sampleRate * DEFAULT_BUFFER_MS / 1000);
    const long queuedFrames = static_cast<long>(source.sampleRate) * QUEUED_MS / 1000;
    voice->bufferCount = std::max<std::size_t>(
        MIN_BUFFERS, static_cast<std::size_t>(queuedFrames / voice->framesPerBuffer + 1));
    voice->chunksAhead = voice->bufferCount / 2 + 1;

    voice->alSource.sampleRate = source.sampleRate;
    voice->freeBuffers.resize(voice->bufferCount);
    if (outputLost()) {
        // The stand-in keeps the voice's time until a device opens.
        voice->alSource.standIn = true;
        voice->alSource.since = outputNow();
    } else if (!makeOpenAlSource(*voice)) {
        return nullptr;
    }

    StreamingState& state = streamingState();
    {
        std::lock_guard<std::mutex> lock(state.registryMutex);
        state.registry.push_back(voice);
    }
    decoderStart();
    decoderWake();
    engineThreadWake();
    return voice.get();
}

void streamingVoiceDestroy(StreamingVoice* voice) {
    if (voice == nullptr)
        return;
    StreamingState& state = streamingState();
    VoicePtr keep;
    {
        std::lock_guard<std::mutex> lock(state.registryMutex);
        const auto found = std::find_if(state.registry.begin(), state.registry.end(),
                                        [voice](const VoicePtr& v) { return v.get() == voice; });
        if (found == state.registry.end())
            return;
        keep = *found;
        state.registry.erase(found);
    }
    {
        std::lock_guard<std::mutex> sourceLock(voice->sourceMutex);
        voice->dead = true;
    }
    // A stand-in's names, if any, belonged to a device that is gone.
    if (voice->alSource.standIn)
        return;
    const ALuint name = voice->alSource.name;
    alSourceStop(name);
    alSourcei(name, AL_BUFFER, 0);
    alDeleteSources(1, &name);
    for (const Queued& q : voice->queued)
        voice->freeBuffers.push_back(q.buffer);
    alDeleteBuffers(static_cast<ALsizei>(voice->freeBuffers.size()), voice->freeBuffers.data());
    alGetError();
}

void streamingVoicePlay(StreamingVoice* voice, bool loop, bool fromStart) {
    outputLost();
    outputWillSound();
    streamingVoiceSetLoop(voice, loop);
    const bool starts = voice->state == VoiceState::Stopped;
    switch (voice->state) {
    case VoiceState::Playing:
        if (fromStart)
            restartAt(*voice, 0, 0);
        break;
    case VoiceState::Paused:
        if (fromStart) {
            restartAt(*voice, 0, 0);
        } else if (!voice->queued.empty()) {
            voiceSourcePlay(voice->alSource);
        }
        break;
    case VoiceState::Stopped:
        if (fromStart || voice->playedToEnd)
            restartAt(*voice, 0, 0);
        else
            restartAt(*voice, voice->restFrame, voice->restMark);
        break;
    }
    voice->state = VoiceState::Playing;
    setDecoding(*voice, true);
    voiceSourceRemember(voice->alSource);
    // Its source plays from the next feed on, in a voice that the sample
    // channels give up now if every one is taken.
    if (starts)
        voicesSettle();
}

bool streamingVoicePause(StreamingVoice* voice) {
    outputLost();
    if (voice->state != VoiceState::Playing)
        return false;
    voiceSourcePause(voice->alSource);
    voice->state = VoiceState::Paused;
    voiceSourceRemember(voice->alSource);
    return true;
}

bool streamingVoiceResume(StreamingVoice* voice) {
    outputLost();
    if (voice->state != VoiceState::Paused)
        return false;
    outputWillSound();
    voice->state = VoiceState::Playing;
    if (!voice->queued.empty())
        voiceSourcePlay(voice->alSource);
    voiceSourceRemember(voice->alSource);
    return true;
}

bool streamingVoiceStop(StreamingVoice* voice) {
    outputLost();
    if (voice->state == VoiceState::Stopped)
        return false;
    std::int64_t frame = 0;
    std::uint32_t mark = 0;
    heard(*voice, frame, mark);
    discardQueue(*voice, frame, mark, false);
    voice->state = VoiceState::Stopped;
    setDecoding(*voice, false);
    voiceSourceRemember(voice->alSource);
    return true;
}

void streamingVoiceSetLoop(StreamingVoice* voice, bool loop) {
    std::lock_guard<std::mutex> lock(voice->chunkMutex);
    voice->loop = loop;
}

bool streamingVoiceSetPosition(StreamingVoice* voice, std::int64_t frame, std::uint32_t mark) {
    if (frame < 0 || (voice->source.totalFrames >= 0 && frame > voice->source.totalFrames))
        return false;
    outputLost();
    restartAt(*voice, frame, mark);
    voiceSourceRemember(voice->alSource);
    if (voice->state == VoiceState::Stopped) {
        // Where the next play begins.
        std::lock_guard<std::mutex> lock(voice->chunkMutex);
        voice->seekPending = false;
    } else {
        setDecoding(*voice, true);
    }
    return true;
}

std::int64_t streamingVoicePosition(const StreamingVoice* voice) {
    outputLost();
    std::int64_t frame = 0;
    std::uint32_t mark = 0;
    heard(*voice, frame, mark);
    return frame;
}

std::uint32_t streamingVoiceMark(const StreamingVoice* voice) {
    outputLost();
    std::int64_t frame = 0;
    std::uint32_t mark = 0;
    heard(*voice, frame, mark);
    return mark;
}

void streamingVoiceSetGain(StreamingVoice* voice, float gain) {
    voiceSourceSetGain(voice->alSource, gain);
}

void streamingVoiceSetWidth(StreamingVoice* voice, float width) {
    width = std::max(width, 0.0f);
    if (width == voice->width)
        return;
    voice->width = width;
    if (voice->queued.empty())
        return;
    // OpenAL cannot change a queued buffer, so the queue is built again from
    // the frame being heard: what was played of the first buffer is cut off,
    // the rest goes back at the new width, and the source plays on.
    outputLost();
    unqueueProcessed(*voice);
    if (voice->queued.empty())
        return;
    const ALenum alState = voiceSourceState(voice->alSource);
    // Once it ran dry, what was queued since is all unheard.
    const ALint offset = alState == AL_STOPPED ? 0 : voiceSourceOffset(voice->alSource);
    voiceSourceRewind(voice->alSource);
    cutHeard(*voice, offset);
    for (const Queued& q : voice->queued)
        queueBuffer(*voice, q);
    if (alState == AL_PLAYING)
        voiceSourcePlay(voice->alSource);
    voiceSourceRemember(voice->alSource);
}

void streamingVoiceSetPitch(StreamingVoice* voice, float pitch) {
    voiceSourceSetPitch(voice->alSource, pitch);
}

VoiceState streamingVoiceState(const StreamingVoice* voice) {
    return voice->state;
}

void streamingReleased() {
    bool empty = false;
    StreamingState& state = streamingState();
    {
        std::lock_guard<std::mutex> lock(state.registryMutex);
        empty = state.registry.empty();
    }
    if (empty)
        decoderStop();
}

int streamingVoicesHolding() {
    const std::vector<VoicePtr>& registry = streamingState().registry;
    return static_cast<int>(std::count_if(registry.begin(), registry.end(), [](const VoicePtr& v) {
        return v->state != VoiceState::Stopped;
    }));
}

bool streamingHasPlayingVoices() {
    for (const VoicePtr& voice : streamingState().registry)
        if (voice->state == VoiceState::Playing)
            return true;
    return false;
}

} // namespace engine
