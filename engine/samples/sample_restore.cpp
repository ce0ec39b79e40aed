#include "engine/samples/sample_restore.h"
#include "diagnostics/diagnostics.h"

#include "engine/core/device_watch.h"
#include "engine/samples/reverb.h"
#include "engine/samples/sample_channels.h"
#include "engine/samples/sample_state.h"
#include "engine/samples/sample_voices.h"
#include "engine/samples/three_d.h"
#include "engine/voice/sample_decode.h"
#include "memory_budget/memory_budget.h"

namespace engine {

namespace {

// The next sample waiting for its sound, one with channels first; 0 when
// none waits. channelsLeft tells whether it has channels.
EngineHandle nextAwaiting(bool& withChannels) {
    EngineHandle any = 0;
    for (const auto& [handle, record] : sampleState().samples) {
        if (!record.awaitingSound)
            continue;
        if (!record.channels.empty()) {
            withChannels = true;
            return handle;
        }
        if (any == 0)
            any = handle;
    }
    withChannels = false;
    return any;
}

// What the sample was loaded with: its sound's own rate and length, before
// any oversampling, and the bytes of a frame.
struct LoadedShape {
    int rate = 0;
    std::uint32_t frames = 0;
    std::uint32_t bytesPerFrame = 0;
};

// Whether the file, as decoded again and before its preparation, still
// holds the sound the sample was loaded with: the channels' positions and
// the record's lengths are counted in its frames.
bool sameSound(const LoadedShape& loaded, const DecodedSample& sound) {
    const std::uint32_t bytesPerSample = sound.eightBit ? 1 : 2;
    return sound.rate == loaded.rate && sound.frames == loaded.frames &&
           bytesPerSample * static_cast<std::uint32_t>(sound.channels) == loaded.bytesPerFrame;
}

// The channels of a sample whose buffers were made again, all of them
// virtual until now, play what it has on this device.
void fitChannels(const SampleRecord& record) {
    for (EngineHandle handle : record.channels) {
        const auto found = sampleState().channels.find(handle);
        if (found != sampleState().channels.end() && channelIsVirtual(found->second))
            channelFitToSample(found->second, record);
    }
}

// The sample's share of the budget, made to fit what this output keeps of
// it: side buffers come and go with HRTF on the new device.
bool holdBudgetFor(SampleRecord& record, std::uint64_t bytes) {
    if (bytes > record.budgetBytes && !memoryBudgetTake(bytes - record.budgetBytes))
        return false;
    if (bytes < record.budgetBytes)
        memoryBudgetGive(record.budgetBytes - bytes);
    record.budgetBytes = bytes;
    return true;
}

void staysSilent(const SampleRecord& record, const char* why) {
    const std::string name = record.file.empty() ? "loaded from memory" : record.file;
    diagnoseOnce("sample not restored: " + name,
                 "the sample " + (record.file.empty() ? name : clientText(name)) +
                     " stays silent on the new output device: " + why);
}

} // namespace

void samplesRestoreOnDevice() {
    for (auto& [handle, record] : sampleState().samples) {
        // The buffers were the old device's.
        record.buffers = {};
        record.sideBuffers = {};
        record.hasSides = false;
        record.awaitingSound = !record.soundLost;
    }
    reverbRestore();
    threeDRestore();
}

void samplesRestoreSound(std::uint64_t generation) {
    DecodedSample sound;
    SamplePreparation prep;
    bool realized = false;
    for (;;) {
        EngineHandle handle = 0;
        std::string file;
        std::uint32_t flags = 0;
        LoadedShape loaded;
        std::uint64_t bytes = 0;
        {
            Guard guard(stateMutex());
            if (!outputStillRestoring(generation))
                return;
            bool withChannels = false;
            handle = nextAwaiting(withChannels);
            // The sounding samples are back: let them be heard before the
            // others are decoded.
            if (!withChannels && !realized) {
                sampleChannelsRealize();
                realized = true;
            }
            if (handle == 0)
                break;
            SampleRecord& record = *findSample(handle);
            if (record.file.empty()) {
                record.awaitingSound = false;
                record.soundLost = true;
                staysSilent(record, "its sound came from a block of memory that is not kept");
                continue;
            }
            file = record.file;
            flags = record.loadFlags;
            loaded = {record.rate, record.frames, record.bytesPerFrame};
            bytes = record.budgetBytes;
        }
        // As a load makes it: decoded, then prepared for the output now open
        // (oversampled for its rate, side buffers while it renders with HRTF).
        // The sample's share of the memory budget is still held for it: a
        // file grown since cannot take more than that.
        const bool decoded = sampleDecodeFile(file, flags, sound, bytes);
        const bool same = decoded && sameSound(loaded, sound);
        const bool prepared = same && samplePrepare(sound, prep);
        Guard guard(stateMutex());
        if (!outputStillRestoring(generation))
            return;
        SampleRecord* record = findSample(handle);
        if (record == nullptr || !record->awaitingSound)
            continue; // freed meanwhile
        record->awaitingSound = false;
        const char* failure = !decoded    ? "its file can no longer be decoded"
                              : !same     ? "its file no longer holds the sound it was loaded with"
                              : !prepared ? "there is no memory for its sound"
                              : !holdBudgetFor(*record, samplePreparedBytes(sound, prep))
                                  ? "the memory budget has no room for its side buffers"
                              : !sampleMakeBuffers(*record, sound, prep)
                                  ? "OpenAL refused its buffers"
                                  : nullptr;
        if (failure != nullptr) {
            record->soundLost = true;
            staysSilent(*record, failure);
            continue;
        }
        fitChannels(*record);
    }
    // The decoded sound is not kept.
    sound = DecodedSample{};
    prep = SamplePreparation{};
    Guard guard(stateMutex());
    if (outputStillRestoring(generation))
        sampleChannelsRealize();
}

} // namespace engine
