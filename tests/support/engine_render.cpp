/*
 * Renders engine output into stereo buffers. It also sets up the engine on its loopback device
 * inside a scratch directory for each test, and takes it down afterwards.
 */
#include "tests/support/engine_render.h"

#include "engine/core/loopback.h"
#include "engine/engine.h"
#include "testkit/scratch_dir.h"
#include "testkit/sound_files.h"

#include <cmath>

StereoBuffer renderOutput(double seconds) {
    StereoBuffer out;
    out.rate = engineOutputFrequency();
    // 0.2 s at 44100 Hz is 8820 frames.
    const auto frames = static_cast<int>(std::lround(seconds * out.rate));
    out.samples.assign(static_cast<std::size_t>(frames) * 2, 0.0f);
    // A failed render leaves the buffer silent and the test goes on.
    EXPECT_TRUE(engineRender(out.samples.data(), frames));
    return out;
}

void EngineInScratchDir::SetUp() {
    scratch.emplace("engine-test");
    dir = scratch->path();
}

void EngineInScratchDir::TearDown() {
    BASS_Free();
    // Loopback is turned off only after the engine is freed.
    engineUseTestLoopback(false);
    scratch.reset();
}

void EngineWithCd::SetUp() {
    EngineInScratchDir::SetUp();
    openEngine(44100);
}

void EngineWithCd::TearDown() {
    BASS_CDFree();
    EngineInScratchDir::TearDown();
}

void EngineInScratchDir::openEngine(int rate, std::uint32_t flags) {
    engineUseTestLoopback(true);
    ASSERT_NE(BASS_Init(-1, static_cast<std::uint32_t>(rate), flags, nullptr), 0);
}
