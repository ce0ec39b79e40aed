// Headphones through the real binary: --headphones or SOUNDSERVER_HEADPHONES=1
// render 3D sound through OpenAL Soft's HRTF, so that a source on the right
// reaches the left ear too; without either, or when the user's OpenAL Soft
// configuration says hrtf = false, it plays as on speakers, and the server
// says why in one line.
#include "testkit/sound_files.h"
#include "tests/e2e/soundctl_process.h"
#include "tests/support/analysis.h"
#include "tests/support/e2e_fixture.h"
#include "tests/support/sample_blocks.h"
#include "tests/support/wire.h"

#include <chrono>
#include <thread>

namespace {

namespace code = wire::code;

using namespace soundctl_test;

class HeadphonesServer : public RealServer {};

TEST_F(HeadphonesServer, OnWhenAskedUnlessOpenAlSoftsConfigurationSaysNo) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::vector<std::string> environment;
        const char* general; // the user's [general] lines
        bool hrtf;
        const char* said; // in the server's standard error, or ""
    };
    const Case cases[] = {
        {"--headphones", {"--headphones"}, {}, "", true, ""},
        {"SOUNDSERVER_HEADPHONES=1", {}, {"SOUNDSERVER_HEADPHONES=1"}, "", true, ""},
        {"neither", {}, {}, "", false, ""},
        {"--headphones, hrtf = false",
         {"--headphones"},
         {},
         "hrtf = false\n",
         false,
         "headphones asked for, but the OpenAL Soft configuration turns HRTF off"},
    };
    ToneSpec noise;
    noise.noise = true;
    noise.seconds = 0.5;
    ASSERT_TRUE(writeTone(dir / "noise.wav", noise));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto capture = root / "capture.wav";
        std::vector<std::string> environment = waveCapture(capture, c.general);
        environment.push_back("HOME=" + (root / "nohome").string());
        environment.insert(environment.end(), c.environment.begin(), c.environment.end());
        std::vector<std::string> args{"--dir", dir.string()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Running running = startBinary(SOUNDSERVER_BINARY, args, root, "server", environment);
        ASSERT_GT(running.pid, 0);
        ASSERT_TRUE(open(44100, 4).acknowledged);
        ASSERT_TRUE(send(loadCommand(1, "noise.wav", 8)).acknowledged);
        ASSERT_TRUE(send(play3D(1, 0xFFFFFF, 100, 0, {2.0f, 0.0f, 0.0f}, {0, 0, 0}, {0, 0, 0}))
                        .acknowledged);
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        ASSERT_TRUE(send(CommandBytes(code::QUIT)).acknowledged);
        EXPECT_EQ(finishSoundctl(running).exitCode, 1);
        const StereoBuffer out = readStereoWav(capture);
        ASSERT_GT(out.frames(), 0u);
        const double farEar = toDecibels(rms(out.channel(0)) / rms(out.channel(1)));
        std::printf("%s: the left ear hears a source on the right at %.1f dB\n", c.what, farEar);
        if (c.hrtf)
            EXPECT_GT(farEar, -30.0);
        else
            EXPECT_LT(farEar, -60.0);
        const std::string said = readText(running.err);
        if (*c.said != '\0')
            EXPECT_NE(said.find(c.said), std::string::npos) << said;
        else
            EXPECT_EQ(said.find("headphones"), std::string::npos) << said;
    }
}

} // namespace
