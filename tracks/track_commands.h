// Commands on the track slots. The CD test of the commands that take slot 513
// is made by the dispatcher before these run.
#pragma once

#include "state/server_state.h"

void commandLoadTrack(const CommandBlock& command, ServerState& state);
void commandPlayTrack(const CommandBlock& command, ServerState& state);
void commandSetTrackAttributes(const CommandBlock& command, ServerState& state);
void commandPauseTrack(const CommandBlock& command, ServerState& state);
void commandResumeTrack(const CommandBlock& command, ServerState& state);
void commandStopTrack(const CommandBlock& command, ServerState& state);
void commandFreeTrack(const CommandBlock& command, ServerState& state);
void commandGetTrackLength(const CommandBlock& command, ServerState& state);
void commandSetTrackPosition(const CommandBlock& command, ServerState& state);
void commandGetTrackPosition(const CommandBlock& command, ServerState& state);
