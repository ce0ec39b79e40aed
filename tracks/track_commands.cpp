/*
 * Turns each track command block into one call on the slot that its SLOT word names; a number
 * outside 1..512 finds no slot, and the command then does nothing. Queries write their 32-bit
 * answer through reply. A load also notes the handle and length it got, for the trace.
 */
#include "tracks/track_commands.h"

#include "protocol/payload.h"

namespace {

// trackSlotAt returns nullptr outside 1..512, 513 included, so every handler tests the pointer
// first.
TrackSlot* commandSlot(const CommandBlock& command, ServerState& state) {
    return trackSlotAt(state.tracks, word16At(command, payload::SLOT));
}

// The reply is noted as sent only when the reply file was written.
void reply(ServerState& state, std::uint32_t value) {
    putReply32(state.reply, REPLY_ANSWER_OFFSET, value);
    if (writeReply(state.reply))
        noteReplied(state.outcome);
}

// What the engine gave the load, for the trace.
void noteLoad(const TrackSlot& slot, CommandOutcome& outcome) {
    // Another kind word leaves the slot acting as empty, so nothing is noted; a refused load still
    // notes handle 0 and its length.
    if (slot.kind != TRACK_KIND_STREAM && slot.kind != TRACK_KIND_MUSIC)
        return;
    noteHandle(outcome, slot.kind == TRACK_KIND_STREAM ? slot.streamHandle : slot.musicHandle);
    noteLength(outcome, slot.length);
}

} // namespace

void commandLoadTrack(const CommandBlock& command, ServerState& state) {
    if (TrackSlot* slot = commandSlot(command, state)) {
        trackLoad(*slot, textField(command), value24At(command, payload::load_track::FLAGS),
                  word16At(command, payload::load_track::KIND), state.outcome);
        // noteLoad runs after trackLoad so that it reads the kind, handle and length the load
        // left.
        noteLoad(*slot, state.outcome);
    }
}

void commandPlayTrack(const CommandBlock& command, ServerState& state) {
    if (const TrackSlot* slot = commandSlot(command, state))
        trackPlay(*slot);
}

void commandSetTrackAttributes(const CommandBlock& command, ServerState& state) {
    if (const TrackSlot* slot = commandSlot(command, state))
        trackSetAttributes(*slot, word16At(command, payload::track_attributes::PAN_SEPARATION),
                           word16At(command, payload::track_attributes::VOLUME));
}

void commandPauseTrack(const CommandBlock& command, ServerState& state) {
    if (const TrackSlot* slot = commandSlot(command, state))
        trackPause(*slot);
}

void commandResumeTrack(const CommandBlock& command, ServerState& state) {
    if (const TrackSlot* slot = commandSlot(command, state))
        trackResume(*slot);
}

void commandStopTrack(const CommandBlock& command, ServerState& state) {
    if (const TrackSlot* slot = commandSlot(command, state))
        trackStop(*slot);
}

void commandFreeTrack(const CommandBlock& command, ServerState& state) {
    if (TrackSlot* slot = commandSlot(command, state))
        trackFree(*slot);
}

// A number outside the table does nothing but the acknowledgement, queries
// included: the reply file is left as it is.
void commandGetTrackLength(const CommandBlock& command, ServerState& state) {
    // The length is the one stored at the last load; the engine is not asked again.
    if (const TrackSlot* slot = commandSlot(command, state))
        reply(state, slot->length);
}

void commandSetTrackPosition(const CommandBlock& command, ServerState& state) {
    if (const TrackSlot* slot = commandSlot(command, state))
        trackSetPosition(*slot, value24At(command, payload::track_position::POSITION));
}

// A slot that holds nothing answers 0.
void commandGetTrackPosition(const CommandBlock& command, ServerState& state) {
    if (const TrackSlot* slot = commandSlot(command, state))
        reply(state, trackGetPosition(*slot));
}
