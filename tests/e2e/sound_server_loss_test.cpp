// The real server against a real PulseAudio daemon of the test's own, as a
// player's desktop sound server: killed while sound plays, started again,
// its sinks moved and unloaded, started only after the server. What the
// daemon plays is recorded from its null sink's monitor.
//
// The sounds are told apart by side: a looping 1 kHz sample panned hard
// left, and a stream of noise on the right side only, whose recording is
// found in the stream's own sound to tell the position heard.
#include "testkit/pulse_daemon.h"
#include "testkit/sound_files.h"
#include "tests/support/command_blocks.h"
#include "tests/support/e2e_fixture.h"
#include "tests/support/wire.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

namespace code = wire::code;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int RATE = 44100;
constexpr double STREAM_SECONDS = 60.0;
constexpr std::uint32_t BYTES_PER_FRAME = 4; // the stream: 16-bit stereo
constexpr int LEFT = 0;
constexpr int RIGHT = 1;
constexpr int BOTH = 2;
// What the issue allows: sound within 2 s of a sound server, positions at
// real time within 5%, the stream where its clock says within 100 ms.
constexpr auto HEARD_WITHIN = 2s;
constexpr double RATE_TOLERANCE = 0.05;
constexpr double POSITION_TOLERANCE_S = 0.100;

constexpr std::uint32_t NATIVE_FREQUENCY = 0xFFFFFE;

double seconds(PulseClock::duration span) {
    return std::chrono::duration<double>(span).count();
}

// A sound server that accepts its clients and never answers them, on the
// daemon's socket: an open of the output through it blocks (30 s, libpulse's
// own limit) until the connections close.
class SilentServer {
  public:
    explicit SilentServer(const fs::path& socket) {
        listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
        std::error_code ignored;
        fs::remove(socket, ignored);
        listening =
            listener >= 0 &&
            bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
            listen(listener, 16) == 0;
        if (listening)
            acceptor = std::thread([this] {
                for (;;) {
                    const int client = accept(listener, nullptr, nullptr);
                    if (client < 0)
                        return;
                    std::lock_guard<std::mutex> lock(mutex);
                    clients.push_back(client);
                }
            });
    }
    ~SilentServer() {
        shutdown(listener, SHUT_RDWR);
        close(listener);
        if (acceptor.joinable())
            acceptor.join();
        for (const int client : clients)
            close(client);
    }
    bool listening = false;
    int accepted() {
        std::lock_guard<std::mutex> lock(mutex);
        return static_cast<int>(clients.size());
    }

  private:
    int listener = -1;
    std::thread acceptor;
    std::mutex mutex;
    std::vector<int> clients;
};

bool noAlsaCards() {
    std::ifstream cards("/proc/asound/cards");
    std::string first;
    std::getline(cards, first);
    return !cards.is_open() || first.find("no soundcards") != std::string::npos || first.empty();
}

class SoundServerLoss : public RealServer {
  protected:
    fs::path pulseDir;
    std::vector<float> reference;

    void SetUp() override {
        RealServer::SetUp();
        if (!pulseToolsInstalled())
            GTEST_SKIP() << "pulseaudio, pactl or parec is not installed (scripts/install-deps)";
        pulseDir = root / "pulse";
        ASSERT_TRUE(writeLocatableStream(dir / "stream.wav", STREAM_SECONDS, reference));
        ToneSpec tone;
        tone.frequencyHz = 1000.0;
        tone.seconds = 1.0;
        ASSERT_TRUE(writeTone(dir / "loop.wav", tone));
    }

    // The server on the daemon's socket, through pulse or else ALSA, with
    // a home of its own so that no user's configuration applies.
    void startOnPulse() {
        fs::create_directories(root / "home");
        start({"PULSE_SERVER=" + pulseAddress(pulseDir), "ALSOFT_DRIVERS=pulse,alsa",
               "HOME=" + (root / "home").string(), "XDG_CONFIG_HOME=", "ALSOFT_LOGLEVEL=3",
               "ALSOFT_LOGFILE=" + (root / "openal.log").string()},
              ErrorOutput::File);
        ASSERT_TRUE(open(RATE).acknowledged);
        ASSERT_TRUE(
            send(CommandBytes(code::LOAD_SAMPLE).put16(2, 1).putText("loop.wav")).acknowledged);
        ASSERT_TRUE(send(trackLoadBlock(1, "stream.wav", 0, 1)).acknowledged);
    }

    void playBoth() {
        ASSERT_TRUE(send(CommandBytes(code::PLAY_TRACK).put16(2, 1)).acknowledged);
        // Full volume, hard left, looping.
        ASSERT_TRUE(send(CommandBytes(code::PLAY_SAMPLE)
                             .put16(2, 1)
                             .put32(4, NATIVE_FREQUENCY)
                             .put16(8, 100)
                             .put16(10, 0)
                             .put16(12, 1))
                        .acknowledged);
    }

