#include "samples/flat_playback.h"
#include "samples/sample_table.h"
#include "samples/trig_tables.h"
#include "tests/support/sample_blocks.h"
#include "tests/support/server_fixture.h"
#include "tests/support/wire.h"

#include <bit>
#include <limits>
#include <string>
#include <vector>

namespace {

namespace code = wire::code;

// playLine hard-codes handle 5, so this value must match it.
constexpr EngineHandle SAMPLE = 5;

void loadSlot(std::uint32_t slot) {
    // Queues the load result, and stores defaults that later tests read: native frequency 11025
    // and volume 64. The recorder is cleared afterwards so that call lists hold only the play
    // calls.
    recorder().results["BASS_SampleLoad"].push_back(SAMPLE);
    BASS_SAMPLE defaults{};
    defaults.freq = 11025;
    defaults.volume = 64;
    recorder().sampleInfo[SAMPLE] = defaults;
    runCommand(CommandBytes(code::LOAD_SAMPLE).put16(2, slot).putText("boom.wav"));
    resetRecorder();
}

CommandBytes scaleOf(float scale) {
    return CommandBytes(code::SET_DISTANCE_SCALE).putFloat(2, scale);
}

std::string playLine(std::int32_t frequency, std::int32_t volume, std::int32_t pan) {
    return "BASS_SamplePlayEx(5,0," + std::to_string(frequency) + "," + std::to_string(volume) +
           "," + std::to_string(pan) + ",0)";
}

using FlatPlayback = ServerLogic;

TEST_F(FlatPlayback, WorkedExamplesGiveExactVolumeAndPan) {
    struct Row {
        std::int16_t x, y, facing;
        std::int16_t listenerX, listenerY;
        float scale;
        std::int32_t volume, pan;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Scale rows: 2.0 halves the distance, so (6,8) acts like (3,4). A negative scale keeps the
    // volume but flips the pan. Scale 0 silences any source off the listener. NaN gives full
    // volume with no pan.
    const Row rows[] = {
        {0, 0, 270, 0, 0, 1.0f, 100, 0},
        {1, 0, 270, 0, 0, 1.0f, 100, 0},
        {2, 0, 270, 0, 0, 1.0f, 25, 75},
        {3, 4, 270, 0, 0, 1.0f, 4, 88},
        {-3, 4, 270, 0, 0, 1.0f, 4, -88},
        {0, 5, 270, 0, 0, 1.0f, 4, 0},
        {2, 2, 270, 0, 0, 1.0f, 12, 75},
        {-2, 2, 270, 0, 0, 1.0f, 12, -75},
        {1, 2, 270, 0, 0, 1.0f, 20, 0},
        {10, 0, 270, 0, 0, 1.0f, 1, 99},
        // The same offsets from a listener elsewhere.
        {13, 14, 270, 10, 10, 1.0f, 4, 88},
        // Differences beyond 16 bits do not wrap.
        {32767, 0, 270, -32768, 0, 1.0f, 0, 99},
        // Distance scales.
        {1, 0, 270, 0, 0, 2.0f, 100, 0},
        {3, 4, 270, 0, 0, -1.0f, 4, -88},
        {6, 8, 270, 0, 0, 2.0f, 4, 88},
        {0, 0, 270, 0, 0, 0.0f, 100, 0},
        {3, 4, 270, 0, 0, 0.0f, 0, 0},
        {0, 0, 270, 0, 0, nan, 100, 0},
        {3, 4, 270, 0, 0, nan, 100, 0},
        // The table's cosine of 270 degrees is about 1.31e-7, not 0, so d² lies just above 100.
        {0, 10, 0, 0, 0, 1.0f, 0, 99},
        {10, 0, 90, 0, 0, 1.0f, 0, -99},
    };
    for (const Row& row : rows) {
        // Each row starts from fresh state, so no listener position or scale carries over from the
        // row before.
        resetServerState();
        loadSlot(1);
        // The wire fields are 16-bit, so negative positions travel as their two's-complement bit
        // patterns.
        runCommand(listenerAt(static_cast<std::uint16_t>(row.listenerX),
                              static_cast<std::uint16_t>(row.listenerY),
                              static_cast<std::uint16_t>(row.facing)));
        runCommand(scaleOf(row.scale));
        // The 0xFFFFFF frequency sentinel becomes -1 in the play call.
        runCommand(flatPlay(1, 0xFFFFFF, 100, row.x, row.y));
        EXPECT_EQ(recorder().calls, std::vector<std::string>{playLine(-1, row.volume, row.pan)})
            << "source (" << row.x << "," << row.y << ") listener (" << row.listenerX << ","
            << row.listenerY << ") facing " << row.facing << " scale " << row.scale;
    }
}

// 270 maps to entry 0, and each degree more steps one entry back, so 271 wraps to 359 and 0 lands
// on 270. The remaining rows pin negative and far out-of-range facings exactly.
TEST_F(FlatPlayback, FacingSelectsTheTableIndex) {
    struct Row {
        std::int32_t facing;
        int index;
    };
    const Row rows[] = {{270, 0},  {271, 359}, {0, 270},     {90, 180},    {-90, 360},
                        {630, 0},  {629, 1},   {-89, 359},   {631, 359},   {-91, 1},
                        {-450, 0}, {990, 0},   {32767, 263}, {-32768, 278}};
    for (const Row& row : rows)
        EXPECT_EQ(flatTableIndex(row.facing), row.index) << "facing " << row.facing;
}

// The index picks the table entries the arithmetic uses: a facing turned by
// whole turns plays exactly as the facing itself.
TEST_F(FlatPlayback, FacingsOutsideTheRangePlayAsTheirRemainder) {
    const FlatPoint source{7, -3, 0};
    for (std::int16_t facing : {std::int16_t{30}, std::int16_t{200}, std::int16_t{271}}) {
        // Adding 720 keeps each of these facings within int16 (200 becomes 920).
        const auto turned = static_cast<std::int16_t>(facing + 720);
        const FlatVolumePan once = flatVolumePan(100, source, {0, 0, facing}, 1.0f);
        const FlatVolumePan twice = flatVolumePan(100, source, {0, 0, turned}, 1.0f);
        EXPECT_EQ(once.volume, twice.volume) << "facing " << facing;
        EXPECT_EQ(once.pan, twice.pan) << "facing " << facing;
    }
}

TEST_F(FlatPlayback, FrequencyAndBaseVolumeSentinels) {
    loadSlot(2);
    runCommand(listenerAt(0, 0, 270));
    // The native sentinel takes the 11025 stored at load, without asking the engine again.
    runCommand(flatPlay(2, 0xFFFFFE, 0, 0, 0));
    // Only the low 24 bits of the frequency are read, so the 0xAA top byte is ignored and 44100
    // remains.
    runCommand(flatPlay(2, 0xAA00AC44, 100, 0, 0));
    recorder().sampleInfo[SAMPLE].volume = 48;
    // A base volume of 0xFFFF asks the engine through BASS_SampleGetInfo; its 48 at distance 2
    // gives 48 / 4 = 12.
    runCommand(flatPlay(2, 0xFFFFFF, 0xFFFF, 2, 0));
    EXPECT_EQ(recorder().calls,
              (std::vector<std::string>{playLine(11025, 0, 0), playLine(44100, 100, 0),
                                        "BASS_SampleGetInfo(5)", playLine(-1, 12, 75)}));
}

// The record is not cleared first: a field the engine leaves unfilled keeps
// what the slot last stored there.
TEST_F(FlatPlayback, DefaultVolumeFallsBackToTheStoredRecord) {
    loadSlot(2);
    // With no info the recorder fills nothing, so the 64 stored at load is what plays.
    recorder().sampleInfo.clear();
    runCommand(flatPlay(2, 0xFFFFFF, 0xFFFF, 0, 0));
    EXPECT_EQ(callsNamed("BASS_SamplePlayEx"), std::vector<std::string>{playLine(-1, 64, 0)});
}

TEST_F(FlatPlayback, ThirdValueOfTheSourceChangesNothing) {
    loadSlot(1);
    runCommand(flatPlay(1, 0xFFFFFF, 100, 3, 4, 0));
    runCommand(flatPlay(1, 0xFFFFFF, 100, 3, 4, -12345));
    const auto plays = callsNamed("BASS_SamplePlayEx");
    ASSERT_EQ(plays.size(), 2u);
    EXPECT_EQ(plays[0], plays[1]);
}

TEST_F(FlatPlayback, ListenerFieldsOf0xFFFFAreLeftAsTheyAre) {
    runCommand(listenerAt(11, 22, 33));
    // 0xFFFF leaves x and facing at 11 and 33, while y still changes.
    runCommand(listenerAt(0xFFFF, 5, 0xFFFF));
    EXPECT_EQ(serverState().flat.listener.x, 11);
    EXPECT_EQ(serverState().flat.listener.y, 5);
    EXPECT_EQ(serverState().flat.listener.facing, 33);
    // Fields are sign-extended: 0xFFFE reads as -2 and 0x8000 as -32768.
    runCommand(listenerAt(0xFFFE, 0x8000, 0));
    EXPECT_EQ(serverState().flat.listener.x, -2);
    EXPECT_EQ(serverState().flat.listener.y, -32768);
    EXPECT_EQ(serverState().flat.listener.facing, 0);
    EXPECT_TRUE(recorder().calls.empty());
}

TEST_F(FlatPlayback, DistanceScaleTakesAnyBitPattern) {
    for (std::uint32_t bits : {0x3F800000u, 0x00000000u, 0xBF800000u, 0x7FC00001u, 0xFF800000u}) {
        runCommand(CommandBytes(code::SET_DISTANCE_SCALE).put32(2, bits));
        // Comparing through bit_cast checks that every pattern is stored bit for bit, instead of
        // relying on float equality.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(serverState().flat.distanceScale), bits);
    }
}

TEST_F(FlatPlayback, BatchMovesTheListenerBeforeItsPlays) {
    loadSlot(3);
    runCommand(listenerAt(0, 0, 270));
    // Both plays get the volume and pan of the (2,0) row, and two plays move the slot's ring
    // position to 2.
    runCommand(flatBatch(2, 2, 3));
    EXPECT_EQ(serverState().flat.listener.y, 10);
    EXPECT_EQ(serverState().flat.listener.facing, 270);
    EXPECT_EQ(recorder().calls,
              (std::vector<std::string>{playLine(-1, 25, 75), playLine(-1, 25, 75)}));
    EXPECT_EQ(sampleSlotAt(serverState().samples, 3)->ringPosition, 2);
}

TEST_F(FlatPlayback, EveryFlatPlayFillsARingEntry) {
    loadSlot(1);
    recorder().results["BASS_SamplePlayEx"] = {901, 902};
    // Even a play at base volume 0 far away fills a ring entry, so the second handle lands in
    // entry 1.
    runCommand(flatPlay(1, 0xFFFFFF, 0, 30000, 30000));
    runCommand(flatPlay(1, 0xFFFFFF, 100, 0, 0));
    EXPECT_EQ(sampleSlotAt(serverState().samples, 1)->channelRing[0], 901u);
    EXPECT_EQ(sampleSlotAt(serverState().samples, 1)->channelRing[1], 902u);
}

} // namespace
