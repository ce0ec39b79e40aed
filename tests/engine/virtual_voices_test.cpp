// Virtual voices: beyond the voices OpenAL Soft mixes, the quietest sample
// channels are silent and keep time; a voice that frees goes to the loudest
// of them, at the position its clock says. Everything is measured on the
// sound rendered through the loopback device.
#include "engine/core/engine_internal.h"
#include "engine/samples/sample_voices.h"
#include "tests/engine/sample_test_fixture.h"

#include <numeric>
#include <string>
#include <vector>

namespace {

constexpr int RATE = 44100;
constexpr int LEFT = 0;
// Far enough apart that each band-pass leaves the other tone 50 dB down.
constexpr double LOW_HZ = 300.0;
constexpr double HIGH_HZ = 4000.0;
// A tone counts as not heard below this: what the band-pass lets through of
// the other tone at full volume stays under a third of it.
constexpr double SILENT = 0.03 * TONE_RMS;
// Frames of the first slice of a render in which OpenAL Soft glides a new
// voice's gain to its value.
constexpr double GLIDE_SECONDS = 0.02;
// 16-bit mono.
constexpr std::uint32_t BYTES_PER_FRAME = 2;

class VirtualVoices : public EngineInScratchDir {
  protected:
    void TearDown() override {
        EngineInScratchDir::TearDown();
        engineSetMixedVoices(ENGINE_VOICES_DEFAULT);
    }

    void open(int voices, std::uint32_t flags = DEVICE_3D) {
        engineSetMixedVoices(voices);
        openEngine(RATE, flags);
    }

    EngineHandle load(const std::string& name, double hz, double seconds, std::uint32_t flags = 0,
                      std::uint32_t max = 10) {
        ToneSpec tone;
        tone.frequencyHz = hz;
        tone.seconds = seconds;
        if (!writeTone(dir / name, tone))
            return 0;
        return BASS_SampleLoad(false, name.c_str(), 0, 0, max, flags);
    }

    // The level of one tone in the left side, past the glide.
    static double band(const StereoBuffer& sound, double hz) {
        const auto first = static_cast<std::size_t>(GLIDE_SECONDS * sound.rate);
        return rms(bandPass(sound.channel(LEFT, first), sound.rate, hz));
    }

    // The channel's position in frames, or -1 when it has ended.
    static double positionFrames(EngineHandle channel) {
        const std::uint32_t bytes = BASS_ChannelGetPosition(channel);
        return bytes == ENGINE_ERROR ? -1.0 : static_cast<double>(bytes / BYTES_PER_FRAME);
    }

