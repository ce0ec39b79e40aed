// Streams: a sound file decoded by libsndfile as it plays, from a file or
// from a block of the client's memory, on a streaming voice. Lengths and
// positions are bytes of 16-bit PCM in the file's channel count.
#include "engine/core/engine_internal.h"
#include "engine/core/load_failure.h"
#include "engine/voice/sndfile_decoder.h"
#include "engine/voice/streaming.h"
#include "engine/voice/voice_calls.h"
#include "file_names/file_names.h"

#include <algorithm>
#include <map>

using namespace engine;

namespace {

// Under the state lock. The decoder is touched only by the voice's
// callbacks once the voice exists (engine/voice/streaming.h).
struct Stream {
    SndfileDecoder* decoder = nullptr;
    StreamingVoice* voice = nullptr;
    int channels = 1;
    int sampleRate = 44100;
    std::int64_t totalFrames = 0;
    float gain = 1.0f; // the stream's own volume
};

} // namespace

// The stream family's record, hung off the engine's state: the streams by
// handle, under the state lock.
struct engine::StreamTable {
    std::map<EngineHandle, Stream> streams;
};

namespace {

std::map<EngineHandle, Stream>& streams() {
    return engineState().streams.get().streams;
}

// The one lookup of a stream: nullptr for an unknown or freed handle.
Stream* findStream(EngineHandle handle) noexcept {
    const auto found = streams().find(handle);
    return found == streams().end() ? nullptr : &found->second;
}

StreamingVoice* streamVoice(EngineHandle handle) {
    const Stream* s = findStream(handle);
    return s == nullptr ? nullptr : s->voice;
}

std::uint32_t bytesPerFrame(const Stream& s) {
    return static_cast<std::uint32_t>(s.channels) * 2;
}

std::uint32_t framesToBytes(const Stream& s, std::int64_t frames) {
    // libsndfile gives a file of unknown length the largest count there is:
    // clamped before the product can overflow.
    const std::int64_t most = std::int64_t{ENGINE_ERROR} / bytesPerFrame(s) + 1;
    const std::int64_t bytes = std::clamp<std::int64_t>(frames, 0, most) * bytesPerFrame(s);
    // ENGINE_ERROR is the failure answer, so no length or position is it.
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(bytes, 0, ENGINE_ERROR - 1));
}

void applyGain(const Stream& s) {
    streamingVoiceSetGain(s.voice, s.gain * output().streamGain);
}

void releaseStream(Stream& s) {
    streamingVoiceDestroy(s.voice);
    sndfileClose(s.decoder);
}

int streamSetAttributes(EngineHandle handle, std::int32_t frequency, std::int32_t volume,
                        std::int32_t) {
    Stream* s = findStream(handle);
    if (s == nullptr)
        return 0;
    if (volume != ENGINE_LEAVE) {
        s->gain = volumeToGain(volume);
        applyGain(*s);
    }
    if (frequency != ENGINE_LEAVE) {
        const float pitch = frequency == 0
                                ? 1.0f
                                : static_cast<float>(std::clamp(frequency, ENGINE_FREQUENCY_MIN,
                                                                ENGINE_FREQUENCY_MAX)) /
                                      static_cast<float>(s->sampleRate);
        streamingVoiceSetPitch(s->voice, pitch);
    }
    return 1;
}

int streamSetPosition(EngineHandle handle, std::uint32_t position) {
    Stream* s = findStream(handle);
    if (s == nullptr)
        return 0;
    return streamingVoiceSetPosition(s->voice, position / bytesPerFrame(*s)) ? 1 : 0;
}

std::uint32_t streamGetPosition(EngineHandle handle) {
    const Stream* s = findStream(handle);
    if (s == nullptr)
        return ENGINE_ERROR;
    return framesToBytes(*s, streamingVoicePosition(s->voice));
}

void refreshGains() {
    for (const auto& [handle, s] : streams())
        applyGain(s);
}

