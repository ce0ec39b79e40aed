// The server sees the signal file however the client makes it, whether it
// waits on inotify (a local directory) or polls (forced here as on a network
// file system), and both waits notice the directory's deletion and a stop.
#include "link/signal_wait.h"
#include "tests/support/e2e_files.h"
#include "tests/support/e2e_fixture.h"
#include "tests/support/wire.h"

#include <chrono>
#include <csignal>
#include <fstream>
#include <thread>

namespace {

namespace code = wire::code;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// One way of starting the server: the extra environment it gets, and whether it should then hold
// one inotify instance (true) or none (false, the forced-poll mode that sets FORCE_POLL_VARIABLE
// to 1).
struct WaitMode {
    const char* name;
    std::vector<std::string> environment;
    bool inotify;
};

// Each test below runs both modes in turn, starting and quitting the server once per mode within
// the same fixture.
const WaitMode WAIT_MODES[] = {
    {"inotify", {}, true},
    {"forced poll", {std::string(FORCE_POLL_VARIABLE) + "=1"}, false},
};

// How many inotify instances the process holds.
int inotifyDescriptors(pid_t pid) {
    // Counts the descriptors under /proc/PID/fd whose link target reads "anon_inode:inotify".
    int count = 0;
    // With an error code the iterator ends instead of throwing, so an unreadable fd directory or a
    // process that has gone gives a count of 0.
    std::error_code error;
    for (const auto& entry :
         fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        // A descriptor closed during the scan fails to read, yields an empty target, and is simply
        // not counted.
        std::error_code unreadable;
        if (fs::read_symlink(entry.path(), unreadable).string() == "anon_inode:inotify")
            ++count;
    }
    return count;
}

// Waits until the server's count of inotify instances is the one wanted.
bool awaitInotifyDescriptors(pid_t pid, int wanted) {
    // The server may set up its wait a little after acknowledging, so the count is retried every 5
    // ms for up to 5 s before giving up with false.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (inotifyDescriptors(pid) != wanted) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

class SignalWait : public RealServer {
  protected:
    // The server is killed before the base teardown, so an assertion that leaves a mode's loop
    // early does not leave the process running.
    void TearDown() override {
        killServer(server);
        RealServer::TearDown();
    }
};

TEST_F(SignalWait, EveryWayOfMakingTheSignalIsSeenInBothWaits) {
    struct Making {
        const char* how;
        void (*make)(const fs::path& in);
    };
    // Three ways of producing the signal, each changing the directory differently: writing it in
    // place, renaming a temporary file onto the name, or hard-linking a temporary and removing it.
    const Making makings[] = {
        {"created", [](const fs::path& in) { std::ofstream(in / "TILVO.QBS").close(); }},
        {"renamed into place",
         [](const fs::path& in) {
             std::ofstream(in / "signal.tmp").close();
             fs::rename(in / "signal.tmp", in / "TILVO.QBS");
         }},
        {"hard-linked",
         [](const fs::path& in) {
             std::ofstream(in / "signal.tmp").close();
             fs::create_hard_link(in / "signal.tmp", in / "TILVO.QBS");
             fs::remove(in / "signal.tmp");
         }},
    };
    ASSERT_TRUE(writeStereoWav(dir / "stereo.wav"));
    for (const WaitMode& mode : WAIT_MODES) {
        SCOPED_TRACE(mode.name);
        start(mode.environment);
        ASSERT_TRUE(open().acknowledged);
        ASSERT_TRUE(send(CommandBytes(code::LOAD_TRACK)
                             .put16(2, 1)
                             .putText("stereo.wav")
                             .put16(wire::TRACK_KIND, 1))
                        .acknowledged);
        // EXPECT rather than ASSERT, so a wrong instance count is reported while the signal checks
        // below still run for this mode.
        EXPECT_TRUE(awaitInotifyDescriptors(server.pid, mode.inotify ? 1 : 0))
            << "waiting with " << inotifyDescriptors(server.pid) << " inotify instances";
        for (const Making& making : makings) {
            SCOPED_TRACE(making.how);
            // The old reply is removed first, so the reply read below can only have been written
            // for this round's command.
            fs::remove(dir / "TILVO.VCW");
            writeCommandFile(dir, CommandBytes(code::GET_TRACK_LENGTH).put16(2, 1));
            making.make(dir);
            // The server deletes the signal once it has handled the command; its disappearance
            // within 5 s is the acknowledgement.
            ASSERT_TRUE(waitGone(dir / "TILVO.QBS", 5000ms)) << "not acknowledged";
            const std::vector<std::uint8_t> reply = fileBytes(dir / "TILVO.VCW");
            ASSERT_EQ(reply.size(), 128u);
            // The reply is 128 bytes; bytes 64 to 66 are read as a little-endian 24-bit length and
            // must match the size of the WAV written above.
            EXPECT_EQ(reply[64] | reply[65] << 8 | reply[66] << 16, STEREO_WAV_BYTES);
        }
        EXPECT_EQ(quit(), 1);
    }
}

TEST_F(SignalWait, BothWaitsSayADeletedDirectoryOnceAndStillStop) {
    for (const WaitMode& mode : WAIT_MODES) {
        SCOPED_TRACE(mode.name);
        // The directory is created again for each mode because the previous mode's round removed
        // it.
        fs::create_directories(dir);
        start(mode.environment, ErrorOutput::File);
        ASSERT_TRUE(open().acknowledged);
        // The wait has to be set up in the expected form before the directory is removed, so the
        // deletion is seen by the wait under test.
        ASSERT_TRUE(awaitInotifyDescriptors(server.pid, mode.inotify ? 1 : 0));
        // The number of lines already written, so only lines added after the removal are counted.
        const std::size_t before = errorLines().size();
        fs::remove_all(dir);
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        // Waits up to 10 s for the first new line, polling every 10 ms.
        while (errorLines().size() == before && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(10ms);
        // A further 1.5 s gives a wait that reports on every pass time to add more lines, which
        // the exact count below would then catch.
        std::this_thread::sleep_for(1500ms);
        const std::vector<std::string> lines = errorLines();
        ASSERT_EQ(lines.size(), before + 1) << "said not once";
        EXPECT_NE(lines.back().find("deleted"), std::string::npos) << lines.back();
        // Even with its directory gone, the server must end on SIGTERM within 20 s and report
        // SIGTERM as the cause.
        ASSERT_TRUE(signalServer(server, SIGTERM));
        const auto end = waitForEnd(server, 20000);
        ASSERT_TRUE(end.has_value());
        EXPECT_EQ(end->signal, SIGTERM);
    }
}

} // namespace
