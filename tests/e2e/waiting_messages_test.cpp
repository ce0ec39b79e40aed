// A server that waits without end says why on standard error: one line once
// it has retried for a second, naming the file and the error, and one line
// when it gets going again, however many attempts fail in between.
#include "testkit/sound_files.h"
#include "tests/support/e2e_files.h"
#include "tests/support/e2e_fixture.h"
#include "tests/support/wire.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <thread>

namespace {

namespace code = wire::code;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Slot 1 holds stream.wav, so this query's answer is the stream's byte length, which is checked in
// the reply at bytes 64 to 66.
void writeQuery(const fs::path& dir) {
    writeCommandFile(dir, CommandBytes(code::GET_TRACK_LENGTH).put16(2, 1));
}

void touch(const fs::path& path) {
    std::ofstream(path).close();
}

bool contains(const std::string& line, const std::string& part) {
    return line.find(part) != std::string::npos;
}

class WaitingMessages : public RealServer {
  protected:
    // Lines written since the last call.
    std::vector<std::string> newLines() {
        const std::vector<std::string> all = errorLines();
        // `seen` indexes into the whole error output, so this relies on errorLines() only ever
        // growing between calls.
        std::vector<std::string> added(all.begin() + static_cast<std::ptrdiff_t>(seen), all.end());
        seen = all.size();
        return added;
    }
    // Lines written since the last call, waiting up to the limit for a first.
    std::vector<std::string> awaitNewLines(std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        std::vector<std::string> added = newLines();
        // Polls every 10 ms and stops at the first non-empty batch, so lines arriving later are
        // left for the next call.
        while (added.empty() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(10ms);
            added = newLines();
        }
        return added;
    }
    std::size_t seen = 0;
};

TEST_F(WaitingMessages, EachEpisodeOfRetryingSaysOneLineAndOneOnRecovery) {
    struct Case {
        const char* what;
        const char* file;
        int error;
        // Leaves the query in TILVO.QBW pending, with one file in the way.
        void (*pendBlocked)(const fs::path& dir);
        void (*unblock)(const fs::path& dir);
    };
    // Each case blocks one of the three files in its own way. The reply file becomes a directory,
    // the command file goes missing, or the signal file becomes a directory with something inside
    // it. Each case then undoes only its own block.
    const Case cases[] = {
        {"reply file a directory", "TILVO.VCW", EISDIR,
         [](const fs::path& d) {
             fs::remove(d / "TILVO.VCW");
             fs::create_directory(d / "TILVO.VCW");
             writeQuery(d);
             // The signal file is touched last, so the server sees a complete query before it
             // tries to answer into the blocked reply path.
             touch(d / "TILVO.QBS");
         },
         [](const fs::path& d) { fs::remove(d / "TILVO.VCW"); }},
        {"command file missing", "TILVO.QBW", ENOENT,
         [](const fs::path& d) {
             fs::remove(d / "TILVO.QBW");
             // The signal arrives without a command file, so reading it fails with ENOENT until
             // unblock writes the query back.
             touch(d / "TILVO.QBS");
         },
         [](const fs::path& d) { writeQuery(d); }},
        {"signal file undeletable", "TILVO.QBS", ENOTEMPTY,
         [](const fs::path& d) {
             writeQuery(d);
             placeUndeletableSignal(d);
         },
         [](const fs::path& d) { fs::remove(d / "TILVO.QBS" / "inside"); }},
    };
    ASSERT_TRUE(writeStereoWav(dir / "stream.wav"));
    start({}, ErrorOutput::File);
    ASSERT_TRUE(open().acknowledged);
    // Loads stream.wav into slot 1 for the queries the cases leave pending.
    ASSERT_TRUE(send(CommandBytes(code::LOAD_TRACK)
                         .put16(2, 1)
                         .putText("stream.wav")
                         .put16(wire::TRACK_KIND, 1))
                    .acknowledged);
    // Loading must not write anything to standard error, and this call also sets `seen` past any
    // start-up output.
    ASSERT_EQ(newLines(), std::vector<std::string>{});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the previous case's reply, so the reply read after unblocking can only come from
        // this case.
        fs::remove(dir / "TILVO.VCW");
        c.pendBlocked(dir);
        // 300 ms is under the one second of retrying after which the waiting line is due.
        std::this_thread::sleep_for(300ms);
        EXPECT_EQ(newLines(), std::vector<std::string>{}) << "too soon";
        const std::vector<std::string> waiting = awaitNewLines(10000ms);
        ASSERT_EQ(waiting.size(), 1u);
        EXPECT_TRUE(contains(waiting[0], c.file)) << waiting[0];
        EXPECT_TRUE(contains(waiting[0], std::strerror(c.error))) << waiting[0];
        // A hundred more failed attempts, which must say nothing more.
        std::this_thread::sleep_for(500ms);
        EXPECT_TRUE(exists("TILVO.QBS")) << "acknowledged while blocked";

        c.unblock(dir);
        // The signal file disappearing is the server's acknowledgement that it got through.
        ASSERT_TRUE(waitGone(dir / "TILVO.QBS", 5000ms));
        const std::vector<std::uint8_t> reply = fileBytes(dir / "TILVO.VCW");
        ASSERT_EQ(reply.size(), 128u);
        // Reads a little-endian value from three bytes at offset 64 of the 128-byte reply, enough
        // to hold the stream length.
        EXPECT_EQ(reply[64] | reply[65] << 8 | reply[66] << 16, STEREO_WAV_BYTES);
        // The signal file's recovery is said once it is gone.
        const std::vector<std::string> recovered = awaitNewLines(5000ms);
        ASSERT_EQ(recovered.size(), 1u);
        EXPECT_TRUE(contains(recovered[0], c.file)) << recovered[0];
        EXPECT_TRUE(contains(recovered[0], "recovered")) << recovered[0];
    }
    EXPECT_EQ(quit(), 1);
    // Quitting must not add a line of its own.
    EXPECT_EQ(newLines(), std::vector<std::string>{});
}

TEST_F(WaitingMessages, DeletedDirectoryIsSaidOnce) {
    start({}, ErrorOutput::File);
    ASSERT_TRUE(open().acknowledged);
    // The path is resolved to its canonical form before the directory is removed, because
    // std::filesystem::canonical needs the path to exist.
    const std::string path = fs::canonical(dir).string();
    fs::remove_all(dir);
    const std::vector<std::string> said = awaitNewLines(10000ms);
    ASSERT_EQ(said.size(), 1u) << "nothing said within 10 s";
    EXPECT_TRUE(contains(said[0], path)) << said[0];
    EXPECT_TRUE(contains(said[0], "deleted")) << said[0];
    // 2.5 seconds of further waiting must produce no repeat of the line.
    std::this_thread::sleep_for(2500ms);
    EXPECT_EQ(newLines(), std::vector<std::string>{}) << "said again";
    // A server whose directory is gone has nothing to quit through, so it is ended by SIGTERM, and
    // the test checks that the signal is what ended it.
    ASSERT_TRUE(signalServer(server, SIGTERM));
    const auto end = waitForEnd(server, 20000);
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->signal, SIGTERM);
}

} // namespace
