// Every OpenAL source the engine makes, for sample channels and streaming
// voices alike, comes from here, so that what each new source needs beyond
// OpenAL Soft's defaults is set in one place.
#pragma once

#include "engine/core/engine_state.h"

namespace engine {

// A new source, or 0 when OpenAL refuses one. State lock held.
ALuint sourceCreate();

} // namespace engine
