// Opening the output device with the parts of the engine above the core.
#pragma once

#include "engine/core/family_table.h"

#include <cstdint>

namespace engine {

// BASS_Init's work: opens the output (a device, the silent loopback, or the
// test loopback), then keeps the parts, which must outlive the engine. 1 on
// success, 0 when already open or nothing could be opened.
int deviceOpen(std::uint32_t frequency, std::uint32_t flags, const EngineParts& parts);

} // namespace engine
