// The real server against exchange files that are wrong for a while: it
// carries every command out once, answers every query correctly, and never
// spins a core while it waits.
#include "testkit/sound_files.h"
#include "tests/support/e2e_files.h"
#include "tests/support/e2e_fixture.h"
#include "tests/support/wire.h"

#include <chrono>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace {

namespace code = wire::code;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Reads the process's CPU time from /proc/PID/stat. Parsing starts two characters past the last
// ')', which skips the command name (it may hold spaces or parentheses) and lands on field 3.
// Fields 14 and 15 are user and system time in clock ticks, so their sum over sysconf(_SC_CLK_TCK)
// gives seconds; for example, 30 + 20 ticks at 100 ticks per second is 0.5 s.
double cpuSeconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // rfind rather than find, because the name between the parentheses can itself contain ')'.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    long ticks = 0;
    // Counting starts at 3 because the substring begins at the third field, and it stops after 15,
    // which is the last field needed.
    for (int i = 3; i <= 15 && fields >> field; ++i)
        if (i == 14 || i == 15)
            ticks += std::stol(field);
    return static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

class ExchangeFaults : public RealServer {
  protected:
    // Writes stereo.wav and loads it into track slot 1 (offset 2) with track kind 1, which the
    // launcher's trace records as kind=stream. The tests below query slot 1's length against
    // STEREO_WAV_BYTES.
    void loadStream() {
        ASSERT_TRUE(writeStereoWav(dir / "stream.wav"));
        ASSERT_TRUE(send(CommandBytes(code::LOAD_TRACK)
                             .put16(2, 1)
                             .putText("stream.wav")
                             .put16(wire::TRACK_KIND, 1))
                        .acknowledged);
    }
};

TEST_F(ExchangeFaults, MissingCommandFileIsCarriedOutOnceItAppears) {
    start();
    ASSERT_TRUE(open().acknowledged);
    loadStream();
    // With TILVO.QBW and TILVO.VCW gone, an empty TILVO.QBS is left with no command to go with it.
    fs::remove(dir / "TILVO.QBW");
    fs::remove(dir / "TILVO.VCW");
    std::ofstream(dir / "TILVO.QBS").close();
    // The server must leave the signal in place during this wait, because it has nothing to carry
    // out.
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(exists("TILVO.QBS")) << "nothing to carry out yet";
    writeCommandFile(dir, CommandBytes(code::GET_TRACK_LENGTH).put16(2, 1));
    // Once the command appears, the server carries it out and deletes TILVO.QBS. The reply file is
    // then read directly and must be exactly 128 bytes.
    ASSERT_TRUE(waitGone(dir / "TILVO.QBS", 5000ms));
    std::ifstream reply(dir / "TILVO.VCW", std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(reply)),
                            std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size(), 128u);
    ReplyBytes answer{};
    std::copy(bytes.begin(), bytes.end(), answer.begin());
    EXPECT_EQ(replyAnswer32(answer), STEREO_WAV_BYTES);
    EXPECT_EQ(quit(), 1);
}

TEST_F(ExchangeFaults, BlockedReplyFileHoldsTheAcknowledgementUntilTheAnswerIsWritten) {
    start();
    ASSERT_TRUE(open().acknowledged);
    loadStream();
    fs::remove(dir / "TILVO.VCW");
    // A directory at the reply path means the answer cannot be written for now.
    fs::create_directory(dir / "TILVO.VCW");
    writeCommandFile(dir, CommandBytes(code::GET_TRACK_LENGTH).put16(2, 1));
    std::ofstream(dir / "TILVO.QBS").close();
    std::this_thread::sleep_for(150ms);
    // The signal stays while the answer is blocked; acknowledging now would lose the query's
    // result.
    EXPECT_TRUE(exists("TILVO.QBS")) << "a query is not acknowledged without its answer";
    // Removing the directory lets the server's retry write the answer and only then delete the
    // signal.
    fs::remove(dir / "TILVO.VCW");
    ASSERT_TRUE(waitGone(dir / "TILVO.QBS", 5000ms));
    // The reply read with a code-2 block, traced as "none" in the launcher tests, must still hold
    // the length answered above.
    const ExchangeResult again = send(CommandBytes(2));
    ASSERT_TRUE(again.reply.has_value());
    EXPECT_EQ(replyAnswer32(*again.reply), STEREO_WAV_BYTES);
    EXPECT_EQ(quit(), 1);
}

