// The engine opened inside a benchmark's own process, the same way for every
// benchmark that measures it without the server around it.
#pragma once

#include <cstdint>

enum class EngineOutput {
    // The engine's loopback device: nothing is mixed until it is rendered.
    Loopback,
    // The OpenAL Soft device that ALSOFT_DRIVERS chooses, mixing on its own.
    Device,
};

// Opens the engine at the output rate and with the device flags given. When
// it does not open, says so on standard error under the benchmark's name and
// returns false. BASS_Free closes it.
bool openEngineHere(const char* bench, EngineOutput output, std::uint32_t rate,
                    std::uint32_t deviceFlags = 0);