    // The stream's position in frames, with the time it was asked at.
    ClockReading position() {
        const auto before = PulseClock::now();
        const std::uint32_t bytes = ask(code::GET_TRACK_POSITION, 1);
        const auto after = PulseClock::now();
        return {static_cast<double>(bytes / BYTES_PER_FRAME), before + (after - before) / 2};
    }

    // The devices OpenAL Soft set up with the engine's short periods, from
    // its log: "Post-reset: ... 256 update size".
    int devicesWithShortPeriods() const {
        std::ifstream log(root / "openal.log");
        int count = 0;
        for (std::string line; std::getline(log, line);)
            count += line.find("Post-reset:") != std::string::npos &&
                             line.find(" 256 update size") != std::string::npos
                         ? 1
                         : 0;
        return count;
    }

    int linesWith(const std::string& words) const {
        int count = 0;
        for (const std::string& line : errorLines())
            count += line.find(words) != std::string::npos ? 1 : 0;
        return count;
    }

    double heardError(const MonitorRecording& recording, std::size_t at,
                      const ClockReading& clock) {
        const auto error = heardAgainstClock(recording, at, clock, reference);
        EXPECT_TRUE(error.has_value()) << "the stream is not found on the right side";
        return error.value_or(1e9);
    }
};

TEST_F(SoundServerLoss, KilledDaemonKeepsTimeAndANewOneHearsEverythingWhereItsClockSays) {
    PulseDaemon first;
    ASSERT_TRUE(pulseStart(first, pulseDir));
    startOnPulse();
    playBoth();
    MonitorRecording before;
    ASSERT_TRUE(before.start(first));
    const auto heardBefore = awaitSound(before, BOTH, 5000ms);
    ASSERT_TRUE(heardBefore) << "nothing heard from the first daemon";
    // The method's own error, where nothing was lost.
    const ClockReading beforeLoss = position();
    const double errorBefore = heardError(before, *heardBefore + RATE / 2, beforeLoss);
    EXPECT_LT(std::fabs(errorBefore), POSITION_TOLERANCE_S);
    before.stop();

    // (a) The daemon dies: every command is still acknowledged, one line
    // says so, and the stream's position goes on at real time.
    pulseKill(first);
    std::this_thread::sleep_for(300ms);
    const ClockReading lost = position();
    EXPECT_TRUE(send(CommandBytes(code::SET_MASTER_VOLUME).put16(2, 100)).acknowledged);
    std::this_thread::sleep_for(1500ms);
    const ClockReading later = position();
    const double realTime = seconds(later.at - lost.at) * RATE;
    EXPECT_NEAR(later.frame - lost.frame, realTime, RATE_TOLERANCE * realTime);
    const double sinceBefore = seconds(later.at - beforeLoss.at) * RATE;
    EXPECT_NEAR(later.frame - beforeLoss.frame, sinceBefore, RATE_TOLERANCE * sinceBefore);
    EXPECT_EQ(linesWith("went away"), 1);

    // (b) A new daemon: the loop and the stream are heard within 2 s of it,
    // the stream where its clock says.
    PulseDaemon second;
    ASSERT_TRUE(pulseStart(second, pulseDir));
    MonitorRecording after;
    ASSERT_TRUE(after.start(second));
    const auto left = awaitSound(after, LEFT, 5000ms);
    const auto right = awaitSound(after, RIGHT, 5000ms);
    ASSERT_TRUE(left) << "the loop is not heard on the new daemon";
    ASSERT_TRUE(right) << "the stream is not heard on the new daemon";
    // Where the server says the stream is once it is heard again: later, a
    // device starved on a busy machine falls behind real time, as any does.
    const ClockReading back = position();
    EXPECT_NEAR(back.frame - beforeLoss.frame, seconds(back.at - beforeLoss.at) * RATE,
                POSITION_TOLERANCE_S * RATE);
    EXPECT_LE(after.frameTime(*left) - second.answeredAt, HEARD_WITHIN);
    EXPECT_LE(after.frameTime(*right) - second.answeredAt, HEARD_WITHIN);
    const double errorAfter = heardError(after, *right + RATE / 5, beforeLoss);
    EXPECT_LT(std::fabs(errorAfter), POSITION_TOLERANCE_S)
        << "before the loss the same measure gave " << errorBefore << " s";
    EXPECT_EQ(linesWith("playing on"), 1);
    EXPECT_EQ(devicesWithShortPeriods(), 2) << "the new device's period is not the engine's";
    EXPECT_EQ(quit(), 1);
    pulseKill(second);
}

