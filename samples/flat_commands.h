// Commands of flat positional playback: samples placed on a plane around one
// listener, their volume and pan computed by the server.
#pragma once

#include "state/server_state.h"

void commandPlayFlatBatch(const CommandBlock& command, ServerState& state);
void commandPlaySampleFlat(const CommandBlock& command, ServerState& state);
void commandSetFlatListener(const CommandBlock& command, ServerState& state);
void commandSetDistanceScale(const CommandBlock& command, ServerState& state);
