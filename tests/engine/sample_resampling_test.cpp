// Samples at the low rates of legacy games keep their whole band when the
// mixer raises them to the output's rate: every source gets OpenAL Soft's
// best resampler, and samples at half the output's rate or less are kept at
// twice their rate, so that the top of the sound lies in the resampler's flat
// band. Positions stay the sound's own.
#include "tests/engine/sample_test_fixture.h"

#include <sndfile.h>

#include <vector>

namespace {

constexpr int LEGACY_RATE = 11025;
const std::vector<double> TONES_HZ{1000.0, 3000.0, 5000.0};

std::vector<float> stretch(const std::vector<float>& signal, int rate, double from,
                           double seconds) {
    const auto first = static_cast<std::size_t>(from * rate);
    const auto count = static_cast<std::size_t>(seconds * rate);
    return {signal.begin() + static_cast<long>(first),
            signal.begin() + static_cast<long>(first + count)};
}

class SampleResampling : public SampleEngine {
  protected:
    // The legacy sample's tones, as the file holds them.
    std::vector<float> file;

    EngineHandle loadLegacy() {
        file = writeToneMix(dir / "legacy.wav", TONES_HZ, 0.25, 1.5, LEGACY_RATE,
                            SF_FORMAT_WAV | SF_FORMAT_PCM_U8);
        if (file.empty())
            return 0;
        return BASS_SampleLoad(false, "legacy.wav", 0, 0, 1, SAMPLE_8BITS);
    }

    // Each tone of the sample within 0.5 dB of its level in the file, on
    // both sides of the output.
    void expectTheTonesAsInTheFile(const StereoBuffer& out) {
        const std::vector<float> inFile = stretch(file, LEGACY_RATE, 0.1, 1.0);
        for (int side = 0; side < 2; ++side) {
            const std::vector<float> heard = stretch(out.channel(side), out.rate, 0.1, 1.0);
            for (const double hz : TONES_HZ) {
                const double lost = toDecibels(toneAmplitude(heard, out.rate, hz) /
                                               toneAmplitude(inFile, LEGACY_RATE, hz));
                std::printf("side %d, %.0f Hz: %+.2f dB against the file\n", side, hz, lost);
                EXPECT_NEAR(lost, 0.0, 0.5) << "side " << side << ", " << hz << " Hz";
            }
        }
    }
};

// An 8-bit 11,025 Hz sample with tones at 1, 3 and 5 kHz, played at its own
// rate into 44.1 kHz output: each tone within 0.5 dB of its level in the
// file, on both sides of a centred channel. (Linear interpolation, OpenAL
// Soft's default, takes 0.2, 2.0 and 6.0 dB off them.)
TEST_F(SampleResampling, AnElevenKilohertzSampleKeepsItsTreble) {
    const EngineHandle sample = loadLegacy();
    ASSERT_NE(sample, 0u);
    BASS_SAMPLE info{};
    ASSERT_EQ(BASS_SampleGetInfo(sample, &info), 1);
    EXPECT_EQ(info.freq, static_cast<std::uint32_t>(LEGACY_RATE));
    EXPECT_EQ(info.length, file.size()) << "the length is the sound's, in its own bytes";

    const EngineHandle channel = BASS_SamplePlayEx(sample, 0, ENGINE_LEAVE, 100, 0, false);
    ASSERT_NE(channel, 0u);
    const StereoBuffer out = render(1.2);
    expectTheTonesAsInTheFile(out);
    // Positions are the sound's: 1.2 s in, 1.2 s of frames of one byte.
    EXPECT_NEAR(BASS_ChannelGetPosition(channel), 1.2 * LEGACY_RATE, 0.01 * LEGACY_RATE);
    ASSERT_EQ(BASS_ChannelSetPosition(channel, LEGACY_RATE / 2), 1);
    EXPECT_NEAR(BASS_ChannelGetPosition(channel), LEGACY_RATE / 2, 0.01 * LEGACY_RATE);
    render(0.5);
    EXPECT_NEAR(BASS_ChannelGetPosition(channel), LEGACY_RATE, 0.01 * LEGACY_RATE);
}

// On a device opened after a loss the sample, decoded again, is kept at
// twice its rate again, and the new context's sources get the same
// resampler: the tones come out as before. (Without the doubling the sinc
// takes 16 dB off 5 kHz; linear interpolation of the doubled sound 1.1 dB.)
TEST_F(SampleResampling, ADeviceThatReturnsKeepsTheTreble) {
    const EngineHandle sample = loadLegacy();
    ASSERT_NE(sample, 0u);
    engineFakeOutputLoss();
    render(0.1);
    ASSERT_TRUE(engineFakeOutputReturn());
    BASS_SAMPLE info{};
    ASSERT_EQ(BASS_SampleGetInfo(sample, &info), 1);
    EXPECT_EQ(info.length, file.size()) << "the length is still the sound's";
    const EngineHandle channel = BASS_SamplePlayEx(sample, 0, ENGINE_LEAVE, 100, 0, false);
    ASSERT_NE(channel, 0u);
    expectTheTonesAsInTheFile(render(1.2));
    EXPECT_NEAR(BASS_ChannelGetPosition(channel), 1.2 * LEGACY_RATE, 0.01 * LEGACY_RATE);
}

} // namespace
