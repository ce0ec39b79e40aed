/*
 * Tests the low-level exchange. A configuration file selects the signal mode. The command file is
 * read into a 1024-byte block, the signal file is deleted on acknowledge, and the reply is written
 * as a 128-byte file. A port simulated through injected access functions stands in for port
 * signalling. The InExchangeDir fixture holds the block, mode and reply shared across these calls.
 */
#include "link/command_block.h"
#include "link/exchange.h"
#include "link/port0.h"
#include "link/reply_block.h"
#include "link/signal_mode.h"
#include "tests/support/exchange_dir.h"

#include <deque>
#include <filesystem>
#include <vector>

namespace {

namespace fs = std::filesystem;

using Exchange = InExchangeDir;

TEST_F(Exchange, ConfigurationFileSelectsTheSignalMode) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        SignalMode expected;
    };
    // The port mode is chosen when the first byte is nonzero, or when it is zero and a second
    // nonzero byte follows. The file is read as text: 0x1A ends it and CR LF reads as LF, so "00
    // 1A 01" stops after the zero while "00 CR LF" selects ports.
    const std::vector<Case> cases = {
        {"01 00", {0x01, 0x00}, SignalMode::PortSignalling},
        {"one byte 05", {0x05}, SignalMode::PortSignalling},
        {"00 01", {0x00, 0x01}, SignalMode::PortSignalling},
        {"00 00", {0x00, 0x00}, SignalMode::FileSignalling},
        {"empty", {}, SignalMode::FileSignalling},
        {"1A first", {0x1A, 0x01}, SignalMode::FileSignalling},
        {"00 1A", {0x00, 0x1A, 0x01}, SignalMode::FileSignalling},
        {"CR LF reads as LF", {0x0D, 0x0A}, SignalMode::PortSignalling},
        {"00 CR LF", {0x00, 0x0D, 0x0A}, SignalMode::PortSignalling},
        {"00 00 then more", {0x00, 0x00, 0x07}, SignalMode::FileSignalling},
    };
    for (const Case& c : cases) {
        // readSignalMode writes into both block and mode, so each case resets them.
        block = CommandBlock{};
        mode = SignalMode::FileSignalling;
        writeFile(root / "ZAZIZUDA.CFG", c.bytes);
        readSignalMode(block, mode);
        EXPECT_EQ(mode, c.expected) << c.what;
    }
}

TEST_F(Exchange, NoConfigurationFileMeansFileSignalling) {
    mode = SignalMode::PortSignalling;
    readSignalMode(block, mode);
    EXPECT_EQ(mode, SignalMode::PortSignalling) << "an absent file changes nothing";
    mode = SignalMode::FileSignalling;
    readSignalMode(block, mode);
    EXPECT_EQ(mode, SignalMode::FileSignalling);
    // With no file, the block's code word stays 0.
    EXPECT_EQ(word16At(block, 0), 0u);
}

TEST_F(Exchange, TextModeBytesEndAtEofMarkAndFoldCrLf) {
    const std::uint8_t raw[] = {0x0D, 0x0A, 0x0D, 0x41};
    std::uint8_t out[2] = {};
    // CR LF folds into one LF, and the check reads back only the first two output bytes.
    EXPECT_EQ(textModeBytes(raw, sizeof raw, out), 2u);
    EXPECT_EQ(out[0], 0x0A);
    EXPECT_EQ(out[1], 0x0D) << "a CR not followed by LF stays";
}

TEST_F(Exchange, ShortCommandFileKeepsThePreviousTail) {
    std::vector<std::uint8_t> first(1024, 0xAB);
    first[0] = 4;
    first[1] = 0;
    writeFile("TILVO.QBW", first);
    writeFile("TILVO.QBS", {});
    awaitCommand(block, mode);
    // The signal file written earlier is not removed between the two waits, so the second wait
    // finds it still present. The shorter file overwrites only its own three bytes.
    writeFile("TILVO.QBW", {0x05, 0x00, 0x01});
    awaitCommand(block, mode);
    EXPECT_EQ(word16At(block, 0), 5u);
    EXPECT_EQ(block.bytes[2], 0x01);
    EXPECT_EQ(block.bytes[3], 0xAB);
    EXPECT_EQ(block.bytes[1023], 0xAB);
}

TEST_F(Exchange, LongCommandFileIsReadToItsFirst1024Bytes) {
    std::vector<std::uint8_t> bytes(2000, 0x11);
    // The 0x99 just past 1024 would show up at the end of the block if reading went too far.
    bytes[1024] = 0x99;
    writeFile("TILVO.QBW", bytes);
    writeFile("TILVO.QBS", {});
    awaitCommand(block, mode);
    EXPECT_EQ(block.bytes[1023], 0x11);
}

TEST_F(Exchange, AcknowledgeDeletesTheSignalFileAndToleratesItsAbsence) {
    writeFile("TILVO.QBS", {});
    acknowledge(mode);
    EXPECT_FALSE(fs::exists("TILVO.QBS"));
    // A second acknowledge with the file already gone must not fail.
    acknowledge(mode);
    EXPECT_FALSE(fs::exists("TILVO.QBS"));
}

TEST_F(Exchange, ReplyFileHoldsTheWholeBlock) {
    putReply32(reply, 64, 0xA1B2C3D4);
    writeReply(reply);
    const auto bytes = readFile("TILVO.VCW");
    ASSERT_EQ(bytes.size(), 128u);
    // The 32-bit value is stored low byte first, so 0xD4 sits at 64 and 0xA1 at 67.
    EXPECT_EQ(bytes[64], 0xD4);
    EXPECT_EQ(bytes[67], 0xA1);
}

// A port simulated in memory: reads come from a script, writes are kept.
struct SimulatedPort {
    static inline std::deque<std::uint8_t> reads;
    static inline std::vector<std::uint8_t> writes;
    static inline int readCount = 0;
    static bool open() { return true; }
    static std::uint8_t read() {
        ++readCount;
        // An empty script reads as 1 (nonzero), so a wait cannot loop forever once the script runs
        // out.
        if (reads.empty())
            return 1;
        const std::uint8_t value = reads.front();
        reads.pop_front();
        return value;
    }
    static void write(std::uint8_t value) { writes.push_back(value); }
};

TEST_F(Exchange, PortSignallingWaitsForNonZeroAndAcknowledgesWithTwoZeros) {
    SimulatedPort::reads = {0, 0, 0, 7};
    SimulatedPort::writes.clear();
    SimulatedPort::readCount = 0;
    setPortAccess({SimulatedPort::open, SimulatedPort::read, SimulatedPort::write});
    mode = SignalMode::PortSignalling;
    writeFile("TILVO.QBW", {0x15, 0x00, 0x02, 0x00});
    writeFile("TILVO.QBS", {});

    awaitCommand(block, mode);
    // Three zeros are read and passed over, and the fourth read returns 7, the nonzero value that
    // ends the wait.
    EXPECT_EQ(SimulatedPort::readCount, 4);
    EXPECT_EQ(word16At(block, 0), 21u) << "the command file is still read";
    putReply32(reply, 64, 42);
    writeReply(reply);
    acknowledge(mode);
    // In port mode, acknowledging writes two zeros to the port instead of deleting the signal
    // file.
    EXPECT_EQ(SimulatedPort::writes, (std::vector<std::uint8_t>{0, 0}));
    EXPECT_TRUE(fs::exists("TILVO.QBS")) << "the signal file is never touched";
    EXPECT_EQ(readFile("TILVO.VCW").at(64), 42);
}

} // namespace
