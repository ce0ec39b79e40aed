// 3D playback: the engine's listener, and samples played at 3D positions.
// The server keeps no 3D state; the engine holds it.
#pragma once

#include "state/server_state.h"

#include <cstddef>
#include <cstdint>

// The four listener vectors from the block, position, velocity, front and
// top, 12 bytes each from the given offset. A vector whose x has the bits of
// ABSENT_COORD is left as it is (a NaN x is not absent here).
void set3DListener(const CommandBlock& command, std::size_t firstVector);

// A 3D play whose fields lie as in a code-25 block from the given offset;
// without 3D (ServerState::no3D) it is a plain play.
void samplePlay3DAt(const CommandBlock& command, ServerState& state, std::size_t base);
