// Commands on the sample slots: load, play, set defaults, stop, free, and a
// batch of plays. Each reads its fields from the command block.
#pragma once

#include "state/server_state.h"

void commandLoadSample(const CommandBlock& command, ServerState& state);
void commandPlaySample(const CommandBlock& command, ServerState& state);
void commandSetSampleDefaults(const CommandBlock& command, ServerState& state);
void commandStopSample(const CommandBlock& command, ServerState& state);
void commandFreeSample(const CommandBlock& command, ServerState& state);
void commandPlaySampleBatch(const CommandBlock& command, ServerState& state);
