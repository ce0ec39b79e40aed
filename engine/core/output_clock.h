// The output's clock: seconds of sound the mixer has played since the output
// opened. Sample channels keep their positions by it, those OpenAL Soft
// mixes and the virtual ones alike, so that a channel's position is known
// without asking OpenAL Soft. What it counts depends on the output:
//   the loopback device of test output: the frames rendered through it,
//     exactly what its sources have advanced by;
//   a device: real time while it mixes; while the engine has it paused
//     (idle, or the client's BASS_Stop) the clock holds, as its sources do.
// Everything here runs with the state lock held.
#pragma once

#include <cstdint>

namespace engine {

double outputClockSeconds();

// The device starts mixing (true) or is paused (false).
void outputClockRun(bool running);

// Frames rendered through the loopback device.
void outputClockRendered(std::int64_t frames);

// The output has moved to another device: the clock goes on from `seconds`
// (what it read before the move), held until the new device mixes.
void outputClockCarryOn(double seconds);

} // namespace engine
