// After 2^29 handles the handle counter goes round. A handle made after that
// must never be one still in use: two objects behind one handle would let a
// takeover or a free reach a channel of another sample.
#include "engine/core/handle_counter.h"
#include "tests/engine/sample_test_fixture.h"

#include <set>

namespace {

constexpr int LEFT = 0;
constexpr int RIGHT = 1;
// The counter's last value: the next handle after it wraps to the first.
constexpr std::uint32_t LAST_COUNT = (1u << 29) - 1;

using HandleWrap = SampleEngine;

TEST_F(HandleWrap, AHandleMadeAfterTheWrapIsNeverOneInUse) {
    engineSetHandleCounter(0);
    // Made first, so that the counter reaches their values again after the
    // wrap: a sample and its channel sounding on the left.
    const EngineHandle first = loadTone(441.0, 1.0);
    const EngineHandle kept = BASS_SamplePlayEx(first, 0, -1, 100, -100, true);
    ASSERT_NE(kept, 0u);
    const EngineHandle other = loadTone("other.wav", ToneSpec{}, SAMPLE_OVER_VOL, 3);
    ASSERT_NE(other, 0u);

    engineSetHandleCounter(LAST_COUNT - 1);
    std::set<EngineHandle> made{first, kept, other};
    // Three plays fill the other sample's channels, the fourth takes one over.
    for (int k = 0; k < 4; ++k) {
        const EngineHandle channel = BASS_SamplePlayEx(other, 0, -1, 10 + k, 100, true);
        ASSERT_NE(channel, 0u) << "play " << k;
        EXPECT_TRUE(made.insert(channel).second) << "play " << k << " made a handle in use";
    }
    const EngineHandle loaded = loadTone("late.wav", ToneSpec{});
    ASSERT_NE(loaded, 0u);
    EXPECT_TRUE(made.insert(loaded).second) << "a load made a handle in use";

    ASSERT_EQ(BASS_SampleFree(other), 1);
    const StereoBuffer sound = render(0.2);
    EXPECT_NEAR(level(sound, LEFT), TONE_RMS, TONE_RMS * 0.1)
        << "freeing one sample left another's channel sounding";
    EXPECT_LT(level(sound, RIGHT), TONE_RMS * 0.01);
    EXPECT_EQ(BASS_ChannelStop(kept), 1);
    EXPECT_EQ(engineLiveObjects().channels, 0);
}

} // namespace
