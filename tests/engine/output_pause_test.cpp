// The output pauses once nothing has sounded for a while (here the test
// output, which then renders silence without mixing, as a paused device
// would), and the next thing that sounds resumes it before it starts: its
// beginning is heard whole. A reverberation tail holds the output open.
#include "tests/engine/sample_test_fixture.h"

#include <algorithm>

namespace {

// Seconds of output without a play after which the output must be paused:
// the two seconds of quiet, and a little for the last round to come by.
constexpr double PAUSED_AFTER_S = 2.1;

double largestDifference(const StereoBuffer& a, const StereoBuffer& b, std::size_t frames) {
    double largest = 0.0;
    for (std::size_t i = 0; i < 2 * frames; ++i)
        largest = std::max(largest, static_cast<double>(std::abs(a.samples[i] - b.samples[i])));
    return largest;
}

class OutputPause : public SampleEngine {};

TEST_F(OutputPause, APlayAfterALongSilenceStartsWhole) {
    const EngineHandle sample = loadTone(441.0, 0.2);
    ASSERT_NE(sample, 0u);
    ASSERT_NE(BASS_SamplePlayEx(sample, 0, -1, 100, 0, false), 0u);
    const StereoBuffer first = render(0.3);
    render(1.5);
    EXPECT_FALSE(engineOutputPaused()) << "paused 1.5 s after the sound ended";
    render(PAUSED_AFTER_S - 1.5 + 0.1);
    ASSERT_TRUE(engineOutputPaused()) << "not paused after 2 s of silence";
    ASSERT_NE(BASS_SamplePlayEx(sample, 0, -1, 100, 0, false), 0u);
    EXPECT_FALSE(engineOutputPaused()) << "the play did not resume the output";
    const StereoBuffer second = render(0.3);
    ASSERT_GT(level(first, 0), 0.1);
    // The same play after the pause sounds exactly as the first did, from
    // its first frame on.
    EXPECT_LT(largestDifference(first, second, first.frames()), 1e-5);
}

TEST_F(OutputPause, APausedChannelLetsTheOutputPauseAndResumesWhereItWas) {
    const EngineHandle sample = loadTone(441.0, 1.0);
    ASSERT_NE(sample, 0u);
    const EngineHandle channel = BASS_SamplePlayEx(sample, 0, -1, 100, 0, false);
    ASSERT_NE(channel, 0u);
    render(0.25);
    ASSERT_EQ(BASS_ChannelPause(channel), 1);
    const std::uint32_t heard = BASS_ChannelGetPosition(channel);
    render(PAUSED_AFTER_S);
    ASSERT_TRUE(engineOutputPaused()) << "a paused channel kept the output running";
    ASSERT_EQ(BASS_ChannelResume(channel), 1);
    EXPECT_FALSE(engineOutputPaused());
    EXPECT_EQ(BASS_ChannelGetPosition(channel), heard);
    const StereoBuffer resumed = render(0.5);
    EXPECT_NEAR(level(resumed, 0, 0.0), TONE_RMS, 0.05 * TONE_RMS);
}

TEST_F(OutputPause, AReverberationTailHoldsTheOutputOpenUntilItEnds) {
    constexpr float DECAY_S = 5.0f;
    const EngineHandle sample = loadTone(441.0, 0.1, 1, 0x8); // 3D
    ASSERT_NE(sample, 0u);
    ASSERT_EQ(BASS_SetEAXParameters(0, 1.0f, DECAY_S, 1.0f), 1);
    const BASS_3DVECTOR front{0.0f, 0.0f, 1.0f};
    ASSERT_NE(BASS_SamplePlay3DEx(sample, &front, nullptr, nullptr, 0, -1, 100, false), 0u);
    render(0.2);
    const StereoBuffer tail = render(PAUSED_AFTER_S + 0.5);
    EXPECT_FALSE(engineOutputPaused()) << "paused while the reverberation rings";
    const std::size_t lateStart = tail.frames() - static_cast<std::size_t>(tail.rate / 4);
    EXPECT_GT(rms(tail.channel(0, lateStart)), 0.0) << "no tail to hold the output for";
    render(static_cast<double>(DECAY_S));
    EXPECT_TRUE(engineOutputPaused()) << "not paused once the tail has ended";
}

} // namespace
