// Samples: loading, their defaults, stopping and freeing them.
#include "engine/core/load_failure.h"
#include "engine/samples/reverb.h"
#include "engine/samples/sample_state.h"
#include "engine/samples/three_d.h"
#include "engine/voice/sample_decode.h"
#include "engine/voice/sample_oversampling.h"
#include "file_names/file_names.h"
#include "memory_budget/memory_budget.h"

#include <algorithm>
#include <new>
#include <optional>

using namespace engine;

namespace {

constexpr std::uint32_t MAX_PLAYBACKS = 65535;
constexpr auto MIN_FREQUENCY = static_cast<std::uint32_t>(ENGINE_FREQUENCY_MIN);
constexpr auto MAX_FREQUENCY = static_cast<std::uint32_t>(ENGINE_FREQUENCY_MAX);
constexpr auto FULL_VOLUME = static_cast<std::uint32_t>(ENGINE_VOLUME_MAX);
constexpr float DEFAULT_MIN_DISTANCE = 1.0f;
// Beyond any distance a client's world uses: the sound keeps falling.
constexpr float DEFAULT_MAX_DISTANCE = 1.0e9f;

ALenum monoFormat(bool eightBit) {
    return eightBit ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16;
}

void deleteBuffers(SampleRecord& record) {
    for (std::size_t k = 0; k < record.planes; ++k)
        alDeleteBuffers(1, &record.buffers[k]);
    record.planes = 0;
    if (record.hasSides)
        alDeleteBuffers(static_cast<ALsizei>(record.sideBuffers.size()), record.sideBuffers.data());
    record.hasSides = false;
    memoryBudgetGive(record.budgetBytes);
    record.budgetBytes = 0;
}

// The two side buffers' PCM, interleaved stereo: the first plane on the left
// with silence on the right, and the last plane on the right.
bool makeSidePcm(const DecodedSample& sound, SamplePreparation& prep) {
    // Silence is the PCM midpoint: 128 for unsigned 8-bit samples, 0 for signed 16-bit.
    const std::size_t bytes = sound.eightBit ? 1 : 2;
    const std::uint8_t silence = sound.eightBit ? 128 : 0;
    try {
        // Twice the frames because each buffer is stereo: 1000 frames of 16-bit sound make 4000
        // bytes per side.
        prep.leftSide.assign(2 * sound.frames * bytes, silence);
        prep.rightSide.assign(2 * sound.frames * bytes, silence);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // With a single plane, both sides carry the same plane.
    const auto& first = sound.planes.front();
    const auto& last = sound.planes.back();
    for (std::size_t frame = 0; frame < sound.frames; ++frame)
        for (std::size_t b = 0; b < bytes; ++b) {
            // The left side fills the even slots and the right side the odd ones. For 16-bit frame
            // 3, left takes bytes 12 and 13 of its buffer, and right takes bytes 14 and 15 of its
            // own.
            prep.leftSide[2 * frame * bytes + b] = first[frame * bytes + b];
            prep.rightSide[(2 * frame + 1) * bytes + b] = last[frame * bytes + b];
        }
    return true;
}

bool makeSideBuffers(SampleRecord& record, const SamplePreparation& prep,
                     const DecodedSample& sound) {
    // Clears any earlier OpenAL error, so the checks below see only these calls.
    alGetError();
    alGenBuffers(static_cast<ALsizei>(record.sideBuffers.size()), record.sideBuffers.data());
    if (alGetError() != AL_NO_ERROR)
        return false;
    // Set right after generation, so that deleteBuffers frees the side buffers even if filling
    // them fails.
    record.hasSides = true;
    const ALenum format = sound.eightBit ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16;
    alBufferData(record.sideBuffers[0], format, prep.leftSide.data(),
                 static_cast<ALsizei>(prep.leftSide.size()), sound.rate);
    alBufferData(record.sideBuffers[1], format, prep.rightSide.data(),
                 static_cast<ALsizei>(prep.rightSide.size()), sound.rate);
    // One check covers both alBufferData calls.
    return alGetError() == AL_NO_ERROR;
}

} // namespace

namespace engine {

// 3D samples are decoded to mono as well.
bool sampleDecodedMono(std::uint32_t flags) {
    return (flags & (SAMPLE_MONO | SAMPLE_3D)) != 0;
}

bool sampleDecodeFile(const std::string& path, std::uint32_t flags, DecodedSample& sound,
                      std::uint64_t maxBytes) {
    return decodeSampleFile(path, (flags & SAMPLE_8BITS) != 0, sampleDecodedMono(flags), sound,
                            maxBytes);
}

bool samplePrepare(DecodedSample& sound, SamplePreparation& prep) {
    // The && short-circuits: sampleOversample runs only when oversampling is wanted, and its
    // failure leaves the factor at 1.
    prep.oversampling =
        sampleWantsOversampling(sound.rate, engineOutputFrequency()) && sampleOversample(sound) ? 2
                                                                                                : 1;
    prep.withSides = engineHrtfActive();
    if (!prep.withSides) {
        // Emptied so that samplePreparedBytes counts no side bytes.
        prep.leftSide = {};
        prep.rightSide = {};
        return true;
    }
    return makeSidePcm(sound, prep);
}

// For example, two planes of 4000 bytes with sides of 8000 each come to 24000 bytes.
std::uint64_t samplePreparedBytes(const DecodedSample& sound, const SamplePreparation& prep) {
    std::uint64_t bytes = prep.leftSide.size() + prep.rightSide.size();
    for (const auto& plane : sound.planes)
        bytes += plane.size();
    return bytes;
}

bool sampleMakeBuffers(SampleRecord& record, const DecodedSample& sound,
                       const SamplePreparation& prep) {
    alGetError();
    // `planes` grows with each buffer made, so a failure at plane k deletes exactly the k + 1
    // buffers that exist.
    for (std::size_t k = 0; k < sound.planes.size(); ++k) {
        ALuint buffer = 0;
        alGenBuffers(1, &buffer);
        if (alGetError() != AL_NO_ERROR) {
            deleteBuffers(record);
            return false;
        }
        record.buffers[k] = buffer;
        record.planes = k + 1;
        const auto& plane = sound.planes[k];
        alBufferData(buffer, monoFormat(sound.eightBit), plane.data(),
                     static_cast<ALsizei>(plane.size()), sound.rate);
        if (alGetError() != AL_NO_ERROR) {
            deleteBuffers(record);
            return false;
        }
    }
    // The output may have changed since the preparation: sides only where it
    // still renders with HRTF.
    if (prep.withSides && output().hrtf && !makeSideBuffers(record, prep, sound)) {
        deleteBuffers(record);
        return false;
    }
    // Recorded only once every buffer has been made.
    record.oversampling = prep.oversampling;
    return true;
}

} // namespace engine

namespace {

// Why a decode stopped at its limit: the budget's, or the most one OpenAL
// buffer holds.
void noteOverLimit(const DecodedSample& sound, std::uint64_t budgetLeft) {
    const std::string needs = "needs " + memorySizeText(sound.bytesNeeded) + " decoded";
    // maxBytes was the smaller of the two limits, so a budget below MAX_SAMPLE_BYTES is the limit
    // the decode hit.
    if (budgetLeft < MAX_SAMPLE_BYTES)
        loadFailureSet(needs + ", more than the memory budget has left (" +
                       memorySizeText(budgetLeft) + " of " + memorySizeText(memoryBudgetLimit()) +
                       ", --memory-limit)");
    else
        loadFailureSet(needs + ", more than one sample may hold (" +
                       memorySizeText(MAX_SAMPLE_BYTES) + ")");
}

// The decoded sound only lives until OpenAL has copied it, and goes with the
// load: a long sound's planes would otherwise stay taken after it is freed.
// Loads come from the server's one thread and decode outside the state
// lock. The file's resolved path goes into `path`, for decoding the sound
// again on another output device.
bool decodeFor(bool fromMemory, const void* file, std::uint32_t offset, std::uint32_t length,
               std::uint32_t flags, DecodedSample& sound, std::string& path) {
    const bool eightBit = (flags & SAMPLE_8BITS) != 0;
    const bool mono = sampleDecodedMono(flags);
    if (file == nullptr)
        return false;
    const std::uint64_t budgetLeft = memoryBudgetLeft();
    // The tighter of the two limits bounds the decode.
    const std::uint64_t maxBytes = std::min(budgetLeft, MAX_SAMPLE_BYTES);
    bool decoded = false;
    // Only a sound in memory uses offset and length; a file is found by name.
    if (fromMemory) {
        decoded = decodeSampleMemory(static_cast<const unsigned char*>(file) + offset, length,
                                     eightBit, mono, sound, maxBytes);
    } else {
        const ClientFileLookup lookup = lookUpClientFileName(static_cast<const char*>(file));
        if (!lookup.path)
            loadFailureSet(lookupFailureText(lookup));
        decoded = lookup.path && decodeSampleFile(*lookup.path, eightBit, mono, sound, maxBytes);
        if (lookup.path)
            path = *lookup.path;
    }
    // The limit's message is written only when the decoder reports it stopped at the limit.
    if (!decoded && sound.overLimit)
        noteOverLimit(sound, budgetLeft);
    return decoded;
}

EngineHandle loadSample(bool fromMemory, const void* file, std::uint32_t offset,
                        std::uint32_t length, std::uint32_t max, std::uint32_t flags) {
    // Decoding a long file takes a good part of a second: the engine thread
    // must keep the streaming voices fed meanwhile.
    DecodedSample sound;
    std::string path;
    if (!decodeFor(fromMemory, file, offset, length, flags, sound, path))
        return 0;
    // The sound's own rate and length, before the preparation may double them.
    const int rate = sound.rate;
    const std::uint32_t frames = sound.frames;
    SamplePreparation prep;
    if (!samplePrepare(sound, prep)) {
        loadFailureSet("cannot be prepared for headphones: there is not enough memory for it");
        return 0;
    }
    // What OpenAL keeps, oversampled and with any side buffers; taken before
    // OpenAL copies it.
    const std::uint64_t bytes = samplePreparedBytes(sound, prep);
    if (!memoryBudgetTake(bytes)) {
        loadFailureSet("needs " + memorySizeText(bytes) +
                       " for the output, more than the memory budget has left");
        return 0;
    }
    // Taken only now, so that decoding and preparation ran without blocking the engine thread.
    Guard guard(stateMutex());
    SampleRecord record;
    // The output may have closed while decoding. In that case no failure text is set, only the
    // budget is returned.
    if (!output().initialised || !sampleMakeBuffers(record, sound, prep)) {
        if (output().initialised)
            loadFailureSet("cannot be handed to the output: OpenAL Soft refused its buffer");
        memoryBudgetGive(bytes);
        return 0;
    }
    // Ownership of the budget passes to the record, so deleteBuffers returns it when the sample is
    // freed.
    record.budgetBytes = bytes;
    record.file = std::move(path);
    record.loadFlags = flags;
    record.rate = rate;
    record.frames = frames;
    const std::uint32_t bytesPerSample = sound.eightBit ? 1 : 2;
    // For example, 16-bit stereo gives 4 bytes per frame.
    record.bytesPerFrame = bytesPerSample * static_cast<std::uint32_t>(sound.channels);
    BASS_SAMPLE& info = record.info;
    info.freq = static_cast<std::uint32_t>(rate);
    info.volume = FULL_VOLUME;
    info.pan = 0;
    info.flags = flags;
    // Bytes of the sound as decoded, not as oversampled: 44100 frames of 16-bit stereo give
    // 176400.
    info.length = record.frames * record.bytesPerFrame;
    info.max = max;
    info.chans = static_cast<std::uint32_t>(sound.channels);
    info.bits = 8 * bytesPerSample;
    info.minDistance = DEFAULT_MIN_DISTANCE;
    info.maxDistance = DEFAULT_MAX_DISTANCE;
    // The predicate rejects any handle a sample already holds.
    const EngineHandle handle =
        newHandle(HandleKind::Sample, [](EngineHandle h) { return findSample(h) != nullptr; });
    try {
        sampleState().samples.emplace(handle, std::move(record));
    } catch (const std::bad_alloc&) {
        // Buffers and budget are given back before the exception reaches BASS_SampleLoad, which
        // reports the lack of memory.
        deleteBuffers(record);
        throw;
    }
    return handle;
}

} // namespace

namespace engine {

// Channels end and sources are released before any buffer is deleted, since OpenAL refuses to
// delete a buffer still queued on a source.
void samplesReleaseAll() {
    for (auto& [handle, record] : sampleState().samples)
        sampleEndChannels(record);
    sampleSourcesReleaseAll();
    for (auto& [handle, record] : sampleState().samples)
        deleteBuffers(record);
    sampleState().samples.clear();
    // The 3D listener, factors and reverb go back to their start along with the samples.
    threeDReset();
    reverbReleaseAll();
}

} // namespace engine

EngineHandle BASS_SampleLoad(bool fromMemory, const void* file, std::uint32_t offset,
                             std::uint32_t length, std::uint32_t max, std::uint32_t flags) {
    loadFailureClear();
    // `max` is the number of channels the sample may play at once: 1 to 65535.
    if (!engineInitialised() || max < 1 || max > MAX_PLAYBACKS) {
        loadFailureSet(engineInitialised() ? "asks for no channel or too many"
                                           : "cannot be loaded before the opening command");
        return 0;
    }
    try {
        return loadSample(fromMemory, file, offset, length, max, flags);
    } catch (const std::bad_alloc&) {
        loadFailureSet("cannot be loaded: there is not enough memory for it");
        return 0;
    }
}

int BASS_SampleGetInfo(EngineHandle sample, BASS_SAMPLE* info) {
    Guard guard(stateMutex());
    const SampleRecord* record = findSample(sample);
    if (record == nullptr || info == nullptr)
        return 0;
    *info = record->info;
    return 1;
}

// What a client may change: the defaults of new plays, the number of
// channels at once, and the 3D distances. The description of the decoded
// sound stays as it is.
int BASS_SampleSetInfo(EngineHandle sample, const BASS_SAMPLE* info) {
    Guard guard(stateMutex());
    SampleRecord* record = findSample(sample);
    if (record == nullptr || info == nullptr)
        return 0;
    BASS_SAMPLE& kept = record->info;
    // A frequency of 0 restores the sound's own rate; any other value is clamped to the engine's
    // range.
    kept.freq = info->freq == 0 ? static_cast<std::uint32_t>(record->rate)
                                : std::clamp(info->freq, MIN_FREQUENCY, MAX_FREQUENCY);
    kept.volume = std::min(info->volume, FULL_VOLUME);
    kept.pan = std::clamp(info->pan, -ENGINE_PAN_LIMIT, ENGINE_PAN_LIMIT);
    kept.flags = info->flags;
    // An out-of-range max is ignored, yet the call still returns 1.
    if (info->max >= 1 && info->max <= MAX_PLAYBACKS)
        kept.max = info->max;
    // The new minimum must be positive and below the largest distance.
    if (info->minDistance > 0.0f && info->minDistance < DEFAULT_MAX_DISTANCE)
        kept.minDistance = info->minDistance;
    // The maximum is checked against the minimum just kept. With min 5 and max 3, min becomes 5
    // and max stays as it was.
    if (info->maxDistance >= kept.minDistance && info->maxDistance <= DEFAULT_MAX_DISTANCE)
        kept.maxDistance = info->maxDistance;
    return 1;
}

int BASS_SampleStop(EngineHandle sample) {
    Guard guard(stateMutex());
    SampleRecord* record = findSample(sample);
    if (record == nullptr)
        return 0;
    // The sample and its buffers stay, so it can play again.
    sampleEndChannels(*record);
    return 1;
}

int BASS_SampleFree(EngineHandle sample) {
    Guard guard(stateMutex());
    SampleRecord* record = findSample(sample);
    if (record == nullptr)
        return 0;
    // Channels end before their buffers are deleted, for the same reason as in samplesReleaseAll.
    sampleEndChannels(*record);
    deleteBuffers(*record);
    sampleState().samples.erase(sample);
    return 1;
}
