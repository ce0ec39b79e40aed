// The feed: under the state lock, moves the chunks the streaming thread
// decoded (engine/voice/streaming_decoder.cpp) into the voices' OpenAL
// buffers and keeps their sources playing; and the queue work the voice's
// calls share with it.
#include "engine/core/device_watch.h"
#include "engine/core/output_idle.h"
#include "engine/core/sources.h"
#include "engine/voice/channel_mix.h"
#include "engine/voice/streaming_voice.h"

#include "engine/core/engine_internal.h"

#include <algorithm>

namespace engine {

namespace streaming {

void queueBuffer(StreamingVoice& voice, const Queued& q) {
    const std::int16_t* pcm = q.pcm.data();
    if (voice.width != 1.0f) {
        voice.widened.assign(q.pcm.begin(), q.pcm.end());
        widenStereo(voice.widened.data(), q.frames, voice.width);
        pcm = voice.widened.data();
    }
    voiceSourceQueue(voice.alSource, q.buffer, pcm, q.frames);
}

void discardQueue(StreamingVoice& voice, std::int64_t frame, std::uint32_t mark, bool seek) {
    // Rewound rather than stopped: a source in its initial state reports
    // offset 0 into what is queued next, where a stopped one counts
    // everything as heard.
    voiceSourceRewind(voice.alSource);
    std::lock_guard<std::mutex> lock(voice.chunkMutex);
    for (Queued& q : voice.queued) {
        voice.freeBuffers.push_back(q.buffer);
        recycle(voice, std::move(q.pcm));
    }
    voice.queued.clear();
    voice.restFrame = frame;
    voice.restMark = mark;
    for (Chunk& chunk : voice.chunks)
        recycle(voice, std::move(chunk.pcm));
    voice.chunks.clear();
    ++voice.generation;
    voice.endDecoded = false;
    voice.seekPending = seek;
    voice.seekTarget = frame;
}

void setDecoding(StreamingVoice& voice, bool on) {
    {
        std::lock_guard<std::mutex> lock(voice.chunkMutex);
        voice.decoding = on;
    }
    if (on)
        decoderWake();
}

void heard(const StreamingVoice& voice, std::int64_t& frame, std::uint32_t& mark) {
    frame = voice.restFrame;
    mark = voice.restMark;
    if (voice.queued.empty())
        return;
    if (voiceSourceState(voice.alSource) == AL_STOPPED) {
        // Ran dry: everything queued has been heard.
        const Queued& q = voice.queued.back();
        frame = frameWithin(q, q.frames);
        mark = q.mark;
        return;
    }
    long left = std::max<ALint>(voiceSourceOffset(voice.alSource), 0);
    for (const Queued& q : voice.queued) {
        if (left < q.frames) {
            frame = frameWithin(q, left);
            mark = q.mark;
            return;
        }
        left -= q.frames;
    }
    const Queued& q = voice.queued.back();
    frame = frameWithin(q, q.frames);
    mark = q.mark;
}

void unqueueProcessed(StreamingVoice& voice) {
    ALint processed = voiceSourceProcessed(voice.alSource);
    while (processed-- > 0 && !voice.queued.empty()) {
        voiceSourceUnqueueOne(voice.alSource);
        Queued& q = voice.queued.front();
        voice.freeBuffers.push_back(q.buffer);
        voice.restFrame = frameWithin(q, q.frames);
        voice.restMark = q.mark;
        {
            std::lock_guard<std::mutex> lock(voice.chunkMutex);
            recycle(voice, std::move(q.pcm));
        }
        voice.queued.pop_front();
    }
}

namespace {

// Moves decoded chunks into free buffers, decoding up to inlineBudget
// chunks itself when none is ready; true when the source has ended (its last
// chunk is queued).
bool queueChunks(StreamingVoice& voice, int inlineBudget) {
    bool ended = false;
    bool consumed = false;
    std::size_t left = 0;
    while (!voice.freeBuffers.empty()) {
        Chunk chunk;
        bool have = false;
        {
            std::lock_guard<std::mutex> lock(voice.chunkMutex);
            if (!voice.chunks.empty()) {
                chunk = std::move(voice.chunks.front());
                voice.chunks.pop_front();
                left = voice.chunks.size();
                have = true;
            } else if (voice.endDecoded) {
                ended = true;
            }
        }
        if (!have) {
            if (ended || inlineBudget <= 0)
                break;
            --inlineBudget;
            // While this waited for the source, the streaming thread may have
            // filled the chunk queue itself: either way, look again.
            decodeChunk(voice);
            continue;
        }
        consumed = true;
        if (chunk.frames > 0) {
            voice.queued.push_back(Queued{voice.freeBuffers.back(), std::move(chunk.pcm),
                                          chunk.frames, chunk.startFrame, chunk.wrapAt,
                                          chunk.passLength, chunk.mark, chunk.last});
            voice.freeBuffers.pop_back();
            queueBuffer(voice, voice.queued.back());
        }
        if (chunk.last) {
            ended = true;
            break;
        }
    }
    // Woken for every chunk taken, the streaming thread would cost two
    // context switches a chunk, more than decoding a WAV chunk. It is woken
    // once the chunks ahead are all gone: the buffers queued in OpenAL still
    // hold about a quarter of a second while it decodes the next ones.
    // Output rendered on demand has no deadline: the rendering thread decodes
    // what it lacks itself (feedVoice), and waking the streaming thread as
    // well would only make the two take turns at the source, at a context
    // switch each way, thousands of times faster than real time. There the
    // thread decodes ahead after a play or a seek and when it looks again.
    if (consumed && left == 0 && !output().testDriven)
        decoderWake();
    return ended;
}

void feedPlayingVoice(StreamingVoice& voice) {
    // A source stopped with sound queued ran dry, or was stopped by the loss
    // of the device, which makes every buffer read as processed: a loss is
    // noticed first, and the voice's stand-in fed from the next round on.
    if (voice.state == VoiceState::Playing && !voice.queued.empty() &&
        voiceSourceState(voice.alSource) == AL_STOPPED && !voice.alSource.standIn && outputLost())
        return;
    unqueueProcessed(voice);
    // Rendered by a test, the output may run far faster than real time: the
    // feed decodes what is missing itself, so what is heard does not depend
    // on the streaming thread keeping up. In real time it decodes one chunk,
    // under the state lock, only for a sounding source about to run dry;
    // a voice that has just started waits for the streaming thread.
    int inlineBudget = 0;
    if (output().testDriven)
        inlineBudget = static_cast<int>(voice.bufferCount);
    else if (voice.queued.size() == 1)
        inlineBudget = 1;
    const bool ended = queueChunks(voice, inlineBudget);
    if (voice.state != VoiceState::Playing)
        return;
    if (voiceSourceState(voice.alSource) == AL_PLAYING)
        return;
    if (!voice.queued.empty()) {
        voiceSourcePlay(voice.alSource);
    } else if (ended) {
        voice.state = VoiceState::Stopped;
        voice.playedToEnd = true;
        setDecoding(voice, false);
    }
}

} // namespace

void feedVoice(StreamingVoice& voice) {
    if (voice.state == VoiceState::Stopped)
        return;
    feedPlayingVoice(voice);
    voiceSourceRemember(voice.alSource);
}

bool makeOpenAlSource(StreamingVoice& voice) {
    const ALuint name = sourceCreate();
    if (name == 0)
        return false;
    alGetError();
    std::vector<ALuint> buffers(voice.bufferCount);
    alGenBuffers(static_cast<ALsizei>(buffers.size()), buffers.data());
    if (alGetError() != AL_NO_ERROR) {
        alDeleteSources(1, &name);
        return false;
    }
    for (std::size_t k = 0; k < voice.queued.size(); ++k)
        voice.queued[k].buffer = buffers[k];
    voice.freeBuffers.assign(buffers.begin() + static_cast<std::ptrdiff_t>(voice.queued.size()),
                             buffers.end());
    // Streams, modules and the CD play straight to the speakers: not placed
    // in space, not attenuated by distance.
    alSourcei(name, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(name, AL_POSITION, 0.0f, 0.0f, 0.0f);
    alSourcef(name, AL_ROLLOFF_FACTOR, 0.0f);
    alSourcef(name, AL_DOPPLER_FACTOR, 0.0f);
    // Every voice plays stereo, and the source's direct channels put its two
    // sides on the output's left and right as they are.
    alGetError();
    voiceSourceMadeReal(voice.alSource, name);
    return true;
}

void cutHeard(StreamingVoice& voice, long frames) {
    Queued& first = voice.queued.front();
    const long cut = std::clamp<long>(frames, 0, first.frames - 1);
    if (cut <= 0)
        return;
    first.startFrame = frameWithin(first, cut);
    if (first.wrapAt >= 0) {
        first.wrapAt = first.wrapAt > cut ? first.wrapAt - cut : -1;
        if (first.wrapAt < 0)
            first.passLength = 0;
    }
    first.frames -= cut;
    first.pcm.erase(first.pcm.begin(), first.pcm.begin() + cut * 2);
}

// The stand-in gives way to a new OpenAL source at the frame its clock has
// reached, in the voice's state: what it played of its queue is cut off,
// the rest queued again.
void restoreVoice(StreamingVoice& voice) {
    if (!voice.alSource.standIn)
        return;
    unqueueProcessed(voice);
    const ALenum state = voiceSourceState(voice.alSource);
    const long offset = voiceSourceStandInOffset(voice.alSource);
    if (!makeOpenAlSource(voice))
        return; // the stand-in goes on
    if (!voice.queued.empty()) {
        if (state == AL_PLAYING || state == AL_PAUSED)
            cutHeard(voice, offset);
        for (const Queued& q : voice.queued)
            queueBuffer(voice, q);
        if (voice.state == VoiceState::Playing)
            voiceSourcePlay(voice.alSource);
    }
    voiceSourceRemember(voice.alSource);
}

void restartAt(StreamingVoice& voice, std::int64_t frame, std::uint32_t mark) {
    discardQueue(voice, frame, mark, true);
    voice.playedToEnd = false;
}

} // namespace streaming

using namespace streaming;

void streamingFeed() {
    for (const VoicePtr& voice : streamingState().registry)
        feedVoice(*voice);
}

void streamingLoseVoices() {
    for (const VoicePtr& voice : streamingState().registry) {
        if (voice->alSource.standIn)
            continue;
        std::deque<long> frames;
        for (const Queued& q : voice->queued)
            frames.push_back(q.frames);
        voiceSourceLose(voice->alSource, std::move(frames));
    }
}

void streamingRestoreVoices() {
    for (const VoicePtr& voice : streamingState().registry)
        restoreVoice(*voice);
}

} // namespace engine
