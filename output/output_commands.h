// Engine-wide output settings: master volume, class volumes, reverberation.
#pragma once

#include "state/server_state.h"

void commandSetMasterVolume(const CommandBlock& command, ServerState& state);
void commandSetClassVolumes(const CommandBlock& command, ServerState& state);
void commandSetEaxEnvironment(const CommandBlock& command, ServerState& state);
