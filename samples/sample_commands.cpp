/*
 * Decodes sample-slot commands and hands their fields to the slot operations. Each command names
 * its slot by a client number looked up through sampleSlotAt, and a number outside the table makes
 * the command do nothing. Single plays and batch entries share playAt, which reads every field
 * relative to a base offset: 0 for a single play, and each entry's start in a batch.
 */
#include "samples/sample_commands.h"

#include "protocol/payload.h"

namespace {

// base shifts the slot field's offset for a batch entry; with 0 the slot is read from the block
// itself.
SampleSlot* commandSlot(const CommandBlock& command, ServerState& state, std::size_t base = 0) {
    return sampleSlotAt(state.samples, word16At(command, base + payload::SLOT));
}

// The fields of a plain play, at their offsets from a code-4 block's start;
// a batch entry has the same layout from its own start.
void playAt(const CommandBlock& command, ServerState& state, std::size_t base) {
    namespace at = payload::play_sample;
    if (SampleSlot* slot = commandSlot(command, state, base))
        samplePlay(*slot, value24At(command, base + at::FREQUENCY),
                   word16At(command, base + at::VOLUME), word16At(command, base + at::PAN),
                   word16At(command, base + at::LOOP), state.outcome);
}

} // namespace

void commandLoadSample(const CommandBlock& command, ServerState& state) {
    if (SampleSlot* slot = commandSlot(command, state)) {
        sampleLoad(*slot, textField(command), value24At(command, payload::load_sample::FLAGS),
                   state.outcome);
        // This runs after the load, so the outcome notes the slot's new handle, which is 0 when
        // the engine refused the file.
        noteHandle(state.outcome, slot->sampleHandle);
    }
}

void commandPlaySample(const CommandBlock& command, ServerState& state) {
    playAt(command, state, 0);
}

void commandSetSampleDefaults(const CommandBlock& command, ServerState& state) {
    namespace at = payload::sample_defaults;
    if (SampleSlot* slot = commandSlot(command, state))
        sampleSetDefaults(*slot, value24At(command, at::FREQUENCY), word16At(command, at::VOLUME),
                          word16At(command, at::PAN), word16At(command, at::REDUCTION),
                          word16At(command, at::FLAGS));
}

void commandStopSample(const CommandBlock& command, ServerState& state) {
    if (SampleSlot* slot = commandSlot(command, state))
        sampleStop(*slot);
}

void commandFreeSample(const CommandBlock& command, ServerState& state) {
    if (SampleSlot* slot = commandSlot(command, state))
        sampleFree(*slot);
}

void commandPlaySampleBatch(const CommandBlock& command, ServerState& state) {
    namespace batch = payload::sample_batch;
    // Each entry goes through the same path as a single play, read from the entry's own offset.
    forEachBatchEntry(command, batch::COUNT, batch::FIRST_ENTRY, batch::ENTRY_SIZE,
                      batch::MAX_ENTRIES,
                      [&](std::size_t entry) { playAt(command, state, entry); });
}
