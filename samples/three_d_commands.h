// Commands of 3D playback: the engine's listener, factors and 3D plays.
#pragma once

#include "state/server_state.h"

void commandPlay3DBatch(const CommandBlock& command, ServerState& state);
void commandSet3DListener(const CommandBlock& command, ServerState& state);
void commandPlaySample3D(const CommandBlock& command, ServerState& state);
void commandSet3DFactors(const CommandBlock& command, ServerState& state);
