// Streaming voices: the streaming thread decodes ahead into each voice's
// chunk queue without the state lock; streamingFeed, under the state lock,
// moves decoded chunks into OpenAL buffers and keeps the sources playing.
#include "engine/voice/streaming.h"
#include "engine/core/device_watch.h"
#include "engine/core/engine_thread.h"
#include "engine/core/output_idle.h"
#include "engine/core/sources.h"
#include "engine/voice/voice_source.h"

#include "engine/core/engine_internal.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <pthread.h>
#include <thread>
#include <vector>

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
constexpr auto DECODER_IDLE_WAIT = std::chrono::milliseconds(5);

// One decoded buffer and where its frames lie in the source.
struct Chunk {
    std::vector<std::int16_t> pcm; // stereo, at width 1
    long frames = 0;
    std::int64_t startFrame = 0;
    // Frames into the chunk where a loop went back to frame 0, or -1; the
    // source's length in that pass.
    long wrapAt = -1;
    std::int64_t passLength = 0;
    std::uint32_t mark = 0;
    bool last = false; // the source ended after this chunk
    std::uint64_t generation = 0;
};

// What is known of a buffer queued on the OpenAL source, with its sound at
// width 1, so that a change of width can queue it again.
struct Queued {
    ALuint buffer = 0;
    std::vector<std::int16_t> pcm;
    long frames = 0;
    std::int64_t startFrame = 0;
    long wrapAt = -1;
    std::int64_t passLength = 0;
    std::uint32_t mark = 0;
    bool last = false;
};

std::int64_t frameWithin(const Queued& q, long offset) {
    if (q.wrapAt < 0 || offset < q.wrapAt)
        return q.startFrame + offset;
    const std::int64_t beyond = offset - q.wrapAt;
    return q.passLength > 0 ? beyond % q.passLength : beyond;
}

} // namespace

struct StreamingVoice {
    PcmSource source;
    // Each source channel's share of the two sides; empty for a stereo
    // source, which is read as it is.
    std::vector<StereoGains> downmix;
    // The OpenAL source, or its stand-in while the output device is gone;
    // asking either where it is moves the stand-in's clock on.
    mutable VoiceSource alSource;
    int framesPerBuffer = 0;
    std::size_t bufferCount = 0;
    std::size_t chunksAhead = 0;

    // Under the state lock.
    VoiceState state = VoiceState::Stopped;
    std::vector<ALuint> freeBuffers;
    std::deque<Queued> queued;
    // Position and mark when nothing is queued.
    std::int64_t restFrame = 0;
    std::uint32_t restMark = 0;
    bool playedToEnd = false;
    float width = 1.0f;
    std::vector<std::int16_t> widened; // scratch

    // Held while a callback of the source runs; destroy takes it to wait for
    // the last one.
    std::mutex sourceMutex;
    bool dead = false;             // under sourceMutex
    std::int64_t readFrame = 0;    // under sourceMutex
    std::vector<std::int16_t> pcm; // the source's own channels, under sourceMutex

    // Shared by the streaming thread and the state-lock side.
    std::mutex chunkMutex;
    std::deque<Chunk> chunks;
    // Sound storage of buffers played and chunks dropped, reused by the next
    // chunks: a fresh one would be allocated and zeroed for every chunk.
    std::vector<std::vector<std::int16_t>> spare;
    std::uint64_t generation = 0;
    bool decoding = false; // chunks are wanted (playing or paused)
    bool seekPending = false;
    std::int64_t seekTarget = 0;
    bool loop = false;
    bool endDecoded = false; // the last chunk of this generation was made
};

namespace {

using VoicePtr = std::shared_ptr<StreamingVoice>;

// The live voices. Changed only under the state lock; the streaming thread
// reads it under registryMutex.
std::mutex registryMutex;
std::vector<VoicePtr> registry;

struct StreamingThread {
    std::thread worker;
    std::mutex wakeMutex;
    std::condition_variable wake;
    bool stopRequested = false;
    bool wakeRequested = false;

