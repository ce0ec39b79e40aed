// What the engine's core offers the layers above it (voice, samples, tracks,
// cd, and the family table at the top): the state lock, handles, rendering
// and gains, and the record each family describes itself with.
#pragma once

#include "engine/engine.h"

#include "engine/core/engine_state.h"
#include "engine/core/family_table.h"
#include "engine/core/handles.h"
#include "engine/core/loopback.h"

#include <cstdint>

namespace engine {

// Every engine call and the engine thread take this lock (engineState()'s
// mutex), so the server's thread and the engine thread never meet in the
// middle of a change.
std::mutex& stateMutex();
using Guard = std::lock_guard<std::mutex>;

// Takes the state lock for a moment. Loads ask this before they decode,
// decode without the lock, and take it again only to publish the result.
bool engineInitialised();

// True while the output renders with HRTF; takes the state lock for a moment.
bool engineHrtfActive();

// Renders the loopback device of test output, lock held.
void renderLoopback(float* stereo, int frames);

// Volume 0..100 (clamped) as a linear gain.
float volumeToGain(std::int32_t volume);

} // namespace engine
