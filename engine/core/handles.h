// Engine handles: the kind of object in the low bits, a run-wide counter
// above them.
#pragma once

#include "engine/engine.h"

#include <cstdint>

namespace engine {

// Handles carry their kind in the low bits and a run-wide counter above, so a
// handle is never 0, and a freed one comes back only after the counter has
// gone round all of its 2^29 values; even then never one that is still in
// use, which the kind's family tells.
enum class HandleKind : std::uint32_t { None = 0, Sample = 1, Channel = 2, Stream = 3, Music = 4 };
EngineHandle newHandle(HandleKind kind, bool (*inUse)(EngineHandle));
HandleKind handleKind(EngineHandle handle);

} // namespace engine
