#include "tracks/track_commands.h"

#include "link/command_block.h"
#include "link/command_outcome.h"
#include "link/reply_block.h"
#include "protocol/payload.h"
#include "tracks/track_table.h"

namespace {

TrackSlot* commandSlot() {
    return trackSlotAt(word16At(payload::SLOT));
}

void reply(std::uint32_t value) {
    putReply32(REPLY_ANSWER_OFFSET, value);
    writeReply();
}

// What the engine gave the load, for the trace.
void noteLoad(const TrackSlot& slot) {
    if (slot.kind != TRACK_KIND_STREAM && slot.kind != TRACK_KIND_MUSIC)
        return;
    noteHandle(slot.kind == TRACK_KIND_STREAM ? slot.streamHandle : slot.musicHandle);
    noteLength(slot.length);
}

} // namespace

void commandLoadTrack() {
    if (TrackSlot* slot = commandSlot()) {
        trackLoad(*slot, textField(), value24At(payload::load_track::FLAGS),
                  word16At(payload::load_track::KIND));
        noteLoad(*slot);
    }
}

void commandPlayTrack() {
    if (const TrackSlot* slot = commandSlot())
        trackPlay(*slot);
}

void commandSetTrackAttributes() {
    if (const TrackSlot* slot = commandSlot())
        trackSetAttributes(*slot, word16At(payload::track_attributes::PAN_SEPARATION),
                           word16At(payload::track_attributes::VOLUME));
}

void commandPauseTrack() {
    if (const TrackSlot* slot = commandSlot())
        trackPause(*slot);
}

void commandResumeTrack() {
    if (const TrackSlot* slot = commandSlot())
        trackResume(*slot);
}

void commandStopTrack() {
    if (const TrackSlot* slot = commandSlot())
        trackStop(*slot);
}

void commandFreeTrack() {
    if (TrackSlot* slot = commandSlot())
        trackFree(*slot);
}

// A number outside the table does nothing but the acknowledgement, queries
// included: the reply file is left as it is.
void commandGetTrackLength() {
    if (const TrackSlot* slot = commandSlot())
        reply(slot->length);
}

void commandSetTrackPosition() {
    if (const TrackSlot* slot = commandSlot())
        trackSetPosition(*slot, value24At(payload::track_position::POSITION));
}

void commandGetTrackPosition() {
    if (const TrackSlot* slot = commandSlot())
        reply(trackGetPosition(*slot));
}
