// The streaming voice's record, shared by the three files that work on it
// along its thread seam:
//   streaming.cpp          the voice's calls (engine/voice/streaming.h), under
//                          the state lock
//   streaming_decoder.cpp  the streaming thread, which decodes ahead into each
//                          voice's chunk queue without the state lock
//   streaming_feed.cpp     the feed, under the state lock, which moves decoded
//                          chunks into OpenAL buffers and keeps the sources
//                          playing
// Nothing outside engine/voice/streaming*.cpp includes this file.
#pragma once

#include "engine/core/engine_state.h"
#include "engine/core/worker_thread.h"
#include "engine/voice/streaming.h"
#include "engine/voice/voice_source.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace engine {

namespace streaming {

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

// The frame of the source `offset` frames into q.
inline std::int64_t frameWithin(const Queued& q, long offset) {
    if (q.wrapAt < 0 || offset < q.wrapAt)
        return q.startFrame + offset;
    const std::int64_t beyond = offset - q.wrapAt;
    return q.passLength > 0 ? beyond % q.passLength : beyond;
}

} // namespace streaming

// A voice's states (VoiceState), as its calls and the feed change them:
//
//               create
//                 │
//                 v
//            ┌─────────┐
//      ┌────>│ Stopped │<──────────────────┐
//      │     └─────────┘                   │
//      │          │ play                   │ stop, or the feed finds
//      │          v                        │ the source's last buffer
//      │     ┌─────────┐                   │ heard (not looping)
//      │     │ Playing │───────────────────┘
//      │     └─────────┘
//      │       │     ^
//      │ pause │     │ resume, play
//      │       v     │
//      │     ┌─────────┐
//      └─────│ Paused  │
//      stop  └─────────┘
//
// Every other event keeps the state: a pause of a voice that is not
// playing, a resume of one that is not paused and a stop of a stopped one
// answer false; a play of a playing voice plays on (from frame 0 with
// fromStart); a new position keeps the state, and a stopped voice starts
// there at its next play. Stopped keeps the position heard last (frame 0
// again at the next play once the source ended); a lost output device
// changes no state (the stand-in source keeps the voice's time).
struct StreamingVoice {
    // Set at create, read-only after (alSource apart, which is the state
    // lock's).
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
    std::deque<streaming::Queued> queued;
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

    // Shared by the streaming thread and the state-lock side: everything
    // from here on is under chunkMutex. Taken after sourceMutex where a
    // thread holds both, never the other way.
    std::mutex chunkMutex;
    std::deque<streaming::Chunk> chunks;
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

using VoicePtr = std::shared_ptr<StreamingVoice>;

// The voice layer's record (hung off EngineState).
struct StreamingState {
    // The live voices. Changed only under the state lock and registryMutex
    // both: the state-lock side reads it under the state lock alone, the
    // streaming thread under registryMutex alone.
    std::mutex registryMutex;
    std::vector<VoicePtr> registry;
    // The voices of one round of the streaming thread; only that thread
    // touches it.
    std::vector<VoicePtr> decoderRound;
    // The streaming thread: started by the first voice made, stopped once
    // the families gave every voice back at BASS_Free. Last, so that it
    // stops before the rest of the record goes.
    WorkerThread decoder;
};

StreamingState& streamingState();

namespace streaming {

// streaming_decoder.cpp: the streaming thread.

// Keeps pcm for a later chunk (chunkMutex held). Never more than every
// buffer and chunk of the voice could hold at once.
void recycle(StreamingVoice& voice, std::vector<std::int16_t>&& pcm);
// Decodes one chunk when the voice wants one. Takes sourceMutex, then
// chunkMutex; true when a chunk was made. Called by the streaming thread,
// and by the feed for a voice about to run dry (the state lock held then).
bool decodeChunk(StreamingVoice& voice);
// Starts the streaming thread unless it runs.
void decoderStart();
// The streaming thread looks at every voice again.
void decoderWake();
// Stops the streaming thread and waits for it.
void decoderStop();

// streaming_feed.cpp: the state-lock side's work on the queues, all with the
// state lock held.

// Fills q's buffer with its sound at the voice's width and queues it.
void queueBuffer(StreamingVoice& voice, const Queued& q);
// Drops everything queued and decoded; the voice reads next from frame
// (with a seek of the source when seek is set).
void discardQueue(StreamingVoice& voice, std::int64_t frame, std::uint32_t mark, bool seek);
// Whether the streaming thread makes chunks for the voice (playing or
// paused); on wakes it.
void setDecoding(StreamingVoice& voice, bool on);
// The heard frame and mark, from the OpenAL source's offset into its queue.
void heard(const StreamingVoice& voice, std::int64_t& frame, std::uint32_t& mark);
// Gives back the buffers OpenAL has played.
void unqueueProcessed(StreamingVoice& voice);
// One round of the feed for a voice not stopped.
void feedVoice(StreamingVoice& voice);
// The voice's OpenAL source and buffers, made on the current context: the
// buffers queued (whose names, if any, belonged to a device now gone) and
// the free ones get new names. False when OpenAL has none to give.
bool makeOpenAlSource(StreamingVoice& voice);
// Cuts off the first `frames` frames of what is queued (they have been
// heard), so that the queue starts at the frame to be heard next.
void cutHeard(StreamingVoice& voice, long frames);
// The stand-in gives way to a new OpenAL source at the frame its clock has
// reached, in the voice's state.
void restoreVoice(StreamingVoice& voice);
// Drops the queue and reads next from frame, as a voice that has not played
// to its end.
void restartAt(StreamingVoice& voice, std::int64_t frame, std::uint32_t mark);

} // namespace streaming

} // namespace engine
