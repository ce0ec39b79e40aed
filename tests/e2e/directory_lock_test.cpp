// One server per directory: two servers polling the same exchange files
// would take each other's commands, so a second one leaves at once, says
// which directory is taken and touches nothing there.
#include "testkit/sound_files.h"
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

std::vector<std::string> lines(const fs::path& path) {
    std::ifstream in(path);
    std::vector<std::string> result;
    for (std::string line; std::getline(in, line);)
        result.push_back(line);
    return result;
}

class OneServerPerDirectory : public RealServer {
  protected:
    const std::vector<std::string> nullOutput{"ALSOFT_DRIVERS=null",
                                              std::string("ALSOFT_CONF=") + TEST_ALSOFT_CONF};

    // Starts a second server in the same directory and expects it to end at
    // once with exit code 0 and one line naming the directory.
    void expectTurnedAway(const std::string& why) {
        SCOPED_TRACE(why);
        const fs::path errors = root / "second.txt";
        auto second = startServer(SOUNDSERVER_BINARY, dir, nullOutput, ErrorOutput::File, errors);
        ASSERT_TRUE(second.has_value());
        const auto end = waitForEnd(*second, 10000);
        if (!end) {
            killServer(*second);
            FAIL() << "the second server is still running";
        }
        EXPECT_EQ(end->signal, 0);
        EXPECT_EQ(end->exitCode, 0);
        const std::vector<std::string> said = lines(errors);
        ASSERT_EQ(said.size(), 1u);
        EXPECT_NE(said[0].find(fs::canonical(dir).string()), std::string::npos) << said[0];
        EXPECT_EQ(said[0].rfind("soundserver: ", 0), 0u) << said[0];
    }
};

TEST_F(OneServerPerDirectory, ASecondServerLeavesAPendingCommandAlone) {
    start();
    ASSERT_TRUE(open().acknowledged);
    ASSERT_TRUE(writeStereoWav(dir / "stream.wav"));
    ASSERT_TRUE(send(CommandBytes(code::LOAD_TRACK)
                         .put16(2, 1)
                         .putText("stream.wav")
                         .put16(wire::TRACK_KIND, 1))
                    .acknowledged);
    ASSERT_FALSE(exists("TILVO.VCW"));

    // Held still, the first server leaves the command pending for the second.
    ASSERT_TRUE(signalServer(server, SIGSTOP));
    writeCommandFile(dir, CommandBytes(code::GET_TRACK_LENGTH).put16(2, 1));
    std::ofstream(dir / "TILVO.QBS").close();
    const std::vector<std::uint8_t> commandBefore = fileBytes(dir / "TILVO.QBW");
    expectTurnedAway("a command pending");
    EXPECT_TRUE(exists("TILVO.QBS"));
    EXPECT_EQ(fileBytes(dir / "TILVO.QBW"), commandBefore);
    EXPECT_FALSE(exists("TILVO.VCW"));

    ASSERT_TRUE(signalServer(server, SIGCONT));
    ASSERT_TRUE(waitGone(dir / "TILVO.QBS", 5000ms)) << "the first server answers";
    const std::vector<std::uint8_t> reply = fileBytes(dir / "TILVO.VCW");
    ASSERT_EQ(reply.size(), 128u);
    EXPECT_EQ(reply[64] | reply[65] << 8 | reply[66] << 16, STEREO_WAV_BYTES);
    EXPECT_EQ(quit(), 1);
}

TEST_F(OneServerPerDirectory, TheDirectoryIsFreeOnceItsServerIsKilled) {
    start();
    ASSERT_TRUE(open().acknowledged);
    expectTurnedAway("with nothing pending");
    ASSERT_TRUE(signalServer(server, SIGKILL));
    ASSERT_TRUE(waitForEnd(server, 10000).has_value());

    start();
    ASSERT_TRUE(open().acknowledged) << "the killed server's lock is gone";
    EXPECT_EQ(quit(), 1);
}

} // namespace
