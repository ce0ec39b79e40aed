// Slot numbers outside the sample table (0, and above 1024) in every command
// of the three families that names a slot, batches included: each one
// reaches no engine call.
#include "samples/three_d_playback.h"
#include "tests/support/sample_blocks.h"
#include "tests/support/server_fixture.h"
#include "tests/support/wire.h"

#include <functional>
#include <string>
#include <vector>

namespace {

namespace code = wire::code;

// 0, the first number past the table, and two far beyond it.
constexpr std::uint32_t OUTSIDE[] = {0u, wire::LAST_SAMPLE_SLOT + 1, 2000u, 0xFFFFu};

struct SlotFamily {
    const char* name;
    // Sends every command of the family that names the slot.
    std::function<void(std::uint32_t slot)> send;
};

const SlotFamily FAMILIES[] = {
    {"sample",
     [](std::uint32_t slot) {
         runCommand(loadCommand(slot, "boom.wav", 0));
         runCommand(playCommand(slot, 0xFFFFFF, 0xFFFF, 0xFFFF, 0));
         runCommand(defaultsCommand(slot, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF));
         runCommand(CommandBytes(code::STOP_SAMPLE).put16(wire::SLOT, slot));
         runCommand(CommandBytes(code::FREE_SAMPLE).put16(wire::SLOT, slot));
         runCommand(CommandBytes(code::PLAY_SAMPLE_BATCH).put16(2, 1).put16(6, slot));
     }},
    {"flat",
     [](std::uint32_t slot) {
         runCommand(flatPlay(slot, 0xFFFFFF, 100, 0, 0));
         runCommand(flatPlay(slot, 0xFFFFFF, 0xFFFF, 0, 0));
         runCommand(flatBatch(3, 3, slot));
     }},
    {"threeD",
     [](std::uint32_t slot) {
         serverState().no3D = false;
         runCommand(play3D(slot, 0xFFFFFF, 0xFFFF, 0, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}));
     }},
};

class SlotsOutsideTheTable : public ServerLogic, public testing::WithParamInterface<SlotFamily> {};

TEST_P(SlotsOutsideTheTable, ReachNoEngineCall) {
    const SlotFamily& family = GetParam();
    for (const std::uint32_t slot : OUTSIDE) {
        SCOPED_TRACE("slot " + std::to_string(slot));
        resetRecorder();
        family.send(slot);
        EXPECT_TRUE(recorder().calls.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Families, SlotsOutsideTheTable, testing::ValuesIn(FAMILIES),
                         [](const auto& row) { return std::string(row.param.name); });

} // namespace
