// A real DOS program as the client: our own PLAYBLK.COM (dos_client/) in
// Debian's DOSBox 0.74, headless, plays a session of prepared blocks through
// the folder DOSBox mounts, against the real server recording through OpenAL
// Soft's wave backend: every command acknowledged, the queries' answers, the
// sounds where the trace says their commands were taken, and quit's exit code.
#include "testkit/dosbox_session.h"
#include "testkit/sound_files.h"
#include "tests/support/e2e_files.h"
#include "tests/support/e2e_fixture.h"
#include "tests/support/trace_lines.h"
#include "tests/support/wire.h"

#include <cmath>
#include <cstdio>

namespace {

namespace code = wire::code;

namespace fs = std::filesystem;

constexpr double ONSET_TOLERANCE_S = 0.05;
constexpr float LOUD = 0.1f;

// Frames from the capture's start to the first sample above LOUD in the
// channel (0 left, 1 right); -1 when there is none.
long firstLoud(const StereoBuffer& capture, int channel) {
    for (std::size_t i = 0; i < capture.frames(); ++i)
        if (std::abs(capture.samples[2 * i + static_cast<std::size_t>(channel)]) > LOUD)
            return static_cast<long>(i);
    return -1;
}

// Pan 0 is the left, 200 the right.
CommandBytes playTone(std::uint16_t pan) {
    return CommandBytes(code::PLAY_SAMPLE)
        .put16(2, 1)
        .put32(4, 0xFFFFFF)
        .put16(8, 100)
        .put16(10, pan)
        .put16(12, 0);
}

class DosboxClient : public RealServer {};

TEST_F(DosboxClient, ASessionFromDosboxIsCarriedOutAndSoundsAtItsTracedTimes) {
    ToneSpec tone;
    tone.frequencyHz = 660.0;
    tone.seconds = 0.3;
    ASSERT_TRUE(writeTone(dir / "TONE.WAV", tone));
    ASSERT_TRUE(writeStereoWav(dir / "MUSIC.WAV"));
    const fs::path capture = root / "capture.wav";
    const fs::path trace = root / "dos.trace";
    std::vector<std::string> environment = waveCapture(capture);
    environment.push_back("SOUNDSERVER_TRACE=" + trace.string());
    start(environment, ErrorOutput::File);

    DosSession session;
    session.command(CommandBytes(code::OPENING).put32(2, 44100));
    session.command(CommandBytes(code::LOAD_SAMPLE).put16(2, 1).putText("TONE.WAV"));
    session.command(
        CommandBytes(code::LOAD_TRACK).put16(2, 2).putText("MUSIC.WAV").put16(wire::TRACK_KIND, 1));
    session.pause(300);
    session.command(playTone(0));
    session.pause(700);
    session.command(playTone(200));
    session.pause(500);
    session.command(CommandBytes(code::GET_TRACK_LENGTH).put16(2, 2));
    session.command(CommandBytes(code::SET_MASTER_VOLUME).put16(2, 50));
    session.command(CommandBytes(code::GET_TRACK_POSITION).put16(2, 2)); // loaded, never played
    session.command(CommandBytes(code::QUIT));
    const DosboxOutcome outcome = runDosSession(dir, session, root / "dosbox");
    ASSERT_TRUE(outcome.ran) << outcome.problem;
    EXPECT_EQ(outcome.result, "OK " + std::to_string(session.commands))
        << "every command acknowledged";
    EXPECT_EQ(outcome.answers, (std::vector<std::uint32_t>{STEREO_WAV_BYTES, 0}));
    EXPECT_EQ(waitForExit(server, 10'000), std::optional<int>(1)) << "the exit code after quit";
    EXPECT_EQ(errorLines(), std::vector<std::string>{});
    EXPECT_FALSE(exists("TILVO.QBS"));

    const std::vector<TraceLine> traced = readTrace(trace);
    const char* codes[] = {"0 ", "3 ", "7 ", "4 ", "4 ", "21 ", "17 ", "23 ", "1 "};
    ASSERT_EQ(traced.size(), std::size(codes)) << "the trace holds every command once";
    for (std::size_t i = 0; i < traced.size(); ++i)
        EXPECT_TRUE(traced[i].command.starts_with(codes[i])) << traced[i].command;
    EXPECT_TRUE(traced[1].result.starts_with("sample 0x")) << traced[1].result;
    const double began = traceOutputBegan(traced);
    ASSERT_GE(began, 0.0) << traced[0].result;

    // Each tone starts where its command was taken, counted from the
    // moment the output (and so the capture) began.
    const StereoBuffer recorded = readCapture(capture);
    ASSERT_GT(recorded.frames(), 0u);
    const struct {
        const char* side;
        int channel;
        double taken;
    } tones[] = {{"left", 0, traced[3].seconds}, {"right", 1, traced[4].seconds}};
    for (const auto& expected : tones) {
        SCOPED_TRACE(expected.side);
        const long onset = firstLoud(recorded, expected.channel);
        ASSERT_GE(onset, 0) << "never sounded";
        const double heard = static_cast<double>(onset) / recorded.rate;
        EXPECT_NEAR(heard, expected.taken - began, ONSET_TOLERANCE_S);
        std::printf("%s tone heard %+.1f ms from its command's time\n", expected.side,
                    1000.0 * (heard - (expected.taken - began)));
    }
}

} // namespace
