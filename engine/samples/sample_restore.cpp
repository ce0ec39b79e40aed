#include "engine/samples/sample_restore.h"
#include "diagnostics/diagnostics.h"

#include "engine/core/device_watch.h"
#include "engine/core/three_d.h"
#include "engine/samples/reverb.h"
#include "engine/samples/sample_store.h"
#include "engine/samples/sample_voices.h"
#include "engine/voice/sample_decode.h"

namespace engine {

namespace {

// The next sample waiting for its sound, one with channels first; 0 when
// none waits. channelsLeft tells whether it has channels.
EngineHandle nextAwaiting(bool& withChannels) {
    EngineHandle any = 0;
    for (const auto& [handle, record] : sampleRecords()) {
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

// Whether the file still holds the sound the sample was loaded with: the
// channels' positions and the record's lengths are counted in its frames.
bool sameSound(const SampleRecord& record, const DecodedSample& sound) {
    const std::uint32_t bytesPerSample = sound.eightBit ? 1 : 2;
    return sound.rate == record.rate && sound.frames == record.frames &&
           bytesPerSample * static_cast<std::uint32_t>(sound.channels) == record.bytesPerFrame;
}

void staysSilent(const SampleRecord& record, const char* why) {
    const std::string name = record.file.empty() ? "loaded from memory" : record.file;
    diagnoseOnce("sample not restored: " + name,
                 "the sample " + (record.file.empty() ? name : clientText(name)) +
                     " stays silent on the new output device: " + why);
}

} // namespace

void samplesRestoreOnDevice() {
    for (auto& [handle, record] : sampleRecords()) {
        // The buffers were the old device's.
        record.buffers = {};
        record.awaitingSound = !record.soundLost;
    }
    reverbRestore();
    threeDRestore();
}

void samplesRestoreSound(std::uint64_t generation) {
    DecodedSample sound;
    bool realized = false;
    for (;;) {
        EngineHandle handle = 0;
        std::string file;
        std::uint32_t flags = 0;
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
            bytes = record.budgetBytes;
        }
        // The sample's share of the memory budget is still held for it: a
        // file grown since cannot take more than that.
        const bool decoded = sampleDecodeFile(file, flags, sound, bytes);
        Guard guard(stateMutex());
        if (!outputStillRestoring(generation))
            return;
        SampleRecord* record = findSample(handle);
        if (record == nullptr || !record->awaitingSound)
            continue; // freed meanwhile
        record->awaitingSound = false;
        const char* failure = !decoded                     ? "its file can no longer be decoded"
                              : !sameSound(*record, sound) ? "its file no longer holds the sound "
                                                             "it was loaded with"
                              : !sampleMakeBuffers(*record, sound) ? "OpenAL refused its buffers"
                                                                   : nullptr;
        if (failure != nullptr) {
            record->soundLost = true;
            staysSilent(*record, failure);
        }
    }
    // The decoded sound is not kept.
    sound = DecodedSample{};
    Guard guard(stateMutex());
    if (outputStillRestoring(generation))
        sampleChannelsRealize();
}

} // namespace engine