TEST_F(SoundServerLoss, AnOpenThatHangsHoldsUpNoCommandNorTheQuit) {
    PulseDaemon daemon;
    ASSERT_TRUE(pulseStart(daemon, pulseDir));
    startOnPulse();
    playBoth();
    pulseKill(daemon);
    SilentServer silent(pulseDir / "socket");
    ASSERT_TRUE(silent.listening);
    // The server tries again within half a second and is then held in the
    // open: every command is still carried out, and the stream keeps time.
    const auto tried = PulseClock::now() + 5s;
    while (silent.accepted() == 0 && PulseClock::now() < tried)
        std::this_thread::sleep_for(10ms);
    ASSERT_GT(silent.accepted(), 0) << "the server did not try to open the output again";
    const ClockReading first = position();
    for (int k = 0; k < 20; ++k) {
        ASSERT_TRUE(
            send(CommandBytes(code::SET_MASTER_VOLUME).put16(2, 100 - k), 1000).acknowledged);
        std::this_thread::sleep_for(50ms);
    }
    const ClockReading later = position();
    const double realTime = seconds(later.at - first.at) * RATE;
    EXPECT_NEAR(later.frame - first.frame, realTime, RATE_TOLERANCE * realTime);
    EXPECT_EQ(quit(), 1);
}

TEST_F(SoundServerLoss, AStreamMovedToAnotherSinkOutlivesThatSink) {
    PulseDaemon daemon;
    ASSERT_TRUE(pulseStart(daemon, pulseDir));
    ASSERT_TRUE(pactl(daemon, {"load-module", "module-null-sink", "sink_name=second"}));
    startOnPulse();
    ASSERT_TRUE(send(CommandBytes(code::PLAY_TRACK).put16(2, 1)).acknowledged);
    const auto input = pulseSinkInputOf(daemon, "soundserver");
    ASSERT_TRUE(input) << "the server plays on no sink input";
    ASSERT_TRUE(pactl(daemon, {"move-sink-input", *input, "second"})) << "the stream cannot move";
    MonitorRecording moved;
    ASSERT_TRUE(moved.start(daemon, "second.monitor"));
    EXPECT_TRUE(awaitSound(moved, RIGHT, 5000ms)) << "nothing heard on the sink moved to";
    moved.stop();

    const auto modules = pactl(daemon, {"list", "short", "modules"});
    ASSERT_TRUE(modules);
    const std::size_t line = modules->find("sink_name=second");
    ASSERT_NE(line, std::string::npos);
    const std::size_t begin = modules->rfind('\n', line);
    const std::string module =
        modules->substr(begin == std::string::npos ? 0 : begin + 1,
                        modules->find('\t', begin == std::string::npos ? 0 : begin + 1) -
                            (begin == std::string::npos ? 0 : begin + 1));
    MonitorRecording remaining;
    ASSERT_TRUE(remaining.start(daemon));
    const auto unloaded = PulseClock::now();
    ASSERT_TRUE(pactl(daemon, {"unload-module", module}));
    // What the remaining sink played before the unload is not the point.
    std::this_thread::sleep_for(200ms);
    const std::size_t from = remaining.samples().size() / 2;
    const auto heard = awaitSound(remaining, RIGHT, 5000ms, from);
    ASSERT_TRUE(heard) << "the sound ended with its sink";
    EXPECT_LE(remaining.frameTime(*heard) - unloaded, HEARD_WITHIN);
    EXPECT_EQ(linesWith("went away"), 0);
    EXPECT_EQ(quit(), 1);
    pulseKill(daemon);
}

TEST_F(SoundServerLoss, AServerStartedBeforeAnyDaemonIsHeardOnceOneStarts) {
    if (!noAlsaCards())
        GTEST_SKIP() << "ALSA's default device is a sound card here, which the server takes";
    startOnPulse();
    playBoth();
    EXPECT_EQ(linesWith("no audio output device could be opened"), 1);
    std::this_thread::sleep_for(700ms);
    PulseDaemon daemon;
    ASSERT_TRUE(pulseStart(daemon, pulseDir));
    MonitorRecording recording;
    ASSERT_TRUE(recording.start(daemon));
    const auto heard = awaitSound(recording, BOTH, 5000ms);
    ASSERT_TRUE(heard) << "nothing heard from the daemon started later";
    EXPECT_LE(recording.frameTime(*heard) - daemon.answeredAt, HEARD_WITHIN);
    EXPECT_EQ(linesWith("playing on"), 1);
    EXPECT_EQ(quit(), 1);
    pulseKill(daemon);
}

} // namespace
