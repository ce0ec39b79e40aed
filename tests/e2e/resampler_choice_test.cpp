// The server gives its sources OpenAL Soft's best resampler unless the
// user's OpenAL Soft configuration names one: then the user's stands.
#include "testkit/sound_files.h"
#include "tests/support/analysis.h"
#include "tests/support/e2e_fixture.h"
#include "tests/support/sample_blocks.h"
#include "tests/support/wire.h"

#include <sndfile.h>

#include <chrono>
#include <thread>

namespace {

namespace code = wire::code;

constexpr int LEGACY_RATE = 11025;
const std::vector<double> TONES_HZ{1000.0, 3000.0, 5000.0};

class ResamplerChoice : public RealServer {};

TEST_F(ResamplerChoice, OursUnlessTheUsersConfigurationNamesOne) {
    const std::vector<float> file = writeToneMix(dir / "legacy.wav", TONES_HZ, 0.25, 1.2,
                                                 LEGACY_RATE, SF_FORMAT_WAV | SF_FORMAT_PCM_U8);
    ASSERT_FALSE(file.empty());
    const std::vector<float> inFile(file.begin() + LEGACY_RATE / 10,
                                    file.begin() + LEGACY_RATE / 10 + LEGACY_RATE);
    struct Case {
        const char* what;
        const char* general; // the user's [general] lines
        double worstAllowedDb;
        double bestAllowedDb; // at 5 kHz
    };
    // Linear interpolation, named by the user, takes about 1.1 dB off the
    // 5 kHz tone even of a sample kept at twice its rate.
    const Case cases[] = {
        {"nothing named", "hrtf = false\n", -0.5, 0.5},
        {"resampler = linear", "hrtf = false\nresampler = linear\n", -3.0, -0.6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto capture = root / "capture.wav";
        start(waveCapture(capture, c.general));
        ASSERT_TRUE(open(44100, 0).acknowledged);
        ASSERT_TRUE(
            send(CommandBytes(code::LOAD_SAMPLE).put16(2, 1).putText("legacy.wav")).acknowledged);
        ASSERT_TRUE(send(playCommand(1, 0xFFFFFF, 100, 100, 0)).acknowledged);
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        ASSERT_EQ(quit(), 1);
        const StereoBuffer out = readStereoWav(capture);
        const std::vector<float> left = out.channel(0);
        std::size_t onset = 0;
        while (onset < left.size() && std::abs(left[onset]) < 0.01f)
            ++onset;
        const std::size_t first = onset + static_cast<std::size_t>(out.rate) / 10;
        ASSERT_GE(left.size(), first + static_cast<std::size_t>(out.rate)) << "too little captured";
        const std::vector<float> heard(left.begin() + static_cast<long>(first),
                                       left.begin() + static_cast<long>(first) + out.rate);
        for (const double hz : TONES_HZ) {
            const double lost = toDecibels(toneAmplitude(heard, out.rate, hz) /
                                           toneAmplitude(inFile, LEGACY_RATE, hz));
            std::printf("%s, %.0f Hz: %+.2f dB against the file\n", c.what, hz, lost);
            if (hz == TONES_HZ.back()) {
                EXPECT_GE(lost, c.worstAllowedDb) << hz << " Hz";
                EXPECT_LE(lost, c.bestAllowedDb) << hz << " Hz";
            }
        }
    }
}

} // namespace
