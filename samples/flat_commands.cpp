/*
 * Turns flat-playback command blocks into calls on the flat scene: a single flat play, a batch of
 * flat plays, moving the listener, and setting the distance scale. Every play reads its slot,
 * frequency, volume and source point at offsets from a slot position, so the single command and
 * each batch entry share playFlatAt. The batch sets the listener before any of its entries play.
 */
#include "samples/flat_commands.h"

#include "protocol/payload.h"
#include "samples/flat_playback.h"

#include <bit>

namespace {

// Three consecutive signed 16-bit fields, two bytes apart, read as x, y and the carried third
// value.
FlatPoint pointAt(const CommandBlock& command, std::size_t pos) {
    return {static_cast<std::int16_t>(signed16At(command, pos)),
            static_cast<std::int16_t>(signed16At(command, pos + 2)),
            static_cast<std::int16_t>(signed16At(command, pos + 4))};
}

// A flat play's fields from the slot number on: at offset 2 of a code-29
// block, at offset 0 of a batch entry.
void playFlatAt(const CommandBlock& command, ServerState& state, std::size_t slotPos) {
    namespace at = payload::flat_play;
    // A slot number outside 1..1024 makes the play do nothing.
    if (SampleSlot* slot = sampleSlotAt(state.samples, word16At(command, slotPos)))
        samplePlayFlat(*slot, value24At(command, slotPos + at::FREQUENCY),
                       word16At(command, slotPos + at::VOLUME),
                       pointAt(command, slotPos + at::POINT), state.flat, state.outcome);
}

void setListenerFromBlock(const CommandBlock& command, ServerState& state) {
    namespace at = payload::flat_listener;
    setFlatListener(state.flat.listener, word16At(command, at::X), word16At(command, at::Y),
                    word16At(command, at::FACING));
}

} // namespace

void commandPlayFlatBatch(const CommandBlock& command, ServerState& state) {
    // This comes before the entries, so every entry is heard from the listener this block sets.
    setListenerFromBlock(command, state);
    namespace batch = payload::flat_batch;
    forEachBatchEntry(command, batch::COUNT, batch::FIRST_ENTRY, batch::ENTRY_SIZE,
                      batch::MAX_ENTRIES,
                      [&](std::size_t entry) { playFlatAt(command, state, entry); });
}

void commandPlaySampleFlat(const CommandBlock& command, ServerState& state) {
    playFlatAt(command, state, payload::flat_play::IN_COMMAND);
}

void commandSetFlatListener(const CommandBlock& command, ServerState& state) {
    setListenerFromBlock(command, state);
}

void commandSetDistanceScale(const CommandBlock& command, ServerState& state) {
    // The field's 32 bits are reinterpreted as a float, not converted from an integer.
    state.flat.distanceScale =
        std::bit_cast<float>(raw32At(command, payload::distance_scale::SCALE));
}
