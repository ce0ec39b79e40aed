#include "samples/sample_commands.h"

#include "link/command_block.h"
#include "link/command_outcome.h"
#include "protocol/payload.h"
#include "samples/sample_table.h"

#include <algorithm>

namespace {

// The fields of a plain play, at their offsets from a code-4 block's start;
// a batch entry has the same layout from its own start.
void playAt(std::size_t base) {
    namespace at = payload::play_sample;
    if (SampleSlot* slot = sampleSlotAt(word16At(base + payload::SLOT)))
        samplePlay(*slot, value24At(base + at::FREQUENCY), word16At(base + at::VOLUME),
                   word16At(base + at::PAN), word16At(base + at::LOOP));
}

} // namespace

void commandLoadSample() {
    if (SampleSlot* slot = sampleSlotAt(word16At(payload::SLOT))) {
        sampleLoad(*slot, textField(), value24At(payload::load_sample::FLAGS));
        noteHandle(slot->sampleHandle);
    }
}

void commandPlaySample() {
    playAt(0);
}

void commandSetSampleDefaults() {
    namespace at = payload::sample_defaults;
    if (SampleSlot* slot = sampleSlotAt(word16At(payload::SLOT)))
        sampleSetDefaults(*slot, value24At(at::FREQUENCY), word16At(at::VOLUME), word16At(at::PAN),
                          word16At(at::REDUCTION), word16At(at::FLAGS));
}

void commandStopSample() {
    if (SampleSlot* slot = sampleSlotAt(word16At(payload::SLOT)))
        sampleStop(*slot);
}

void commandFreeSample() {
    if (SampleSlot* slot = sampleSlotAt(word16At(payload::SLOT)))
        sampleFree(*slot);
}

void commandPlaySampleBatch() {
    namespace batch = payload::sample_batch;
    const std::uint32_t count = std::min(word16At(batch::COUNT), batch::MAX_ENTRIES);
    for (std::uint32_t k = 0; k < count; ++k)
        playAt(batch::FIRST_ENTRY + batch::ENTRY_SIZE * k);
}
