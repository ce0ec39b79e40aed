// A few thousand commands of the soak session carried out by the dispatcher
// on the real engine, rendering between them; once every slot is freed the
// engine holds no channel, sample, stream or module.
#include "engine/core/loopback.h"
#include "engine/engine.h"
#include "server/dispatch.h"
#include "testkit/scratch_dir.h"
#include "testkit/soak_session.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace {

constexpr int COMMANDS = 3000;
constexpr int FRAMES_BETWEEN = 64;

TEST(SoakInProcess, EveryObjectIsGoneOnceEverySlotIsFreed) {
    const EnteredScratchDir scratchDir("soak-in-process");
    const std::filesystem::path& dir = scratchDir.path();
    ASSERT_TRUE(soak::writeSessionFiles(dir));
    engineUseTestLoopback(true);
    ASSERT_NE(BASS_Init(-1, 44100, DEVICE_3D, nullptr), 0);
    const auto state = std::make_unique<ServerState>();
    state->no3D = false;

    soak::Session session(2024);
    std::vector<float> scratch(2 * FRAMES_BETWEEN);
    int peakChannels = 0;
    int peakStreams = 0;
    for (int k = 0; k < COMMANDS; ++k) {
        state->command.bytes = session.next().bytes;
        ASSERT_EQ(carryOutCommand(*state), DISPATCH_CONTINUE) << "command " << k;
        ASSERT_TRUE(engineRender(scratch.data(), FRAMES_BETWEEN));
        const EngineCounts live = engineLiveObjects();
        peakChannels = std::max(peakChannels, live.channels);
        peakStreams = std::max(peakStreams, live.streams + live.musics);
    }
    // The session did play and did hold tracks, or the check below is empty.
    EXPECT_GT(peakChannels, 10);
    EXPECT_GT(peakStreams, 2);
    for (const CommandBytes& command : session.freeEverything()) {
        state->command.bytes = command.bytes;
        carryOutCommand(*state);
    }
    ASSERT_TRUE(engineRender(scratch.data(), FRAMES_BETWEEN));
    const EngineCounts live = engineLiveObjects();
    EXPECT_EQ(live.samples, 0);
    EXPECT_EQ(live.channels, 0);
    EXPECT_EQ(live.streams, 0);
    EXPECT_EQ(live.musics, 0);

    BASS_Free();
    engineUseTestLoopback(false);
    trackTableReset(state->tracks);
}

} // namespace
