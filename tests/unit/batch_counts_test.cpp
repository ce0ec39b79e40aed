// The three batches (plain, flat and 3D) against their count field: a count
// of 0 plays nothing, and a count at, just above or far above what fits in
// the block plays the entries that fit and no more.
#include "samples/flat_playback.h"
#include "samples/three_d_playback.h"
#include "tests/support/sample_blocks.h"
#include "tests/support/server_fixture.h"
#include "tests/support/wire.h"

#include <functional>
#include <string>
#include <vector>

namespace {

constexpr EngineHandle SAMPLE = 5;

// Loads the slot with the engine answering SAMPLE and these defaults.
void loadSlot(std::uint32_t slot, std::uint32_t frequency, std::uint32_t volume) {
    recorder().results["BASS_SampleLoad"].push_back(SAMPLE);
    BASS_SAMPLE defaults{};
    defaults.freq = frequency;
    defaults.volume = volume;
    recorder().sampleInfo[SAMPLE] = defaults;
    runCommand(loadCommand(slot, "boom.wav", 0));
    resetRecorder();
}

struct BatchFamily {
    const char* name;
    wire::BatchLayout layout;
    // Loads what the batch plays and sets the mode it needs.
    std::function<void()> prepare;
    // A full block of entries on the loaded slot, with this count.
    std::function<CommandBytes(std::uint32_t count)> batch;
    // What a count of 0 leaves behind, checked on the calls made.
    std::function<void()> checkZero;
    const char* playCall;
    // The last entry's play; empty when the row does not check it.
    std::string lastPlay;
};

const BatchFamily FAMILIES[] = {
    {"sample", wire::SAMPLE_BATCH, [] { loadSlot(6, 22050, 100); },
     [](std::uint32_t count) { return batchOnOneSlot(count, 6, 72); },
     [] { EXPECT_TRUE(recorder().calls.empty()); }, "BASS_SamplePlayEx",
     "BASS_SamplePlayEx(5,0,-1,71,0,0)"},
    {"flat", wire::FLAT_BATCH, [] { loadSlot(3, 11025, 64); },
     [](std::uint32_t count) { return flatBatch(count, 63, 3); },
     [] {
         EXPECT_EQ(serverState().flat.listener.y, 10) << "count 0 still moves the listener";
         EXPECT_TRUE(recorder().calls.empty());
     },
     "BASS_SamplePlayEx", ""},
    {"threeD", wire::BATCH_3D,
     [] {
         serverState().no3D = false;
         loadSlot(2, 11025, 0);
     },
     [](std::uint32_t count) { return batch3D(count, 20, 2); },
     [] { EXPECT_EQ(recorder().calls.size(), 2u) << "count 0 is a listener command"; },
     "BASS_SamplePlay3DEx", "BASS_SamplePlay3DEx(5,(19 0 0),null,null,0,-1,19,0)"},
};

class BatchCounts : public ServerLogic, public testing::WithParamInterface<BatchFamily> {};

TEST_P(BatchCounts, ZeroAndAboveWhatFits) {
    const BatchFamily& family = GetParam();
    family.prepare();
    runCommand(family.batch(0));
    family.checkZero();
    const std::uint32_t fits = family.layout.maxEntries;
    for (const std::uint32_t count : {fits, fits + 1, 0xFFFFu}) {
        SCOPED_TRACE("count " + std::to_string(count));
        resetRecorder();
        runCommand(family.batch(count));
        const auto plays = callsNamed(family.playCall);
        ASSERT_EQ(plays.size(), fits);
        if (!family.lastPlay.empty()) {
            EXPECT_EQ(plays.back(), family.lastPlay);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Families, BatchCounts, testing::ValuesIn(FAMILIES),
                         [](const auto& row) { return std::string(row.param.name); });

} // namespace
