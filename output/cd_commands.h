// CD audio: the five CD commands, and the CD variants of the track commands
// that take slot 513, which act on the CD channel.
#pragma once

#include "state/server_state.h"

void commandOpenCd(const CommandBlock& command, ServerState& state);
void commandCloseCd(const CommandBlock& command, ServerState& state);
void commandGetCdTrackCount(const CommandBlock& command, ServerState& state);
void commandGetCdTrackLength(const CommandBlock& command, ServerState& state);
void commandPlayCdTrack(const CommandBlock& command, ServerState& state);

// The track commands sent to slot 513.
void cdSetVolume(const CommandBlock& command, ServerState& state);
void cdPause(const CommandBlock& command, ServerState& state);
void cdResume(const CommandBlock& command, ServerState& state);
void cdStop(const CommandBlock& command, ServerState& state);
void cdSetPosition(const CommandBlock& command, ServerState& state);
void cdGetPosition(const CommandBlock& command, ServerState& state);
