// The output devices listed and chosen, against a PulseAudio daemon of the
// test's own with two sinks: its default "Null Output" and a "Second Sink".
#include "testkit/pulse_daemon.h"
#include "testkit/sound_files.h"
#include "tests/e2e/soundctl_process.h"
#include "tests/support/command_blocks.h"
#include "tests/support/e2e_fixture.h"
#include "tests/support/wire.h"

#include <algorithm>
#include <sstream>
#include <string>

namespace {

namespace code = wire::code;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Passed to awaitSound so that sound must be heard on both sides of the sink's monitor.
constexpr int BOTH_SIDES = 2;
// The description given to the second null sink in SetUp, and the device name the cases choose.
constexpr const char* SECOND = "Second Sink";

class OutputDevices : public RealServer {
  protected:
    PulseDaemon daemon;

    void SetUp() override {
        RealServer::SetUp();
        // Skips the test body when the tools are missing, rather than failing it.
        if (!pulseToolsInstalled())
            GTEST_SKIP() << "pulseaudio, pactl or parec is not installed (scripts/install-deps)";
        ASSERT_TRUE(pulseStart(daemon, root / "pulse"));
        // Adds the second sink beside the daemon's default null sink; its monitor source is
        // second.monitor, which the play cases record.
        ASSERT_TRUE(pactl(daemon, {"load-module", "module-null-sink", "sink_name=second",
                                   "sink_properties='device.description=\"Second Sink\"'"}));
        ToneSpec tone;
        tone.seconds = 30.0;
        tone.channels = 2;
        ASSERT_TRUE(writeTone(dir / "tone.wav", tone));
        // Created here because userEnvironment points HOME at it.
        fs::create_directories(root / "home");
    }

    void TearDown() override {
        // The server is stopped before the daemon it may be playing through is killed.
        RealServer::TearDown();
        pulseKill(daemon);
    }

    // What a user's server sees: the daemon, a home without configuration,
    // OpenAL Soft's backends in its own order.
    std::vector<std::string> userEnvironment() const {
        return {"PULSE_SERVER=" + pulseAddress(root / "pulse"), "ALSOFT_DRIVERS=pulse,alsa,null",
                "HOME=" + (root / "home").string(), "XDG_CONFIG_HOME="};
    }
};

TEST_F(OutputDevices, EveryBackendsDevicesAreListedWithTheDefaultMarked) {
    // With --list-devices the binary is run to its end and its exit code read, rather than being
    // driven through the fixture's open and quit.
    soundctl_test::Running running = soundctl_test::startBinary(
        SOUNDSERVER_BINARY, {"--list-devices"}, root, "list", userEnvironment());
    const soundctl_test::Finished finished = soundctl_test::finishSoundctl(running);
    EXPECT_EQ(finished.exitCode, 0) << finished.err;
    EXPECT_EQ(finished.err, "");
    std::vector<std::string> lines;
    std::istringstream text(finished.out);
    for (std::string line; std::getline(text, line);)
        lines.push_back(line);
    // Matches a line that starts with the marker, a space and the backend, and ends with the
    // device name, as in "* pulse ... Null Output".
    const auto has = [&](const std::string& marker, const std::string& backend,
                         const std::string& name) {
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
            // The size check keeps compare from starting before the line's beginning, where the
            // wrapped position would make it throw std::out_of_range.
            return line.rfind(marker + " " + backend, 0) == 0 && line.size() >= name.size() &&
                   line.compare(line.size() - name.size(), name.size(), name) == 0;
        });
    };
    EXPECT_TRUE(has("*", "pulse", "Null Output")) << finished.out;
    EXPECT_TRUE(has(" ", "pulse", SECOND)) << finished.out;
    EXPECT_TRUE(has(" ", "alsa", "ALSA Default")) << finished.out;
    EXPECT_TRUE(has(" ", "null", "No Output")) << finished.out;
    // Exactly one device, across all backends, carries the default mark.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.rfind("* ", 0) == 0; }),
              1)
        << finished.out;
}

TEST_F(OutputDevices, TheDeviceChosenPlaysAndANameNotThereGivesTheDefault) {
    struct Case {
        const char* what;
        std::vector<std::string> environment;
        std::vector<std::string> args;
        const char* sinkHeard;
        const char* line; // what standard error says, or nullptr for nothing
    };
    // Three cases reach the second sink; the other two must end on null.monitor, the default
    // sink's monitor, and only the unknown name adds a line.
    const Case cases[] = {
        {"--device", {}, {"--device", SECOND}, "second.monitor", nullptr},
        {"SOUNDSERVER_DEVICE",
         {std::string("SOUNDSERVER_DEVICE=") + SECOND},
         {},
         "second.monitor",
         nullptr},
        {"the option over the variable",
         {"SOUNDSERVER_DEVICE=Nowhere"},
         {"--device", SECOND},
         "second.monitor",
         nullptr},
        // ALSA's default device reaches the daemon through ALSA's pulse plugin.
        {"another backend's device", {}, {"--device", "ALSA Default"}, "null.monitor", nullptr},
        {"a name not there",
         {},
         {"--device", "Nowhere"},
         "null.monitor",
         "soundserver: no output device is called Nowhere (soundserver --list-devices lists "
         "them); using the default device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> environment = userEnvironment();
        environment.insert(environment.end(), c.environment.begin(), c.environment.end());
        environment.push_back(std::string("ALSOFT_CONF=") + TEST_ALSOFT_CONF);
        // A separate error file per case, named after it, so one case's lines are not read with
        // the next.
        errorPath = root / (std::string(c.what) + ".err");
        auto started =
            startServer(SOUNDSERVER_BINARY, dir, environment, ErrorOutput::File, errorPath, c.args);
        ASSERT_TRUE(started.has_value());
        // Stored in the fixture so open, send, quit and errorLines address this run's server.
        server = *started;
        ASSERT_TRUE(open().acknowledged);
        ASSERT_TRUE(send(trackLoadBlock(1, "tone.wav", 0, 1)).acknowledged);
        ASSERT_TRUE(send(CommandBytes(code::PLAY_TRACK).put16(2, 1)).acknowledged);
        MonitorRecording recording;
        // Recording starts after the play was acknowledged, from the monitor the case expects, and
        // awaitSound waits up to five seconds for sound on both sides.
        ASSERT_TRUE(recording.start(daemon, c.sinkHeard));
        EXPECT_TRUE(awaitSound(recording, BOTH_SIDES, 5000ms)) << "nothing on " << c.sinkHeard;
        recording.stop();
        EXPECT_EQ(quit(), 1);
        const std::vector<std::string> lines = errorLines();
        // With no line expected, standard error must be empty; the front line is streamed only
        // when the check fails.
        if (c.line == nullptr)
            EXPECT_TRUE(lines.empty()) << lines.front();
        else
            EXPECT_EQ(lines, std::vector<std::string>{c.line});
    }
}

} // namespace