TEST_F(ExchangeFaults, UndeletableSignalFileIsRetriedWithoutSpinning) {
    start();
    ASSERT_TRUE(open().acknowledged);
    writeCommandFile(dir, CommandBytes(code::SET_MASTER_VOLUME).put16(2, 60));
    // The signal left here cannot be deleted until its "inside" entry is removed below, so the
    // server is kept retrying.
    placeUndeletableSignal(dir);
    std::this_thread::sleep_for(100ms);
    // The 100 ms before the first reading lets the server reach its retry state. The CPU used over
    // the next second then measures the retry loop alone.
    const double before = cpuSeconds(server.pid);
    std::this_thread::sleep_for(1000ms);
    const double blockedCpu = cpuSeconds(server.pid) - before;
    RecordProperty("blocked_cpu_seconds_per_second", std::to_string(blockedCpu));
    // Under half a core per second counts as waiting rather than busy polling.
    EXPECT_LT(blockedCpu, 0.5) << "a server blocked on the signal file spins";
    fs::remove(dir / "TILVO.QBS" / "inside");
    // After "inside" is removed, the next retry deletes the signal.
    ASSERT_TRUE(waitGone(dir / "TILVO.QBS", 5000ms));
    EXPECT_EQ(quit(), 1);
}

TEST_F(ExchangeFaults, UnreadableConfigurationFileMeansFileSignalling) {
    // A directory in place of ZAZIZUDA.CFG makes the configuration unreadable. The server must
    // still answer the exchange through files.
    fs::create_directory(root / "ZAZIZUDA.CFG");
    start();
    ASSERT_TRUE(open().acknowledged);
    EXPECT_EQ(quit(), 1);
}

TEST_F(ExchangeFaults, FilesThatVanishOrChangeAfterALoadLeaveTheServerServing) {
    ASSERT_TRUE(writeStereoWav(dir / "sample.wav"));
    start();
    ASSERT_TRUE(open().acknowledged);
    loadStream();
    // Sample slot 1 and a second stream in slot 2 with load flag 0x1000 join the stream that
    // loadStream put in slot 1.
    ASSERT_TRUE(
        send(CommandBytes(code::LOAD_SAMPLE).put16(2, 1).putText("sample.wav")).acknowledged);
    ASSERT_TRUE(send(CommandBytes(code::LOAD_TRACK)
                         .put16(2, 2)
                         .putText("stream.wav")
                         .put32(wire::LOAD_FLAGS, 0x1000)
                         .put16(wire::TRACK_KIND, 1))
                    .acknowledged);
    // The sample's file is deleted and the stream's file is emptied after both are loaded.
    fs::remove(dir / "sample.wav");
    std::ofstream(dir / "stream.wav", std::ios::trunc).close();
    // All-ones values in the frequency, volume and pan fields; the launcher's trace shows all-ones
    // frequency and pan read as "default".
    EXPECT_TRUE(send(CommandBytes(code::PLAY_SAMPLE)
                         .put16(2, 1)
                         .put32(4, 0xFFFFFF)
                         .put16(8, 0xFFFF)
                         .put16(10, 0xFFFF))
                    .acknowledged);
    for (std::uint16_t slot : {std::uint16_t{1}, std::uint16_t{2}}) {
        EXPECT_TRUE(send(CommandBytes(code::PLAY_TRACK).put16(2, slot)).acknowledged);
        const ExchangeResult position = send(CommandBytes(code::GET_TRACK_POSITION).put16(2, slot));
        EXPECT_TRUE(position.acknowledged);
        const ExchangeResult length = send(CommandBytes(code::GET_TRACK_LENGTH).put16(2, slot));
        ASSERT_TRUE(length.reply.has_value());
        // Each slot still reports the length it had at load time, not that of the now-empty file.
        EXPECT_EQ(replyAnswer32(*length.reply), STEREO_WAV_BYTES) << "slot " << slot;
    }
    EXPECT_EQ(quit(), 1);
}

} // namespace
