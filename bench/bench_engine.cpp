/*
 * Opens the engine in the benchmark's own process, first switching to the test loopback when
 * asked, and names the benchmark on stderr if it fails.
 */
#include "bench/bench_engine.h"

#include "engine/core/loopback.h"
#include "engine/engine.h"

#include <cstdio>

bool openEngineHere(const char* bench, EngineOutput output, std::uint32_t rate,
                    std::uint32_t deviceFlags) {
    if (output == EngineOutput::Loopback)
        engineUseTestLoopback(true);
    if (BASS_Init(-1, rate, deviceFlags, nullptr) != 0)
        return true;
    std::fprintf(stderr, "%s: the engine did not open\n", bench);
    return false;
}
