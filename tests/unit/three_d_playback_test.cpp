/*
 * Checks the 3D commands (listener position, 3D factors, and single and batched 3D plays) by the
 * text of the engine calls the recorder logs. The fixture turns 3D on for every test. One test
 * turns it off to show that plays fall back to plain playback while listener and factor commands
 * still reach the engine.
 */
#include "samples/sample_table.h"
#include "samples/three_d_playback.h"
#include "tests/support/sample_blocks.h"
#include "tests/support/server_fixture.h"
#include "tests/support/wire.h"

#include <limits>
#include <string>
#include <vector>

namespace {

namespace code = wire::code;

// A quiet NaN, which the recorder prints with its bits as nan:7fc00000; since NaN compares equal
// to nothing, it tells a bit test apart from a float comparison.
const float NAN_X = std::numeric_limits<float>::quiet_NaN();

void loadSlot(std::uint32_t slot) {
    recorder().results["BASS_SampleLoad"].push_back(5);
    BASS_SAMPLE defaults{};
    defaults.freq = 11025;
    recorder().sampleInfo[5] = defaults;
    runCommand(CommandBytes(code::LOAD_SAMPLE).put16(2, slot).putText("boom.wav"));
    resetRecorder();
}

class ThreeDPlayback : public ServerLogic {
  protected:
    void SetUp() override {
        ServerLogic::SetUp();
        // Set after the base setup so that every test here starts with 3D on.
        serverState().no3D = false;
    }
};

TEST_F(ThreeDPlayback, ListenerAbsenceIsTestedOnTheBitsOfX) {
    // Position x is ABSENT and velocity x is NaN, yet only the first becomes null, so listener
    // absence hangs on the bits of x; the last vector shows y and z never matter.
    runCommand(listener(code::SET_3D_LISTENER, {ABSENT, 1, 2}, {NAN_X, 3, 4}, {16777214.0f, 0, 1},
                        {ABSENT, NAN_X, NAN_X}));
    EXPECT_EQ(recorder().calls,
              (std::vector<std::string>{"BASS_Set3DPosition(null,(nan:7fc00000 3 4),(16777214 0 "
                                        "1),null)",
                                        "BASS_Apply3D()"}));
}

TEST_F(ThreeDPlayback, AllListenerVectorsAbsentStillApplies) {
    runCommand(listener(code::SET_3D_LISTENER, {ABSENT, 0, 0}, {ABSENT, 0, 0}, {ABSENT, 0, 0},
                        {ABSENT, 0, 0}));
    EXPECT_EQ(recorder().calls, (std::vector<std::string>{"BASS_Set3DPosition(null,null,null,null)",
                                                          "BASS_Apply3D()"}));
}

TEST_F(ThreeDPlayback, PlayVectorsAreAbsentWhenXEqualsOrIsUnordered) {
    loadSlot(4);
    // Frequency 0xFFFFFF gives -1 and 0xFFFFFE the sample's 11025; of 0x77005622 only the low 24
    // bits count, 0x5622 being 22050. An x equal to ABSENT or NaN makes that vector null.
    runCommand(play3D(4, 0xFFFFFF, 0xFFFF, 0, {ABSENT, 9, 9}, {NAN_X, 1, 1}, {16777214.0f, 0, -1}));
    runCommand(play3D(4, 0xFFFFFE, 70, 0xFFFF, {1, 2, 3}, {0, 0, 1}, {ABSENT, 0, 0}));
    runCommand(play3D(4, 0x77005622, 0, 3, {-1, 0, 0}, {ABSENT, 0, 0}, {0, 0, 0}));
    EXPECT_EQ(recorder().calls, (std::vector<std::string>{
                                    "BASS_SamplePlay3DEx(5,null,null,(16777214 0 -1),0,-1,-1,0)",
                                    "BASS_SamplePlay3DEx(5,(1 2 3),(0 0 1),null,0,11025,70,0)",
                                    "BASS_SamplePlay3DEx(5,(-1 0 0),null,(0 0 0),0,22050,0,1)"}));
    // The three plays have moved the slot's ring position to 3.
    EXPECT_EQ(sampleSlotAt(serverState().samples, 4)->ringPosition, 3);
}

TEST_F(ThreeDPlayback, WithoutThreeDAPlayIsPlainAtTheDefaultPan) {
    serverState().no3D = true;
    loadSlot(4);
    recorder().results["BASS_SamplePlayEx"] = {321};
    // Without 3D this play becomes BASS_SamplePlayEx at pan -101 with no vectors, and its channel
    // 321 goes into the slot's ring.
    runCommand(play3D(4, 0xFFFFFE, 40, 2, {1, 2, 3}, {0, 0, 1}, {5, 5, 5}));
    runCommand(listener(code::SET_3D_LISTENER, {1, 2, 3}, {ABSENT, 0, 0}, {0, 0, 1}, {0, 1, 0}));
    runCommand(
        CommandBytes(code::SET_3D_FACTORS).putFloat(2, 2.0f).putFloat(6, 0.5f).putFloat(10, 1.0f));
    EXPECT_EQ(recorder().calls,
              (std::vector<std::string>{"BASS_SamplePlayEx(5,0,11025,40,-101,1)",
                                        "BASS_Set3DPosition((1 2 3),null,(0 0 1),(0 1 0))",
                                        "BASS_Apply3D()", "BASS_Set3DFactors(2,0.5,1)",
                                        "BASS_Apply3D()"}));
    EXPECT_EQ(sampleSlotAt(serverState().samples, 4)->channelRing[0], 321u);
}

TEST_F(ThreeDPlayback, FactorsPassBitForBit) {
    runCommand(CommandBytes(code::SET_3D_FACTORS)
                   .putFloat(2, 0.0f)
                   .putFloat(6, -3.5f)
                   .putFloat(10, NAN_X));
    EXPECT_EQ(recorder().calls, (std::vector<std::string>{"BASS_Set3DFactors(0,-3.5,nan:7fc00000)",
                                                          "BASS_Apply3D()"}));
}

TEST_F(ThreeDPlayback, BatchSetsTheListenerFirstAndAppliesOnce) {
    loadSlot(2);
    // The listener is set and applied once, before both plays.
    runCommand(batch3D(2, 2, 2));
    EXPECT_EQ(recorder().calls,
              (std::vector<std::string>{"BASS_Set3DPosition((1 0 0),null,(0 0 1),(0 1 0))",
                                        "BASS_Apply3D()",
                                        "BASS_SamplePlay3DEx(5,(0 0 0),null,null,0,-1,0,0)",
                                        "BASS_SamplePlay3DEx(5,(1 0 0),null,null,0,-1,1,0)"}));
}

} // namespace