    static int channelsLive() { return engineLiveObjects().channels; }
};

TEST_F(VirtualVoices, QuietestChannelsAreSilentUntilALouderPlayTakesAVoice) {
    open(4);
    const EngineHandle low = load("low.wav", LOW_HZ, 1.0);
    const EngineHandle high = load("high.wav", HIGH_HZ, 1.0);
    ASSERT_NE(low, 0u);
    ASSERT_NE(high, 0u);
    for (int k = 0; k < 4; ++k)
        ASSERT_NE(BASS_SamplePlayEx(low, 0, -1, 80, 0, true), 0u);
    std::vector<EngineHandle> quiet;
    for (int k = 0; k < 3; ++k) {
        quiet.push_back(BASS_SamplePlayEx(high, 0, -1, 40, 0, true));
        ASSERT_NE(quiet.back(), 0u) << "a play beyond the voices mixed still makes a channel";
    }
    StereoBuffer sound = render(0.2);
    const double fourLow = band(sound, LOW_HZ);
    // Four voices started together add up in phase.
    EXPECT_NEAR(fourLow / TONE_RMS, 4 * 0.8, 0.15);
    EXPECT_LT(band(sound, HIGH_HZ), SILENT) << "the quiet channels are silent";
    for (EngineHandle channel : quiet)
        EXPECT_NEAR(positionFrames(channel), 0.2 * RATE, 2.0) << "and keep time";

    const EngineHandle loud = BASS_SamplePlayEx(high, 0, -1, 100, 0, true);
    ASSERT_NE(loud, 0u);
    sound = render(0.2);
    EXPECT_NEAR(band(sound, HIGH_HZ) / TONE_RMS, 1.0, 0.05) << "the louder play sounds";
    EXPECT_NEAR(band(sound, LOW_HZ) / fourLow, 0.75, 0.03) << "in the voice of a quieter one";
    EXPECT_EQ(channelsLive(), 8);
}

// A voice freed goes to the loudest virtual channel, which comes in where its
// clock says: a ramp whose value tells its frame shows where it is heard.
TEST_F(VirtualVoices, AFreedVoiceGoesToTheLoudestVirtualChannelAtItsClock) {
    open(2);
    // 4410 Hz has ten frames to a period: a ten-frame mean takes it out.
    const EngineHandle tone = load("tone.wav", 4410.0, 2.0);
    const EngineHandle other = load("other.wav", 600.0, 2.0);
    constexpr int RAMP_FRAMES = 2 * RATE;
    constexpr double RAMP_TOP = 0.9;
    std::vector<float> ramp(RAMP_FRAMES);
    for (int n = 0; n < RAMP_FRAMES; ++n)
        ramp[static_cast<std::size_t>(n)] = static_cast<float>(RAMP_TOP * n / RAMP_FRAMES);
    ASSERT_TRUE(writeWav16(dir / "ramp.wav", ramp, 1, RATE));
    const EngineHandle rampSample = BASS_SampleLoad(false, "ramp.wav", 0, 0, 10, 0);
    ASSERT_NE(tone, 0u);
    ASSERT_NE(other, 0u);
    ASSERT_NE(rampSample, 0u);

    const EngineHandle first = BASS_SamplePlayEx(tone, 0, -1, 100, 0, true);
    ASSERT_NE(BASS_SamplePlayEx(tone, 0, -1, 100, 0, true), 0u);
    const EngineHandle ramped = BASS_SamplePlayEx(rampSample, 0, -1, 60, 0, false);
    const EngineHandle quieter = BASS_SamplePlayEx(other, 0, -1, 30, 0, true);
    ASSERT_NE(ramped, 0u);
    ASSERT_NE(quieter, 0u);
    const StereoBuffer before = render(0.5);
    const std::vector<float> left = before.channel(LEFT);
    EXPECT_LT(std::abs(std::accumulate(left.begin(), left.end(), 0.0)) /
                  static_cast<double>(left.size()),
              1e-3)
        << "the ramp is not heard while it is virtual";
    EXPECT_NEAR(positionFrames(ramped), 0.5 * RATE, 2.0);

    ASSERT_EQ(BASS_ChannelStop(first), 1);
    render(0.05);
    const StereoBuffer after = render(0.2);
    const std::vector<float> heard = after.channel(LEFT);
    // Ten-frame means from frame 9 on: the ramp, lagging by 4.5 frames.
    std::vector<double> mean;
    for (std::size_t k = 9; k < heard.size(); ++k)
        mean.push_back(std::accumulate(heard.begin() + static_cast<long>(k) - 9,
                                       heard.begin() + static_cast<long>(k) + 1, 0.0) /
                       10.0);
    // A straight line through the means: its value over its slope is the
    // ramp's frame at the first mean, whatever the channel's gain; the first
    // mean is of the window's first ten frames.
    const double count = static_cast<double>(mean.size());
    const double tMean = (count - 1.0) / 2.0;
    const double yMean = std::accumulate(mean.begin(), mean.end(), 0.0) / count;
    double covariance = 0.0;
    double variance = 0.0;
    for (std::size_t t = 0; t < mean.size(); ++t) {
        covariance += (static_cast<double>(t) - tMean) * (mean[t] - yMean);
        variance += (static_cast<double>(t) - tMean) * (static_cast<double>(t) - tMean);
    }
    const double slope = covariance / variance;
    ASSERT_GT(slope, 0.0) << "the ramp is heard once a voice is free";
    const double heardAt = (yMean - slope * tMean) / slope - 4.5;
    const double clockAt = 0.55 * RATE;
    EXPECT_NEAR(heardAt, clockAt, 20.0) << "heard where its clock says";
    EXPECT_NEAR(slope * RAMP_FRAMES / RAMP_TOP, 0.6, 0.03) << "at its own volume";
    EXPECT_LT(band(after, 600.0), SILENT) << "the quieter virtual channel stays silent";
}

TEST_F(VirtualVoices, OneShotsEndOnTimeWhileVirtual) {
    open(1);
    const EngineHandle low = load("low.wav", LOW_HZ, 1.0);
    const EngineHandle shot = load("shot.wav", HIGH_HZ, 0.3);
    const EngineHandle loud = BASS_SamplePlayEx(low, 0, -1, 100, 0, true);
    const EngineHandle quiet = BASS_SamplePlayEx(shot, 0, -1, 50, 0, false);
    ASSERT_NE(loud, 0u);
    ASSERT_NE(quiet, 0u);
    StereoBuffer sound = render(0.2);
    EXPECT_LT(band(sound, HIGH_HZ), SILENT);
    EXPECT_NEAR(positionFrames(quiet), 0.2 * RATE, 2.0);
    EXPECT_EQ(channelsLive(), 2);
    render(0.09);
    EXPECT_NEAR(positionFrames(quiet), 0.29 * RATE, 2.0);
    render(0.02);
    EXPECT_EQ(positionFrames(quiet), -1.0) << "ended 0.3 s after it started";
    EXPECT_EQ(channelsLive(), 1);
    ASSERT_EQ(BASS_ChannelStop(loud), 1);
    render(0.05);
    EXPECT_LT(rms(render(0.1).channel(LEFT)), 1e-4) << "an ended channel takes no voice";
}

TEST_F(VirtualVoices, ChannelCallsWorkOnVirtualChannels) {
    open(1);
    const EngineHandle low = load("low.wav", LOW_HZ, 1.0);
    const EngineHandle high = load("high.wav", HIGH_HZ, 2.0);
    const EngineHandle loud = BASS_SamplePlayEx(low, 0, -1, 80, 0, true);
    const EngineHandle quiet = BASS_SamplePlayEx(high, 0, -1, 40, 0, false);
    ASSERT_NE(loud, 0u);
    ASSERT_NE(quiet, 0u);
    render(0.1);
    EXPECT_NEAR(positionFrames(quiet), 0.1 * RATE, 2.0);
    ASSERT_EQ(BASS_ChannelPause(quiet), 1);
    render(0.1);
    EXPECT_NEAR(positionFrames(quiet), 0.1 * RATE, 2.0) << "paused";
    ASSERT_EQ(BASS_ChannelResume(quiet), 1);
    render(0.1);
    EXPECT_NEAR(positionFrames(quiet), 0.2 * RATE, 2.0) << "resumed";
    ASSERT_EQ(BASS_ChannelSetAttributes(quiet, 2 * RATE, -1, -101), 1);
    render(0.1);
    EXPECT_NEAR(positionFrames(quiet), 0.4 * RATE, 2.0) << "at twice the rate";
    ASSERT_EQ(BASS_ChannelSetPosition(quiet, RATE * BYTES_PER_FRAME), 1);
    EXPECT_NEAR(positionFrames(quiet), RATE, 1.0);
    render(0.05);
    EXPECT_NEAR(positionFrames(quiet), 1.1 * RATE, 2.0);
    EXPECT_EQ(BASS_ChannelSetPosition(quiet, 3 * RATE * BYTES_PER_FRAME), 0) << "past its end";

    // Turned up past the loud channel, it takes that one's voice at once.
    ASSERT_EQ(BASS_ChannelSetAttributes(quiet, RATE, 100, -101), 1);
    const StereoBuffer sound = render(0.2);
    EXPECT_NEAR(band(sound, HIGH_HZ) / TONE_RMS, 1.0, 0.05);
    EXPECT_LT(band(sound, LOW_HZ), SILENT);
    EXPECT_NEAR(positionFrames(quiet), 1.3 * RATE, 10.0) << "OpenAL Soft's own offset";
    // The loud channel, virtual now, still keeps time through its loops.
    EXPECT_NEAR(positionFrames(loud), 0.65 * RATE, 2.0);
    ASSERT_EQ(BASS_ChannelStop(loud), 1);
    EXPECT_EQ(positionFrames(loud), -1.0);
}

TEST_F(VirtualVoices, TheListenerDecidesWhichThreeDChannelsSound) {
    open(1);
    const EngineHandle low = load("low.wav", LOW_HZ, 1.0, SAMPLE_3D);
    const EngineHandle high = load("high.wav", HIGH_HZ, 1.0, SAMPLE_3D);
    // Near enough that either would be heard if both sounded.
    const BASS_3DVECTOR far{0.0f, 0.0f, 4.0f};
    const BASS_3DVECTOR near{0.0f, 0.0f, 1.0f};
    ASSERT_NE(BASS_SamplePlay3DEx(low, &far, nullptr, nullptr, 0, -1, 100, true), 0u);
    ASSERT_NE(BASS_SamplePlay3DEx(high, &near, nullptr, nullptr, 0, -1, 100, true), 0u);
    StereoBuffer sound = render(0.2);
    EXPECT_GT(band(sound, HIGH_HZ), 0.3 * TONE_RMS) << "the nearer channel sounds";
    EXPECT_LT(band(sound, LOW_HZ), SILENT);

    ASSERT_EQ(BASS_Set3DPosition(&far, nullptr, nullptr, nullptr), 1);
    BASS_Apply3D();
    render(0.05);
    sound = render(0.2);
    EXPECT_GT(band(sound, LOW_HZ), 0.3 * TONE_RMS) << "the listener went to the far one";
    EXPECT_LT(band(sound, HIGH_HZ), SILENT);
}

// The balance law counts both sides: a centred sound is louder than the same
// sound hard to one side.
TEST_F(VirtualVoices, FlatChannelsCountBothSidesOfTheBalance) {
    open(1);
    const EngineHandle low = load("low.wav", LOW_HZ, 1.0);
    const EngineHandle high = load("high.wav", HIGH_HZ, 1.0);
    ASSERT_NE(BASS_SamplePlayEx(low, 0, -1, 100, 100, true), 0u);
    ASSERT_NE(BASS_SamplePlayEx(high, 0, -1, 100, 0, true), 0u);
    ASSERT_NE(BASS_SamplePlayEx(low, 0, -1, 100, -100, true), 0u);
    const StereoBuffer sound = render(0.2);
    EXPECT_NEAR(band(sound, HIGH_HZ) / TONE_RMS, 1.0, 0.05);
    EXPECT_LT(band(sound, LOW_HZ), SILENT);
}

// A stream, a module or the CD always gets a voice: a sample channel gives
// its own up, and takes one again when the stream is gone.
TEST_F(VirtualVoices, StreamsTakeTheirVoicesFirst) {
    open(2);
    const EngineHandle low = load("low.wav", LOW_HZ, 1.0);
    ToneSpec tone;
    tone.frequencyHz = HIGH_HZ;
    tone.seconds = 2.0;
    ASSERT_TRUE(writeTone(dir / "stream.wav", tone));
    ASSERT_NE(BASS_SamplePlayEx(low, 0, -1, 100, 0, true), 0u);
    ASSERT_NE(BASS_SamplePlayEx(low, 0, -1, 50, 0, true), 0u);
    const double both = band(render(0.2), LOW_HZ);
    EXPECT_NEAR(both / TONE_RMS, 1.5, 0.08);

    const EngineHandle stream = BASS_StreamCreateFile(false, "stream.wav", 0, 0, 0);
    ASSERT_NE(stream, 0u);
    ASSERT_EQ(BASS_StreamPlay(stream, false, 0), 1);
    StereoBuffer sound = render(0.2);
    EXPECT_GT(band(sound, HIGH_HZ), 0.5 * TONE_RMS) << "the stream sounds";
    EXPECT_NEAR(band(sound, LOW_HZ) / TONE_RMS, 1.0, 0.05) << "beside the louder channel";

    ASSERT_EQ(BASS_StreamFree(stream), 1);
    render(0.05);
    sound = render(0.2);
    const double back = band(sound, LOW_HZ) / TONE_RMS;
    EXPECT_GT(back, 1.2) << "the quieter channel has its voice back";
    EXPECT_LT(band(sound, HIGH_HZ), SILENT);
}

TEST_F(VirtualVoices, TakeoversTreatVirtualChannelsAlike) {
    open(1);
    const EngineHandle sample = load("tone.wav", LOW_HZ, 1.0, SAMPLE_OVER_VOL, 2);
    ASSERT_NE(sample, 0u);
    const EngineHandle a = BASS_SamplePlayEx(sample, 0, -1, 80, 0, true);
    const EngineHandle b = BASS_SamplePlayEx(sample, 0, -1, 30, 0, true);
    render(0.05);
    // The quietest of the two, virtual, is taken over; the new channel is
    // quieter than the one that sounds and waits virtually.
    const EngineHandle c = BASS_SamplePlayEx(sample, 0, -1, 60, 0, true);
    ASSERT_NE(c, 0u);
    EXPECT_EQ(positionFrames(b), -1.0);
    EXPECT_NE(positionFrames(a), -1.0);
    StereoBuffer sound = render(0.1);
    EXPECT_NEAR(band(sound, LOW_HZ) / TONE_RMS, 0.8, 0.04);
    // Now the virtual one is the quietest; the newcomer is the loudest.
    const EngineHandle d = BASS_SamplePlayEx(sample, 0, -1, 90, 0, true);
    ASSERT_NE(d, 0u);
    EXPECT_EQ(positionFrames(c), -1.0);
    EXPECT_NEAR(positionFrames(a), 0.15 * RATE, 10.0);
    sound = render(0.1);
    EXPECT_NEAR(band(sound, LOW_HZ) / TONE_RMS, 0.9, 0.04);
    EXPECT_EQ(channelsLive(), 2);
}

// When the output device goes, every channel goes virtual where its clock
// says, without a word to OpenAL Soft about its sources, and none takes a
// voice until the voices are given out again, to the loudest.
TEST_F(VirtualVoices, LostVoicesComeBackToTheLoudest) {
    open(2);
    const EngineHandle low = load("low.wav", LOW_HZ, 1.0);
    const EngineHandle loud = BASS_SamplePlayEx(low, 0, -1, 100, 0, true);
    const EngineHandle middle = BASS_SamplePlayEx(low, 0, -1, 70, 0, true);
    const EngineHandle quiet = BASS_SamplePlayEx(low, 0, -1, 20, 0, true);
    render(0.1);
    {
        engine::Guard guard(engine::stateMutex());
        ASSERT_EQ(engine::sampleVoicesHeld(), 2);
        engine::sampleChannelsLoseVoices();
        EXPECT_EQ(engine::sampleVoicesHeld(), 0);
        for (EngineHandle channel : {loud, middle, quiet})
            EXPECT_TRUE(engine::channelIsVirtual(*engine::findChannel(channel)));
    }
    for (EngineHandle channel : {loud, middle, quiet})
        EXPECT_NEAR(positionFrames(channel), 0.1 * RATE, 2.0);
    const EngineHandle louder = BASS_SamplePlayEx(low, 0, -1, 100, 0, true);
    ASSERT_NE(louder, 0u);
    render(0.01);
    {
        engine::Guard guard(engine::stateMutex());
        EXPECT_EQ(engine::sampleVoicesHeld(), 0) << "no device, no voice";
    }
    ASSERT_EQ(BASS_ChannelStop(louder), 1);
    engine::Guard guard(engine::stateMutex());
    engine::sampleChannelsRealize();
    EXPECT_EQ(engine::sampleVoicesHeld(), 2);
    EXPECT_FALSE(engine::channelIsVirtual(*engine::findChannel(loud)));
    EXPECT_FALSE(engine::channelIsVirtual(*engine::findChannel(middle)));
    EXPECT_TRUE(engine::channelIsVirtual(*engine::findChannel(quiet)));
}

} // namespace