void releaseAll() {
    for (auto& [handle, s] : streams())
        releaseStream(s);
    streams().clear();
}

void count(EngineCounts& counts) {
    counts.streams = static_cast<int>(streams().size());
}

} // namespace

namespace engine {

// Named only by the family table.
extern const Family streamFamily{
    HandleKind::Stream,
    {streamSetAttributes, pauseVoiceCall<streamVoice>, resumeVoiceCall<streamVoice>,
     stopVoiceCall<streamVoice>, streamSetPosition, streamGetPosition},
    refreshGains,
    releaseAll,
    nullptr,
    count,
};

} // namespace engine

namespace {

EngineHandle createStream(bool fromMemory, const void* file, std::uint32_t offset,
                          std::uint32_t length) {
    // Opening reads and checks the file, which can take a while: done
    // without the state lock, so what plays meanwhile stays fed.
    SndfileDecoder* decoder = nullptr;
    if (fromMemory) {
        decoder = sndfileOpenMemory(static_cast<const unsigned char*>(file) + offset, length);
    } else if (offset == 0 && length == 0) {
        const ClientFileLookup lookup = lookUpClientFileName(static_cast<const char*>(file));
        if (!lookup.path)
            loadFailureSet(lookupFailureText(lookup));
        else
            decoder = sndfileOpenFile(*lookup.path);
    }
    if (decoder == nullptr) {
        loadFailureSet("is not a sound file the engine reads");
        return 0;
    }
    Guard guard(stateMutex());
    const PcmSource source = sndfileSource(decoder);
    StreamingVoice* voice = output().initialised ? streamingVoiceCreate(source) : nullptr;
    if (voice == nullptr) {
        loadFailureSet("cannot be played: the output has no voice for it");
        sndfileClose(decoder);
        return 0;
    }
    const EngineHandle handle =
        newHandle(HandleKind::Stream, [](EngineHandle h) { return findStream(h) != nullptr; });
    try {
        Stream& s = streams()[handle];
        s = Stream{decoder, voice, source.channels, source.sampleRate, source.totalFrames, 1.0f};
        applyGain(s);
    } catch (const std::bad_alloc&) {
        streamingVoiceDestroy(voice);
        sndfileClose(decoder);
        throw;
    }
    return handle;
}

} // namespace

// The offset and length select a part of a memory block; a file is read
// whole, so for a file both must be 0. Flags other than the loop bit (given
// again at play) change nothing: libsndfile always seeks exactly.
EngineHandle BASS_StreamCreateFile(bool fromMemory, const void* file, std::uint32_t offset,
                                   std::uint32_t length, std::uint32_t) {
    loadFailureClear();
    if (!engineInitialised() || file == nullptr) {
        loadFailureSet(file == nullptr ? "names no file"
                                       : "cannot be loaded before the opening command");
        return 0;
    }
    try {
        return createStream(fromMemory, file, offset, length);
    } catch (const std::bad_alloc&) {
        loadFailureSet("cannot be loaded: there is not enough memory for it");
        return 0;
    }
}

std::uint32_t BASS_StreamGetLength(EngineHandle stream) {
    Guard guard(stateMutex());
    const Stream* s = findStream(stream);
    return s == nullptr ? ENGINE_ERROR : framesToBytes(*s, s->totalFrames);
}

int BASS_StreamPlay(EngineHandle stream, bool flush, std::uint32_t flags) {
    Guard guard(stateMutex());
    Stream* s = findStream(stream);
    if (s == nullptr)
        return 0;
    streamingVoicePlay(s->voice, (flags & STREAM_LOOP) != 0, flush);
    return 1;
}

int BASS_StreamFree(EngineHandle stream) {
    Guard guard(stateMutex());
    const auto found = streams().find(stream);
    if (found == streams().end())
        return 0;
    releaseStream(found->second);
    streams().erase(found);
    return 1;
}
