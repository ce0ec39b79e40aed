#include "samples/flat_commands.h"

#include "link/command_block.h"
#include "protocol/payload.h"
#include "samples/flat_playback.h"
#include "samples/sample_table.h"

#include <algorithm>
#include <bit>

namespace {

FlatPoint pointAt(std::size_t pos) {
    return {static_cast<std::int16_t>(signed16At(pos)),
            static_cast<std::int16_t>(signed16At(pos + 2)),
            static_cast<std::int16_t>(signed16At(pos + 4))};
}

// A flat play's fields from the slot number on: at offset 2 of a code-29
// block, at offset 0 of a batch entry.
void playFlatAt(std::size_t slotPos) {
    namespace at = payload::flat_play;
    if (SampleSlot* slot = sampleSlotAt(word16At(slotPos)))
        samplePlayFlat(*slot, value24At(slotPos + at::FREQUENCY), word16At(slotPos + at::VOLUME),
                       pointAt(slotPos + at::POINT), flatListenerPoint());
}

void setListenerFromBlock() {
    namespace at = payload::flat_listener;
    setFlatListener(word16At(at::X), word16At(at::Y), word16At(at::FACING));
}

} // namespace

void commandPlayFlatBatch() {
    setListenerFromBlock();
    namespace batch = payload::flat_batch;
    const std::uint32_t count = std::min(word16At(batch::COUNT), batch::MAX_ENTRIES);
    for (std::uint32_t k = 0; k < count; ++k)
        playFlatAt(batch::FIRST_ENTRY + batch::ENTRY_SIZE * k);
}

void commandPlaySampleFlat() {
    playFlatAt(payload::flat_play::IN_COMMAND);
}

void commandSetFlatListener() {
    setListenerFromBlock();
}

void commandSetDistanceScale() {
    distanceScale = std::bit_cast<float>(raw32At(payload::distance_scale::SCALE));
}
