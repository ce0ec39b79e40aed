/*
 * Carries out the CD commands and the CD forms of the track commands through the engine's CD and
 * channel functions. Arguments come from the command block, and answers go into the server state's
 * reply. Questions put their value at the answer offset and send the reply at once. Opening and
 * playing only record whether the engine accepted them. Every channel call passes handle 0 as the
 * CD channel.
 */
#include "output/cd_commands.h"

#include "engine/engine.h"
#include "protocol/payload.h"

namespace {

constexpr EngineHandle CD_CHANNEL = 0;
// The client counts in seconds, the engine in thousandths.
constexpr std::uint32_t MS_PER_SECOND = 1000;

void writeAnswer(ServerState& state) {
    // The outcome records a reply only when the reply was written.
    if (writeReply(state.reply))
        noteReplied(state.outcome);
}

// Whole seconds, truncated: 2999 ms answers 2 and 999 ms answers 0.
void replySeconds(ServerState& state, std::uint32_t milliseconds) {
    putReply32(state.reply, REPLY_ANSWER_OFFSET, milliseconds / MS_PER_SECOND);
    writeAnswer(state);
}

} // namespace

void commandOpenCd(const CommandBlock&, ServerState& state) {
    // The engine's result decides the accepted flag. No reply is written here.
    noteAccepted(state.outcome, BASS_CDInit(nullptr) != 0);
}

void commandCloseCd(const CommandBlock&, ServerState&) {
    BASS_CDFree();
}

void commandGetCdTrackCount(const CommandBlock&, ServerState& state) {
    putReply16(state.reply, REPLY_ANSWER_OFFSET, BASS_CDGetTracks());
    writeAnswer(state);
}

void commandGetCdTrackLength(const CommandBlock& command, ServerState& state) {
    replySeconds(state, BASS_CDGetTrackLength(word16At(command, payload::cd_track::TRACK)));
}

void commandPlayCdTrack(const CommandBlock& command, ServerState& state) {
    const std::uint32_t track = word16At(command, payload::cd_track::TRACK);
    const bool loop = word16At(command, payload::cd_track::LOOP) != 0;
    // Any nonzero loop word asks the engine to loop the track.
    noteAccepted(state.outcome, BASS_CDPlay(track, loop, false) != 0);
}

void cdSetVolume(const CommandBlock& command, ServerState&) {
    BASS_ChannelSetAttributes(
        CD_CHANNEL, ENGINE_LEAVE,
        static_cast<std::int32_t>(word16At(command, payload::track_attributes::VOLUME)),
        ENGINE_LEAVE);
}

void cdPause(const CommandBlock&, ServerState&) {
    BASS_ChannelPause(CD_CHANNEL);
}

void cdResume(const CommandBlock&, ServerState&) {
    BASS_ChannelResume(CD_CHANNEL);
}

void cdStop(const CommandBlock&, ServerState&) {
    BASS_ChannelStop(CD_CHANNEL);
}

// Wraps modulo 2^32 above 4,294,967 seconds, as 32-bit arithmetic does.
void cdSetPosition(const CommandBlock& command, ServerState&) {
    // The 24-bit position counts seconds, and the engine takes milliseconds: 90 becomes 90000.
    BASS_ChannelSetPosition(CD_CHANNEL,
                            value24At(command, payload::track_position::POSITION) * MS_PER_SECOND);
}

void cdGetPosition(const CommandBlock&, ServerState& state) {
    replySeconds(state, BASS_ChannelGetPosition(CD_CHANNEL));
}
