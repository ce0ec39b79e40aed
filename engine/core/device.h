// Opening the output device with the parts of the engine above the core, and
// opening it again after it went away.
#pragma once

#include "engine/core/engine_state.h"
#include "engine/core/family_table.h"

#include <chrono>
#include <cstdint>

namespace engine {

// BASS_Init's work: opens the output (a device; when none opens, a loopback
// device never rendered, the output lost from the start; or the test
// loopback), then keeps the parts, which must outlive the engine. 1 on
// success, 0 when already open or nothing could be opened.
int deviceOpen(std::uint32_t frequency, std::uint32_t flags, const EngineParts& parts);

// An output device and its context, opened but not yet the engine's.
struct OpenedOutput {
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    int frequency = 0;
    // When the device began to play: a capture of the output (OpenAL Soft's
    // wave backend) starts here, however long the rest of the opening takes.
    std::chrono::steady_clock::time_point began{};
};

// Without the state lock: opens the chosen output device (or the default
// one) with the context BASS_Init asked for. False when none opens.
bool outputOpen(OpenedOutput& opened, int frequency, bool want3D);
// A new loopback device for test output.
bool outputOpenTestLoopback(OpenedOutput& opened, int frequency, bool want3D);
// Closes what was opened and not taken on.
void outputClose(OpenedOutput& opened);
// Lock held: the engine's output moves to the opened device, and the old
// device is closed with everything made on it. The new context is made
// current and set up as BASS_Init sets one up; false when it cannot be.
bool outputTakeOn(const OpenedOutput& opened);

} // namespace engine
