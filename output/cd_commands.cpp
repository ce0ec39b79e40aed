#include "output/cd_commands.h"

#include "engine/engine.h"
#include "link/command_block.h"
#include "link/command_outcome.h"
#include "link/reply_block.h"
#include "protocol/payload.h"

namespace {

constexpr EngineHandle CD_CHANNEL = 0;
// The client counts in seconds, the engine in thousandths.
constexpr std::uint32_t MS_PER_SECOND = 1000;

void replySeconds(std::uint32_t milliseconds) {
    putReply32(REPLY_ANSWER_OFFSET, milliseconds / MS_PER_SECOND);
    writeReply();
}

} // namespace

void commandOpenCd() {
    noteAccepted(BASS_CDInit(nullptr) != 0);
}

void commandCloseCd() {
    BASS_CDFree();
}

void commandGetCdTrackCount() {
    putReply16(REPLY_ANSWER_OFFSET, BASS_CDGetTracks());
    writeReply();
}

void commandGetCdTrackLength() {
    replySeconds(BASS_CDGetTrackLength(word16At(payload::cd_track::TRACK)));
}

void commandPlayCdTrack() {
    const std::uint32_t track = word16At(payload::cd_track::TRACK);
    const bool loop = word16At(payload::cd_track::LOOP) != 0;
    noteAccepted(BASS_CDPlay(track, loop, false) != 0);
}

void cdSetVolume() {
    BASS_ChannelSetAttributes(
        CD_CHANNEL, ENGINE_LEAVE,
        static_cast<std::int32_t>(word16At(payload::track_attributes::VOLUME)), ENGINE_LEAVE);
}

void cdPause() {
    BASS_ChannelPause(CD_CHANNEL);
}

void cdResume() {
    BASS_ChannelResume(CD_CHANNEL);
}

void cdStop() {
    BASS_ChannelStop(CD_CHANNEL);
}

// Wraps modulo 2^32 above 4,294,967 seconds, as 32-bit arithmetic does.
void cdSetPosition() {
    BASS_ChannelSetPosition(CD_CHANNEL,
                            value24At(payload::track_position::POSITION) * MS_PER_SECOND);
}

void cdGetPosition() {
    replySeconds(BASS_ChannelGetPosition(CD_CHANNEL));
}