    ~StreamingThread() { stop(); }
    void start();
    void stop();
    void notify() {
        {
            std::lock_guard<std::mutex> lock(wakeMutex);
            wakeRequested = true;
        }
        wake.notify_one();
    }
};

StreamingThread& streamingThread() {
    static StreamingThread thread;
    return thread;
}

// Keeps pcm for a later chunk (chunkMutex held). Never more than every
// buffer and chunk of the voice could hold at once.
void recycle(StreamingVoice& voice, std::vector<std::int16_t>&& pcm) {
    if (pcm.capacity() > 0 && voice.spare.size() < voice.bufferCount + voice.chunksAhead)
        voice.spare.push_back(std::move(pcm));
}

// Decodes one chunk when the voice wants one. Takes sourceMutex; true when a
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

bool wantsChunk(StreamingVoice& voice) {
    std::lock_guard<std::mutex> lock(voice.chunkMutex);
    return voice.decoding && !voice.endDecoded && voice.chunks.size() < voice.chunksAhead;
}

void StreamingThread::start() {
    if (worker.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(wakeMutex);
        stopRequested = false;
    }
    worker = std::thread([this] {
        // Named, so that its share of the CPU can be told apart.
        pthread_setname_np(pthread_self(), "streaming");
        std::vector<VoicePtr> voices;
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(wakeMutex);
                if (stopRequested)
                    return;
            }
            {
                std::lock_guard<std::mutex> lock(registryMutex);
                voices = registry;
            }
            bool made = false;
            bool wanted = false;
            for (const VoicePtr& voice : voices) {
                made = decodeChunk(*voice) || made;
                wanted = wantsChunk(*voice) || wanted;
            }
            voices.clear();
            if (made)
                continue;
            // Whatever makes a voice want chunks (a play, a seek, buffers
            // taken by the feed) wakes the thread, so with none wanted it
            // sleeps until then; a voice that wants one all the same (its
            // chunk was dropped for a seek meanwhile) is tried again soon.
            const auto woken = [this] { return stopRequested || wakeRequested; };
            std::unique_lock<std::mutex> lock(wakeMutex);
            if (wanted)
                wake.wait_for(lock, DECODER_IDLE_WAIT, woken);
            else
                wake.wait(lock, woken);
            wakeRequested = false;
        }
    });
}

void StreamingThread::stop() {
    {
        std::lock_guard<std::mutex> lock(wakeMutex);
        stopRequested = true;
    }
    wake.notify_all();
    if (worker.joinable())
        worker.join();
}

// Fills q's buffer with its sound at the voice's width and queues it.
void queueBuffer(StreamingVoice& voice, const Queued& q) {
    const std::int16_t* pcm = q.pcm.data();
    if (voice.width != 1.0f) {
        voice.widened.assign(q.pcm.begin(), q.pcm.end());
        widenStereo(voice.widened.data(), q.frames, voice.width);
        pcm = voice.widened.data();
    }
    voiceSourceQueue(voice.alSource, q.buffer, pcm, q.frames);
}

// Drops everything queued and decoded; the voice reads next from frame.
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
        streamingThread().notify();
}

// The heard frame and mark, from the OpenAL source's offset into its queue.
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
        streamingThread().notify();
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

void feedVoice(StreamingVoice& voice) {
    if (voice.state == VoiceState::Stopped)
        return;
    feedPlayingVoice(voice);
    voiceSourceRemember(voice.alSource);
}

// The voice's OpenAL source and buffers, made on the current context: the
// buffers queued (whose names, if any, belonged to a device now gone) and
// the free ones get new names. False when OpenAL has none to give.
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

// Cuts off the first `frames` frames of what is queued (they have been
// heard), so that the queue starts at the frame to be heard next.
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

} // namespace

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

    {
        std::lock_guard<std::mutex> lock(registryMutex);
        registry.push_back(voice);
    }
    streamingThread().start();
    streamingThread().notify();
    engineThreadWake();
    return voice.get();
}

void streamingVoiceDestroy(StreamingVoice* voice) {
    if (voice == nullptr)
        return;
    VoicePtr keep;
    {
        std::lock_guard<std::mutex> lock(registryMutex);
        const auto found = std::find_if(registry.begin(), registry.end(),
                                        [voice](const VoicePtr& v) { return v.get() == voice; });
        if (found == registry.end())
            return;
        keep = *found;
        registry.erase(found);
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

void streamingFeed() {
    for (const VoicePtr& voice : registry)
        feedVoice(*voice);
}

void streamingLoseVoices() {
    for (const VoicePtr& voice : registry) {
        if (voice->alSource.standIn)
            continue;
        std::deque<long> frames;
        for (const Queued& q : voice->queued)
            frames.push_back(q.frames);
        voiceSourceLose(voice->alSource, std::move(frames));
    }
}

void streamingRestoreVoices() {
    for (const VoicePtr& voice : registry)
        restoreVoice(*voice);
}

void streamingReleased() {
    bool empty = false;
    {
        std::lock_guard<std::mutex> lock(registryMutex);
        empty = registry.empty();
    }
    if (empty)
        streamingThread().stop();
}

int streamingVoicesHolding() {
    return static_cast<int>(std::count_if(registry.begin(), registry.end(), [](const VoicePtr& v) {
        return v->state != VoiceState::Stopped;
    }));
}

bool streamingHasPlayingVoices() {
    for (const VoicePtr& voice : registry)
        if (voice->state == VoiceState::Playing)
            return true;
    return false;
}

} // namespace engine
