// A sample at a quarter of the output's rate is kept at twice its rate, so
// OpenAL Soft's offsets count two of its buffer's frames to a frame of the
// sound. Wherever the engine sets or reads one (a play's start, a position
// set, a channel giving up its voice or taking one at its clock, a device
// that returns) the sound is heard at the frame the client's position says,
// and positions stay the sound's own. Heard on the loopback device through a
// ramp whose value tells its frame.
#include "tests/engine/sample_test_fixture.h"

#include <numeric>
#include <vector>

namespace {

constexpr int LEGACY_RATE = 11025;
constexpr int RAMP_FRAMES = 3 * LEGACY_RATE;
constexpr double RAMP_TOP = 0.9;
// Output frames to a frame of the sound, played at its own rate.
constexpr double STEP = static_cast<double>(LEGACY_RATE) / 44100.0;
// 16-bit mono: two bytes to a frame of the sound.
constexpr std::uint32_t BYTES_PER_FRAME = 2;
// Where a ramp is heard against where its position says: OpenAL Soft's
// mixer places a voice to a fraction of a frame.
constexpr double HEARD_WITHIN_FRAMES = 1.0;
constexpr double GLIDE_SECONDS = 0.02;
constexpr double STRETCH_SECONDS = 0.2;

class OversampledVoices : public SampleEngine {
  protected:
    void TearDown() override {
        SampleEngine::TearDown();
        engineSetMixedVoices(ENGINE_VOICES_DEFAULT);
    }

    void reopen(int voices) {
        BASS_Free();
        engineSetMixedVoices(voices);
        openEngine(RATE, DEVICE_3D);
    }

    EngineHandle loadRamp() {
        std::vector<float> ramp(RAMP_FRAMES);
        for (int n = 0; n < RAMP_FRAMES; ++n)
            ramp[static_cast<std::size_t>(n)] = static_cast<float>(RAMP_TOP * n / RAMP_FRAMES);
        if (!writeWav16(dir / "ramp.wav", ramp, 1, LEGACY_RATE))
            return 0;
        return BASS_SampleLoad(false, "ramp.wav", 0, 0, 10, 0);
    }

    // The channel's position in frames of the sound, or -1 once it ended.
    static double positionFrames(EngineHandle channel) {
        const std::uint32_t bytes = BASS_ChannelGetPosition(channel);
        return bytes == ENGINE_ERROR ? -1.0 : static_cast<double>(bytes / BYTES_PER_FRAME);
    }

    // The frame of the ramp heard at the start of the sound, whatever its
    // gain: a straight line through the left side past the first frames, in
    // which OpenAL Soft glides a new voice's gain to its value, its value
    // over its slope.
    static double rampFrameHeard(const StereoBuffer& sound) {
        const auto glide = static_cast<std::size_t>(GLIDE_SECONDS * sound.rate);
        const std::vector<float> heard = sound.channel(0, glide);
        const double count = static_cast<double>(heard.size());
        const double tMean = (count - 1.0) / 2.0;
        const double yMean = std::accumulate(heard.begin(), heard.end(), 0.0) / count;
        double covariance = 0.0;
        double variance = 0.0;
        for (std::size_t t = 0; t < heard.size(); ++t) {
            covariance += (static_cast<double>(t) - tMean) * (heard[t] - yMean);
            variance += (static_cast<double>(t) - tMean) * (static_cast<double>(t) - tMean);
        }
        const double slope = covariance / variance;
        if (slope <= 0.0)
            return -1.0;
        return ((yMean - slope * tMean) / slope - static_cast<double>(glide)) * STEP;
    }

    // Where the channel should be by the time played since a known frame:
    // both its position and the ramp heard at the start of the next stretch
    // of sound are there. Moves `frame` on by that stretch.
    void expectHeardAt(EngineHandle channel, double& frame, const char* when) {
        SCOPED_TRACE(when);
        EXPECT_NEAR(positionFrames(channel), frame, 1.0) << "the position";
        const double heard = rampFrameHeard(render(STRETCH_SECONDS));
        std::printf("%s: due at %.2f, position %.0f, heard at %.2f\n", when, frame,
                    positionFrames(channel) - STRETCH_SECONDS * LEGACY_RATE, heard);
        EXPECT_NEAR(heard, frame, HEARD_WITHIN_FRAMES) << "what is heard";
        frame += STRETCH_SECONDS * LEGACY_RATE;
    }
};

TEST_F(OversampledVoices, AChannelIsHeardWhereItsPositionSaysThroughVirtualAndBack) {
    reopen(1);
    const EngineHandle ramp = loadRamp();
    ASSERT_NE(ramp, 0u);
    const EngineHandle other = loadTone(600.0, 2.0);
    ASSERT_NE(other, 0u);
    BASS_SAMPLE info{};
    ASSERT_EQ(BASS_SampleGetInfo(ramp, &info), 1);
    EXPECT_EQ(info.freq, static_cast<std::uint32_t>(LEGACY_RATE));
    EXPECT_EQ(info.length, RAMP_FRAMES * BYTES_PER_FRAME) << "the sound's length, not the buffer's";

    // A play from a start, with the one voice.
    double frame = 2000.0;
    const EngineHandle channel = BASS_SamplePlayEx(ramp, 2000 * BYTES_PER_FRAME, -1, 60, 0, false);
    ASSERT_NE(channel, 0u);
    expectHeardAt(channel, frame, "from its start");
    expectHeardAt(channel, frame, "sounding");

    // A louder play takes its voice; it goes on virtually from where OpenAL
    // Soft had it, and keeps time.
    const EngineHandle loud = BASS_SamplePlayEx(other, 0, -1, 100, 0, true);
    ASSERT_NE(loud, 0u);
    EXPECT_NEAR(positionFrames(channel), frame, 1.0) << "virtual where it was";
    render(0.3);
    frame += 0.3 * LEGACY_RATE;
    EXPECT_NEAR(positionFrames(channel), frame, 1.0) << "keeping time";

    // The voice frees: it comes back where its clock says.
    ASSERT_EQ(BASS_ChannelStop(loud), 1);
    render(0.05);
    frame += 0.05 * LEGACY_RATE;
    expectHeardAt(channel, frame, "back from virtual");

    // A position set on a channel that sounds.
    ASSERT_EQ(BASS_ChannelSetPosition(channel, 5000 * BYTES_PER_FRAME), 1);
    frame = 5000.0;
    expectHeardAt(channel, frame, "after a position set");
}

// Rebuilt on a new device after a loss, a channel of a sample decoded again
// (and kept at twice its rate again) sounds where its clock says.
TEST_F(OversampledVoices, AChannelRebuiltAfterADeviceLossIsHeardWhereItsClockSays) {
    const EngineHandle ramp = loadRamp();
    ASSERT_NE(ramp, 0u);
    const EngineHandle channel = BASS_SamplePlayEx(ramp, 0, -1, 60, 0, false);
    ASSERT_NE(channel, 0u);
    double frame = 0.0;
    expectHeardAt(channel, frame, "before the loss");
    engineFakeOutputLoss();
    render(0.5);
    frame += 0.5 * LEGACY_RATE;
    EXPECT_NEAR(positionFrames(channel), frame, 1.0) << "keeping time without a device";
    ASSERT_TRUE(engineFakeOutputReturn());
    render(0.05);
    frame += 0.05 * LEGACY_RATE;
    expectHeardAt(channel, frame, "on the new device");
    ASSERT_EQ(BASS_ChannelSetPosition(channel, 3000 * BYTES_PER_FRAME), 1);
    frame = 3000.0;
    expectHeardAt(channel, frame, "after a position set on the new device");
}

} // namespace
