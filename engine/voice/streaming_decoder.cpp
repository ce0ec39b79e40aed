// The streaming thread: decodes ahead into each voice's chunk queue, without
// the state lock, so that the feed (engine/voice/streaming_feed.cpp) finds
// sound ready to queue.
#include "engine/voice/channel_mix.h"
#include "engine/voice/streaming_voice.h"

#include <algorithm>
#include <chrono>

namespace engine {

namespace streaming {

void recycle(StreamingVoice& voice, std::vector<std::int16_t>&& pcm) {
    if (pcm.capacity() > 0 && voice.spare.size() < voice.bufferCount + voice.chunksAhead)
        voice.spare.push_back(std::move(pcm));
}

// chunk was made.
bool decodeChunk(StreamingVoice& voice) {
    std::lock_guard<std::mutex> sourceLock(voice.sourceMutex);
    if (voice.dead)
        return false;
    std::uint64_t generation = 0;
    bool seek = false;
    std::int64_t target = 0;
    bool loop = false;
    Chunk chunk;
    {
        std::lock_guard<std::mutex> lock(voice.chunkMutex);
        if (!voice.decoding || voice.endDecoded || voice.chunks.size() >= voice.chunksAhead)
            return false;
        generation = voice.generation;
        seek = voice.seekPending;
        target = voice.seekTarget;
        voice.seekPending = false;
        loop = voice.loop;
        if (!voice.spare.empty()) {
            chunk.pcm = std::move(voice.spare.back());
            voice.spare.pop_back();
        }
    }
    const PcmSource& src = voice.source;
    if (seek) {
        if (!src.seek(src.context, target))
            target = 0;
        voice.readFrame = target;
    }
    chunk.generation = generation;
    chunk.startFrame = voice.readFrame;
    chunk.mark = src.mark != nullptr ? src.mark(src.context) : 0;
    const auto channels = static_cast<std::size_t>(src.channels);
    const bool mixed = !voice.downmix.empty();
    std::vector<std::int16_t>& decoded = mixed ? voice.pcm : chunk.pcm;
    decoded.resize(static_cast<std::size_t>(voice.framesPerBuffer) * channels);
    long filled = 0;
    bool wrappedEmpty = false;
    while (filled < voice.framesPerBuffer) {
        const long got = src.read(src.context, decoded.data() + filled * channels,
                                  voice.framesPerBuffer - filled);
        if (got > 0) {
            filled += std::min(got, voice.framesPerBuffer - filled);
            voice.readFrame += got;
            wrappedEmpty = false;
            continue;
        }
        // The end: a looping voice reads on from frame 0 into the same
        // buffer, so the loop has no gap. A source that yields nothing even
        // from its start ends instead of spinning.
        if (loop && !wrappedEmpty && voice.readFrame > 0 && src.seek(src.context, 0)) {
            if (chunk.wrapAt < 0) {
                chunk.wrapAt = filled;
                chunk.passLength = voice.readFrame;
            }
            voice.readFrame = 0;
            wrappedEmpty = true;
            continue;
        }
        chunk.last = true;
        break;
    }
    chunk.frames = filled;
    chunk.pcm.resize(static_cast<std::size_t>(filled) * 2);
    if (mixed)
        mixToStereo(voice.pcm.data(), filled, voice.downmix, chunk.pcm.data());
    std::lock_guard<std::mutex> lock(voice.chunkMutex);
    if (generation != voice.generation) {
        recycle(voice, std::move(chunk.pcm));
        return false;
    }
    if (chunk.last)
        voice.endDecoded = true;
    if (chunk.frames > 0 || chunk.last)
        voice.chunks.push_back(std::move(chunk));
    return true;
}

} // namespace streaming

namespace {

using namespace streaming;

bool wantsChunk(StreamingVoice& voice) {
    std::lock_guard<std::mutex> lock(voice.chunkMutex);
    return voice.decoding && !voice.endDecoded && voice.chunks.size() < voice.chunksAhead;
}

// Whatever makes a voice want chunks (a play, a seek, buffers taken by the
// feed) wakes the thread, so with none wanted it sleeps until then; a voice
// that wants one all the same (its chunk was dropped for a seek meanwhile)
// is tried again soon.
constexpr auto DECODER_IDLE_WAIT = std::chrono::milliseconds(5);

WorkerClock::time_point decoderRound() {
    StreamingState& state = streamingState();
    std::vector<VoicePtr>& voices = state.decoderRound;
    {
        std::lock_guard<std::mutex> lock(state.registryMutex);
        voices = state.registry;
    }
    bool made = false;
    bool wanted = false;
    for (const VoicePtr& voice : voices) {
        made = decodeChunk(*voice) || made;
        wanted = wantsChunk(*voice) || wanted;
    }
    voices.clear();
    if (made)
        return WorkerClock::now();
    return wanted ? WorkerClock::now() + DECODER_IDLE_WAIT : WorkerClock::time_point::max();
}

} // namespace

void streaming::decoderStart() {
    workerStart(streamingState().decoder, "streaming", decoderRound);
}

void streaming::decoderWake() {
    workerWake(streamingState().decoder);
}

void streaming::decoderStop() {
    workerStop(streamingState().decoder);
}

} // namespace engine
