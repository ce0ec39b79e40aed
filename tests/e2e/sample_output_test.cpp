#include "testkit/sound_files.h"
#include "tests/support/analysis.h"
#include "tests/support/e2e_files.h"
#include "tests/support/e2e_fixture.h"
#include "tests/support/sample_blocks.h"
#include "tests/support/wire.h"

#include <chrono>
#include <fstream>
#include <thread>

namespace {

namespace code = wire::code;

class SampleOutput : public RealServer {
  protected:
    std::filesystem::path capturePath;

    // Starts the server with OpenAL Soft's wave backend writing what it plays,
    // with a 0.3 s tone at sounds/boom.wav.
    void startCapturing() {
        capturePath = root / "capture.wav";
        const auto confPath = root / "wave.conf";
        std::ofstream(confPath)
            << "[general]\nhrtf = false\nstereo-mode = speakers\n[wave]\nfile = "
            << capturePath.string() << "\n";
        std::filesystem::create_directories(dir / "sounds");
        ToneSpec tone;
        tone.seconds = 0.3;
        ASSERT_TRUE(writeTone(dir / "sounds" / "boom.wav", tone));
        start({"ALSOFT_DRIVERS=wave", "ALSOFT_CONF=" + confPath.string()});
        ASSERT_TRUE(open(44100, 0).acknowledged);
    }

    // Lets the sound play out, quits, and reads what the backend wrote.
    StereoBuffer stopCapturing() {
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        EXPECT_EQ(quit(), 1);
        return readStereoWav(capturePath);
    }
};

TEST_F(SampleOutput, DosNamedSampleAtPanZeroSoundsOnTheLeftOnly) {
    startCapturing();
    ASSERT_TRUE(send(loadCommand(1, "SOUNDS\\BOOM.WAV", 0)).acknowledged);
    ASSERT_TRUE(send(playCommand(1, 0xFFFFFF, 100, 0, 0)).acknowledged);
    const StereoBuffer capture = stopCapturing();
    ASSERT_GT(capture.frames(), 0u) << "the wave backend wrote " << capturePath;
    const double left = peak(capture.channel(0));
    const double right = peak(capture.channel(1));
    EXPECT_NEAR(left, 0.5, 0.05);
    EXPECT_LT(toDecibels(right / left), -40.0);
}

// A source two units to the right of a listener facing 270 plays at volume 25
// and pan 75: the right side at a quarter, the left at a quarter of that.
TEST_F(SampleOutput, FlatPlayIsPlacedByTheServer) {
    startCapturing();
    ASSERT_TRUE(
        send(CommandBytes(code::LOAD_SAMPLE).put16(2, 7).putText("sounds/boom.wav")).acknowledged);
    ASSERT_TRUE(send(CommandBytes(code::SET_FLAT_LISTENER).put16(2, 0).put16(4, 0).put16(6, 270))
                    .acknowledged);
    ASSERT_TRUE(send(flatPlay(7, 0xFFFFFF, 100, 2, 0)).acknowledged);
    const StereoBuffer capture = stopCapturing();
    ASSERT_GT(capture.frames(), 0u);
    const double left = peak(capture.channel(0));
    const double right = peak(capture.channel(1));
    EXPECT_NEAR(right, 0.5 * 0.25, 0.02);
    EXPECT_NEAR(left / right, 0.25, 0.03);
}

// With one voice mixed (SOUNDSERVER_VOICES=1), a quieter looping sample
// played beside a louder one is not heard until the louder one has ended;
// then it takes the voice.
TEST_F(SampleOutput, ChannelsBeyondTheVoicesMixedWaitSilently) {
    capturePath = root / "capture.wav";
    const auto confPath = root / "wave.conf";
    std::ofstream(confPath) << "[general]\nhrtf = false\nstereo-mode = speakers\n[wave]\nfile = "
                            << capturePath.string() << "\n";
    ToneSpec loud;
    loud.seconds = 0.3;
    loud.frequencyHz = 300.0;
    ASSERT_TRUE(writeTone(dir / "loud.wav", loud));
    ToneSpec quiet;
    quiet.frequencyHz = 4000.0;
    ASSERT_TRUE(writeTone(dir / "quiet.wav", quiet));
    start({"ALSOFT_DRIVERS=wave", "ALSOFT_CONF=" + confPath.string(), "SOUNDSERVER_VOICES=1"});
    ASSERT_TRUE(open(44100, 0).acknowledged);
    ASSERT_TRUE(send(CommandBytes(code::LOAD_SAMPLE).put16(2, 1).putText("loud.wav")).acknowledged);
    ASSERT_TRUE(
        send(CommandBytes(code::LOAD_SAMPLE).put16(2, 2).putText("quiet.wav")).acknowledged);
    const auto play = [](std::uint16_t slot, std::uint16_t volume, std::uint16_t loop) {
        return CommandBytes(code::PLAY_SAMPLE)
            .put16(2, slot)
            .put32(4, 0xFFFFFF)
            .put16(8, volume)
            .put16(10, 0)
            .put16(12, loop);
    };
    ASSERT_TRUE(send(play(1, 100, 0)).acknowledged);
    ASSERT_TRUE(send(play(2, 50, 1)).acknowledged);
    const StereoBuffer capture = stopCapturing();
    ASSERT_GT(capture.frames(), 0u);
    const std::vector<float> left = capture.channel(0);
    std::size_t onset = 0;
    while (onset < left.size() && std::abs(left[onset]) < 0.01f)
        ++onset;
    const auto level = [&](double fromSeconds, double toSeconds, double hz) {
        const auto first = onset + static_cast<std::size_t>(fromSeconds * capture.rate);
        const auto count = static_cast<std::size_t>((toSeconds - fromSeconds) * capture.rate);
        return rms(bandPass(capture.channel(0, first, count), capture.rate, hz));
    };
    constexpr double TONE_RMS = 0.5 / 1.4142135623730951;
    ASSERT_LT(onset + static_cast<std::size_t>(0.6 * capture.rate), left.size());
    EXPECT_NEAR(level(0.02, 0.25, 300.0) / TONE_RMS, 1.0, 0.1);
    EXPECT_LT(level(0.02, 0.25, 4000.0), 0.03 * TONE_RMS) << "the quieter one waits";
    EXPECT_NEAR(level(0.4, 0.6, 4000.0) / TONE_RMS, 0.5, 0.05) << "and sounds once a voice frees";
    EXPECT_LT(level(0.4, 0.6, 300.0), 0.03 * TONE_RMS);
}

// A variable the server cannot use is said once, and the server serves.
TEST_F(SampleOutput, AVoiceCountItCannotUseIsSaidAndTheDefaultServes) {
    start({"SOUNDSERVER_VOICES=lots"}, ErrorOutput::File);
    ASSERT_TRUE(open(44100, 0).acknowledged);
    EXPECT_EQ(quit(), 1);
    const std::vector<std::string> lines = errorLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("SOUNDSERVER_VOICES=lots is not a number from 1 to 4094"),
              std::string::npos)
        << lines[0];
}

} // namespace
