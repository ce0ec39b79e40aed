// soundctl's side of the exchange: the test stands in for the server, takes
// the block that soundctl sends, and answers with a reply of its choosing.
#include "tests/e2e/soundctl_process.h"

#include "client/command_builder.h"
#include "client/exchange_client.h"
#include "testkit/scratch_dir.h"
#include "testkit/sound_files.h"
#include "tests/support/wire.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdio>

namespace {

namespace code = wire::code;

using namespace soundctl_test;

// The 16-bit all-ones value the expected blocks use where an option is left out or given as
// "default".
constexpr std::uint32_t NO_VALUE16 = 0xFFFF;
// The 24-bit all-ones value that expected blocks put in a frequency field left out or given as
// "default".
constexpr std::uint32_t NO_VALUE24 = 0xFFFFFF;
// What the frequency word "native" is expected to become; one below NO_VALUE24.
constexpr std::uint32_t NATIVE_FREQ24 = 0xFFFFFE;
constexpr std::uint32_t MINUS_ONE = 0xBF800000; // the float -1
// The first 32-bit word of a vector written as absent; absent() follows it with two zero words.
constexpr std::uint32_t ABSENT_X = 0x4B7FFFFF;

// Copies the block's bytes into a plain vector so they can be compared with a command file taken
// from disk.
std::vector<std::uint8_t> bytesOf(const CommandBytes& block) {
    return {block.bytes.begin(), block.bytes.end()};
}

// Writes a 12-byte absent vector at pos: ABSENT_X, then two zero words. For example,
// absent(threeD, 14) fills bytes 14 to 25. It returns the block so that calls can be chained.
CommandBytes& absent(CommandBytes& block, std::size_t pos) {
    return block.put32(pos, ABSENT_X).put32(pos + 4, 0).put32(pos + 8, 0);
}

// Returns an empty string when both are equal, so EXPECT_EQ(..., "") fails with the first
// mismatch, such as "byte 8 is 0x50, expected 0x51". A difference in size is reported before any
// byte.
std::string firstDifference(const std::vector<std::uint8_t>& got,
                            const std::vector<std::uint8_t>& want) {
    if (got.size() != want.size())
        return "size " + std::to_string(got.size()) + " instead of " + std::to_string(want.size());
    for (std::size_t i = 0; i < got.size(); ++i)
        if (got[i] != want[i]) {
            char text[64];
            std::snprintf(text, sizeof text, "byte %zu is 0x%02X, expected 0x%02X", i, got[i],
                          want[i]);
            return text;
        }
    return {};
}

// How the test plays the server for soundctl.
struct ServeHow {
    // The first command is acknowledged this late, as by a slow opening.
    std::chrono::milliseconds firstDelay{0};
    // /dev/null gives soundctl an immediate end of input, so no run waits on a terminal.
    fs::path input = "/dev/null"; // soundctl's standard input
};

class SoundctlClientSide : public ScratchExchangeTest {
  protected:
    SoundctlClientSide() : ScratchExchangeTest("soundctl-client", true) {}

    // Plays the server for each command soundctl sends until it ends: keeps
    // each command file and when its signal was seen (takenAt), writes the
    // reply (if any) and deletes the signal.
    Finished serve(const std::vector<std::string>& args,
                   std::vector<std::vector<std::uint8_t>>& taken,
                   const std::vector<ReplyBytes>& replies = {}, const ServeHow& how = {}) {
        // Serving ends when soundctl exits or after 20 s, polling every 200 µs between commands.
        Running running = startSoundctl(args, root, how.input);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            // The command file is read as soon as the signal exists, which takes for granted that
            // soundctl has written the command before the signal.
            if (fs::exists(dir / "TILVO.QBS")) {
                takenAt.push_back(std::chrono::steady_clock::now());
                std::ifstream command(dir / "TILVO.QBW", std::ios::binary);
                taken.emplace_back(std::istreambuf_iterator<char>(command),
                                   std::istreambuf_iterator<char>());
                // The n-th command gets replies[n-1]. Commands beyond the list get no reply file
                // written, so an empty list answers nothing.
                if (taken.size() <= replies.size()) {
                    std::ofstream reply(dir / "TILVO.VCW", std::ios::binary);
                    const ReplyBytes& bytes = replies[taken.size() - 1];
                    reply.write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
                }
                // The delay comes only for the first command, after its reply is written and
                // before the signal is removed, so soundctl sees that command acknowledged late.
                if (taken.size() == 1)
                    std::this_thread::sleep_for(how.firstDelay);
                // Removing the signal is the acknowledgement. The loop then continues straight
                // away, so a next command is looked for before the exit is.
                fs::remove(dir / "TILVO.QBS");
                continue;
            }
            // The exit is checked only while no signal is pending, so a last command written just
            // before exiting is still taken. The code reported here is the one kept.
            if (const auto code = exitedAlready(running)) {
                Finished finished = finishSoundctl(running);
                finished.exitCode = *code;
                return finished;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        // After 20 s soundctl is killed and the test fails, but its output is still collected and
        // returned.
        kill(running.pid, SIGKILL);
        ADD_FAILURE() << "soundctl did not end";
        return finishSoundctl(running);
    }

    // The time each signal was seen, one per command in the order of taken. It is appended to by
    // every serve call in a test and never cleared here.
    std::vector<std::chrono::steady_clock::time_point> takenAt;

    // Puts --dir with the fixture's directory before the words, so every run talks through the
    // directory this test serves.
    std::vector<std::string> withDir(std::vector<std::string> args) const {
        args.insert(args.begin(), {"--dir", dir.string()});
        return args;
    }
};

// A reply holding answer little-endian at bytes 64 to 67 and zeros elsewhere. For example,
// 0x00050003 gives bytes 03 00 05 00.
ReplyBytes replyWith(std::uint32_t answer) {
    ReplyBytes reply{};
    for (int i = 0; i < 4; ++i)
        reply[64 + i] = static_cast<std::uint8_t>(answer >> (8 * i));
    return reply;
}

TEST_F(SoundctlClientSide, NamedFieldsLandAtTheirOffsetsWithTheirSentinels) {
    struct Row {
        std::vector<std::string> words;
        CommandBytes block;
    };
    const std::string dosName = "SOUNDS\\BOOM.WAV";
    std::vector<Row> rows;
    // With no options, opening is expected to carry frequency 44100 and flags 0.
    rows.push_back({{"opening"}, CommandBytes(code::OPENING).put32(2, 44100).put32(6, 0)});
    // The flag word "3d" is expected as 4 in the 32-bit flags field at offset 6.
    rows.push_back({{"opening", "--frequency", "22050", "--flags", "3d"},
                    CommandBytes(code::OPENING).put32(2, 22050).put32(6, 4)});
    // The frequency is left out, so it gets NO_VALUE24; the loop field at offset 12 is not written
    // at all.
    rows.push_back({{"play-sample", "--slot", "3", "--volume", "80", "--pan", "100"},
                    CommandBytes(code::PLAY_SAMPLE)
                        .put16(2, 3)
                        .put32(4, NO_VALUE24)
                        .put16(8, 80)
                        .put16(10, 100)});
    // Slot 1024 is accepted. The words "native" and "default" become their sentinels, and "loop"
    // becomes 1.
    rows.push_back({{"play-sample", "--slot", "1024", "--frequency", "native", "--volume",
                     "default", "--pan", "default", "--loop", "loop"},
                    CommandBytes(code::PLAY_SAMPLE)
                        .put16(2, 1024)
                        .put32(4, NATIVE_FREQ24)
                        .put16(8, NO_VALUE16)
                        .put16(10, NO_VALUE16)
                        .put16(12, 1)});
    // A loop count given as the number 0xFFFE passes through as a value.
    rows.push_back({{"play-sample", "--slot", "2", "--frequency", "default", "--loop", "0xFFFE"},
                    CommandBytes(code::PLAY_SAMPLE)
                        .put16(2, 2)
                        .put32(4, NO_VALUE24)
                        .put16(8, NO_VALUE16)
                        .put16(10, NO_VALUE16)
                        .put16(12, 0xFFFE)});
    // With only a slot given, every other field carries NO_VALUE16. This includes offset 4, which
    // is written as a 32-bit field holding NO_VALUE16 rather than NO_VALUE24.
    rows.push_back({{"set-sample-defaults", "--slot", "2"},
                    CommandBytes(code::SET_SAMPLE_DEFAULTS)
                        .put16(2, 2)
                        .put32(4, NO_VALUE16)
                        .put16(8, NO_VALUE16)
                        .put16(10, NO_VALUE16)
                        .put16(12, NO_VALUE16)
                        .put16(14, NO_VALUE16)});
    // The word "reduce" is expected as 0 at offset 12, and "loop+3d" as 0xC at offset 14.
    rows.push_back({{"set-sample-defaults", "--slot", "2", "--frequency", "native",
                     "--flag-reduction", "reduce", "--flags", "loop+3d"},
                    CommandBytes(code::SET_SAMPLE_DEFAULTS)
                        .put16(2, 2)
                        .put32(4, NATIVE_FREQ24)
                        .put16(8, NO_VALUE16)
                        .put16(10, NO_VALUE16)
                        .put16(12, 0)
                        .put16(14, 0xC)});
    // The name keeps its backslash byte for byte. "mono+over-pos" is expected as 0x20002 at
    // wire::LOAD_FLAGS.
    rows.push_back({{"load-sample", "--slot", "1", "--file", dosName, "--flags", "mono+over-pos"},
                    CommandBytes(code::LOAD_SAMPLE)
                        .put16(2, 1)
                        .putText(dosName)
                        .put32(wire::LOAD_FLAGS, 0x20002)});
    // The kind "stream" is expected as 1 at wire::TRACK_KIND, and "loop+memory" as 0x1004.
    rows.push_back({{"load-track", "--slot", "5", "--file", "a.ogg", "--kind", "stream", "--flags",
                     "loop+memory"},
                    CommandBytes(code::LOAD_TRACK)
                        .put16(2, 5)
                        .putText("a.ogg")
                        .put32(wire::LOAD_FLAGS, 0x1004)
                        .put16(wire::TRACK_KIND, 1)});
    // The slot word "cd" becomes slot 513. Offset 4 gets NO_VALUE16 because it is not given.
    rows.push_back(
        {{"set-track-attributes", "--slot", "cd", "--volume", "50"},
         CommandBytes(code::SET_TRACK_ATTRIBUTES).put16(2, 513).put16(4, NO_VALUE16).put16(6, 50)});
    // A position of 0xFFFFFF is sent as an ordinary 32-bit value.
    rows.push_back({{"set-track-position", "--slot", "2", "--position", "0xFFFFFF"},
                    CommandBytes(code::SET_TRACK_POSITION).put16(2, 2).put32(4, 0xFFFFFF)});
    // -5 is written in 16-bit two's complement as 0xFFFB; x and facing, not given, get NO_VALUE16.
    rows.push_back({{"set-flat-listener", "--y", "-5"},
                    CommandBytes(code::SET_FLAT_LISTENER)
                        .put16(2, NO_VALUE16)
                        .put16(4, 0xFFFB)
                        .put16(6, NO_VALUE16)});
    // The header holds x, y and facing at 2, 4 and 6, and the entry count 2 at 8. Entries are 16
    // bytes apart from offset 12: slot, 24-bit frequency at +2, volume at +6, x at +8, y at +10.
    rows.push_back({{"play-flat-batch", "--x", "-5", "--facing", "270", "--entry", "--slot", "1",
                     "--x", "3", "--y", "-4", "--entry", "--slot", "2", "--volume", "7"},
                    CommandBytes(code::PLAY_FLAT_BATCH)
                        .put16(2, 0xFFFB)
                        .put16(4, NO_VALUE16)
                        .put16(6, 270)
                        .put16(8, 2)
                        .put16(12, 1)
                        .put32(14, NO_VALUE24)
                        .put16(18, NO_VALUE16)
                        .put16(20, 3)
                        .put16(22, 0xFFFC)
                        .put16(28, 2)
                        .put32(30, NO_VALUE24)
                        .put16(34, 7)});
    // The 3D batch is built by hand: code 20, a position at 2, absent vectors at 14 and 26, top at
    // 38, and count 1 at 50. The one entry starts at 54 with slot, frequency, volume 60, loop 1 at
    // 62, position at 64, then absent vectors at 76 and 88. Every vector is 12 bytes.
    CommandBytes threeD(20);
    threeD.putVector(2, 0, 0, 0);
    absent(threeD, 14);
    absent(threeD, 26);
    threeD.putVector(38, 0, 1, 0).put16(50, 1).put16(54, 9).put32(56, NO_VALUE24).put16(60, 60);
    threeD.put16(62, 1).putVector(64, 1, 0, -2.5f);
    absent(threeD, 76);
    absent(threeD, 88);
    rows.push_back({{"play-3d-batch", "--position", "0,0,0", "--top", "0,1,0", "--entry", "--slot",
                     "9", "--volume", "60", "--loop", "loop", "--position", "1,0,-2.5"},
                    threeD});
    // Code 24 with "--front absent": all four vectors of the block, at 2, 14, 26 and 38, are
    // expected absent, whether given that way or left out.
    CommandBytes listener(24);
    absent(listener, 2);
    absent(listener, 14);
    absent(listener, 26);
    absent(listener, 38);
    rows.push_back({{"set-3d-listener", "--front", "absent"}, listener});
    // The distance factor is sent as the float 1; the two factors not given are MINUS_ONE.
    rows.push_back({{"set-3d-factors", "--distance", "1"},
                    CommandBytes(code::SET_3D_FACTORS)
                        .putFloat(2, 1.0f)
                        .put32(6, MINUS_ONE)
                        .put32(10, MINUS_ONE)});
    // "hangar" is expected as 37. The three floats not given are MINUS_ONE.
    rows.push_back({{"set-eax-environment", "--environment", "hangar"},
                    CommandBytes(code::SET_EAX_ENVIRONMENT)
                        .put16(2, 37)
                        .put32(4, MINUS_ONE)
                        .put32(8, MINUS_ONE)
                        .put32(12, MINUS_ONE)});
    // "keep" becomes NO_VALUE16 for the environment. The "bits:" prefix writes the given 32-bit
    // pattern unchanged instead of converting a number.
    rows.push_back({{"set-eax-environment", "--environment", "keep", "--volume", "0.5", "--decay",
                     "1.5", "--damping", "bits:0x7FC00000"},
                    CommandBytes(code::SET_EAX_ENVIRONMENT)
                        .put16(2, NO_VALUE16)
                        .putFloat(4, 0.5f)
                        .putFloat(8, 1.5f)
                        .put32(12, 0x7FC00000)});
    // The count is at 2, and entries are 14 bytes apart from offset 6: slot, 24-bit frequency,
    // volume, pan. An explicit pan of 0 must replace the default sentinel.
    rows.push_back(
        {{"play-sample-batch", "--entry", "--slot", "1", "--entry", "--slot", "2", "--pan", "0"},
         CommandBytes(code::PLAY_SAMPLE_BATCH)
             .put16(2, 2)
             .put16(6, 1)
             .put32(8, NO_VALUE24)
             .put16(12, NO_VALUE16)
             .put16(14, NO_VALUE16)
             .put16(20, 2)
             .put32(22, NO_VALUE24)
             .put16(26, NO_VALUE16)
             .put16(28, 0)});
    // A count of 0 sends a block whose only content is the code.
    rows.push_back({{"play-sample-batch", "--count", "0"}, CommandBytes(code::PLAY_SAMPLE_BATCH)});
    rows.push_back({{"set-distance-scale", "--scale", "-2"},
                    CommandBytes(code::SET_DISTANCE_SCALE).putFloat(2, -2.0f)});
    rows.push_back({{"play-cd-track", "--track", "2", "--loop", "2"},
                    CommandBytes(code::PLAY_CD_TRACK).put16(2, 2).put16(4, 2)});
    // In raw words, "offset=value" writes 16 bits, ":32" writes 32 bits and ":f" writes a float.
    // "0=4" writes the code that the expected block gets from code::PLAY_SAMPLE, and -1 becomes
    // 0xFFFF.
    rows.push_back({{"raw", "0=4", "2=3", "4:32=0xFFFFFF", "8=80", "10=-1", "16:f=0.5"},
                    CommandBytes(code::PLAY_SAMPLE)
                        .put16(2, 3)
                        .put32(4, 0xFFFFFF)
                        .put16(8, 80)
                        .put16(10, 0xFFFF)
                        .putFloat(16, 0.5f)});
    // Bare words are pairs of hex digits written as consecutive bytes, so "0200" "ff" gives code 2
    // followed by 0xFF at offset 2.
    rows.push_back({{"raw", "0200", "ff"}, CommandBytes(2).put8(2, 0xFF)});

    // Each row is a separate soundctl run that must exit 0 after sending exactly one command file.
    for (const Row& row : rows) {
        std::string line;
        for (const std::string& word : row.words)
            line += word + " ";
        SCOPED_TRACE("soundctl " + line);
        std::vector<std::vector<std::uint8_t>> taken;
        const Finished finished = serve(withDir(row.words), taken);
        EXPECT_EQ(finished.exitCode, 0) << finished.err;
        ASSERT_EQ(taken.size(), 1u);
        EXPECT_EQ(firstDifference(taken[0], bytesOf(row.block)), "");
    }
}

TEST_F(SoundctlClientSide, RawSizeWritesAShortCommandFile) {
    std::vector<std::vector<std::uint8_t>> taken;
    // The file is cut to 6 bytes, so 8=9 lies beyond it: it is neither written nor refused.
    const Finished finished = serve(withDir({"raw", "--size", "6", "0=17", "2=50", "8=9"}), taken);
    EXPECT_EQ(finished.exitCode, 0) << finished.err;
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0], (std::vector<std::uint8_t>{17, 0, 50, 0, 0, 0}));
}

TEST_F(SoundctlClientSide, MistakesAreReportedAndNothingIsSent) {
    // One byte over the 64-byte name limit.
    const std::string longName(65, 'a');
    // 73 entries, one over the limit of 72.
    std::vector<std::string> tooMany{"play-sample-batch"};
    for (int i = 0; i < 73; ++i)
        tooMany.insert(tooMany.end(), {"--entry", "--slot", "1"});
    struct Row {
        std::vector<std::string> words;
        std::string message;
    } rows[] = {
        {{"play-sample"}, "--slot is required"},
        {{"play-sample", "--slot", "3", "--volume", "70000"}, "--volume 70000"},
        {{"play-sample", "--slot", "3", "--volume", "loud"}, "--volume loud"},
        {{"play-sample", "--slot", "3", "--bogus", "1"}, "unknown option --bogus"},
        {{"play-sample", "--slot", "3", "--slot", "4"}, "--slot is given twice"},
        {{"play-sample", "--slot"}, "--slot needs a value"},
        {{"frobnicate"}, "unknown command 'frobnicate'"},
        {tooMany, "at most 72 entries"},
        {{"play-flat-batch", "--entry", "--volume", "3"}, "--slot is required in entry 1"},
        {{"load-sample", "--slot", "1", "--file", longName}, "at most 64 bytes"},
        {{"set-3d-listener", "--front", "1,2"}, "--front 1,2"},
        {{"set-flat-listener", "--x", "40000"}, "--x 40000"},
        {{"raw", "4=70000"}, "does not fit in 16 bits"},
        {{"raw", "1023:16=1"}, "runs past byte 1023"},
        {{"raw", "abc"}, "pairs of digits"},
        {{"opening", "--timeout", "0"}, "--timeout 0"},
    };
    // Every mistake must give exit code 2, a message naming it on standard error, and no command
    // file taken.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.message);
        std::vector<std::vector<std::uint8_t>> taken;
        const Finished finished = serve(withDir(row.words), taken);
        EXPECT_EQ(finished.exitCode, 2);
        EXPECT_NE(finished.err.find(row.message), std::string::npos) << finished.err;
        EXPECT_TRUE(taken.empty());
    }
}

TEST_F(SoundctlClientSide, RepliesAreDecodedAsTheAskingCommandDefinesThem) {
    // Only the low 16 bits count for this command, so the higher 1 is ignored and 7 tracks are
    // printed.
    ReplyBytes trackCount = replyWith(0x00010007); // a 16-bit answer over an older 32-bit one
    struct Row {
        std::vector<std::string> words;
        ReplyBytes reply;
        std::string printed;
    } rows[] = {
        {{"get-track-length", "--slot", "1"},
         replyWith(264600),
         "get-track-length slot 1: 264600 (0x00040998): stream 264600 bytes; music 264600 "
         "orders\n"},
        {{"get-track-position", "--slot", "2"},
         replyWith(0x00050003),
         "get-track-position slot 2: 327683 (0x00050003): stream 327683 bytes; music order 3 "
         "row 5\n"},
        {{"get-track-position", "--slot", "cd"},
         replyWith(12),
         "get-track-position slot 513: 12 seconds\n"},
        {{"get-track-length", "--slot", "4"},
         replyWith(0xFFFFFFFF),
         "get-track-length slot 4: 4294967295 (0xFFFFFFFF): the engine's failure value\n"},
        {{"get-cd-track-count"}, trackCount, "get-cd-track-count: 7 tracks\n"},
        {{"get-cd-track-length", "--track", "1"},
         replyWith(225),
         "get-cd-track-length: 225 seconds\n"},
        {{"raw", "0=21", "2=6"},
         replyWith(100),
         "raw block (code 21, get-track-length) slot 6: 100 (0x00000064): stream 100 bytes; "
         "music 100 orders\n"},
    };
    // The same 32-bit answer is printed differently for each command. 0x00050003 reads as 327683
    // bytes, or as order 3 row 5 from its low and high halves. The cd slot gets seconds only, and
    // 0xFFFFFFFF is named as the failure value.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.printed);
        std::vector<std::vector<std::uint8_t>> taken;
        const Finished finished = serve(withDir(row.words), taken, {row.reply});
        EXPECT_EQ(finished.exitCode, 0) << finished.err;
        EXPECT_EQ(finished.out, row.printed);
    }
}

TEST_F(SoundctlClientSide, ScriptExpectationsCheckTheLastReplyAndNameTheFailingLine) {
    const fs::path script = root / "check.soundctl";
    writeText(script, "# replies chosen by the test\n"
                      "get-track-position --slot 2\n"
                      "expect order 3 row 5\n"
                      "expect bytes 0x50003\n"
                      "expect 327000..328000\n"
                      "get-cd-track-count   # 16 bits\n"
                      "sleep 1\n"
                      "expect tracks 7\n"
                      "expect 8\n"
                      "get-cd-track-count\n");
    std::vector<std::vector<std::uint8_t>> taken;
    const Finished finished =
        serve(withDir({"run", script.string()}), taken, {replyWith(0x00050003), replyWith(7)});
    // A failed expectation gives exit code 1, not the 2 used for mistakes found before anything is
    // sent.
    EXPECT_EQ(finished.exitCode, 1);
    EXPECT_EQ(taken.size(), 2u) << "the run must stop at the failing line";
    EXPECT_NE(
        finished.err.find(script.string() + ":9: expected 8, got 7 tracks from get-cd-track-count"),
        std::string::npos)
        << finished.err;
}

TEST_F(SoundctlClientSide, ScriptExpectationOfTheWrongReadingFails) {
    struct Row {
        std::string script;
        std::string message;
    } rows[] = {
        {"get-track-position --slot cd\nexpect order 1\n",
         ":2: the last reply (get-track-position slot 513) has no reading in order"},
        {"get-track-length --slot 1\nexpect seconds 1\n",
         ":2: the last reply (get-track-length slot 1) has no reading in seconds"},
        {"expect 1\n", ":1: expect: no command has answered yet"},
    };
    // Each expectation asks for a reading the last reply cannot give, or comes before any reply;
    // each script must fail with exit code 1 and a message naming its line.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.message);
        const fs::path script = root / "reading.soundctl";
        writeText(script, row.script);
        std::vector<std::vector<std::uint8_t>> taken;
        const Finished finished = serve(withDir({"run", script.string()}), taken, {replyWith(1)});
        EXPECT_EQ(finished.exitCode, 1);
        EXPECT_NE(finished.err.find(script.string() + row.message), std::string::npos)
            << finished.err;
    }
}

TEST_F(SoundctlClientSide, AScriptWithAMistakeSendsNothing) {
    struct Row {
        std::string script;
        std::string message;
    } rows[] = {
        {"set-master-volume --volume 50\nplay-sample --slot\n", ":2: --slot needs a value"},
        {"set-master-volume --volume 50\n\n\nexpect seconds\n", ":4: expect: a value is missing"},
        {"set-master-volume --volume 50\nsleep soon\n", ":2: sleep takes one time"},
        {"sleep 5m\n", ":1: sleep takes one time"},
        {"sleep -0.3s\n", ":1: sleep takes one time"},
        {"sleep 3601s\n", ":1: sleep takes one time"},
        {"sleep 0x10s\n", ":1: sleep takes one time"},
        {"load-sample --slot 1 --file \"a b.wav\nquit\n", ":1: unterminated \" quote"},
        {"quit\nrun other.soundctl\n", ":2: run cannot be used inside a script"},
        {"expect order 1 col 2\n", ":1: expect: after the order comes 'row VALUE'"},
    };
    // The whole script is checked before anything is sent, so even a valid first line produces no
    // command file. Sleep rejects 5m, a negative time, 3601s and a hex number.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.message);
        const fs::path script = root / "bad.soundctl";
        writeText(script, row.script);
        std::vector<std::vector<std::uint8_t>> taken;
        const Finished finished = serve(withDir({"run", script.string()}), taken);
        EXPECT_EQ(finished.exitCode, 2);
        EXPECT_TRUE(taken.empty());
        EXPECT_NE(finished.err.find(script.string() + row.message), std::string::npos)
            << finished.err;
    }
}

// Single quotes keep both the blank and the backslash in the name.
TEST_F(SoundctlClientSide, QuotedFileNamesKeepTheirBlanks) {
    const fs::path script = root / "quoted.soundctl";
    writeText(script, "load-sample --slot 1 --file 'My Sounds\\a b.wav'\n");
    std::vector<std::vector<std::uint8_t>> taken;
    const Finished finished = serve(withDir({"run", script.string()}), taken);
    EXPECT_EQ(finished.exitCode, 0) << finished.err;
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(
        firstDifference(
            taken[0],
            bytesOf(CommandBytes(code::LOAD_SAMPLE).put16(2, 1).putText("My Sounds\\a b.wav"))),
        "");
}

// Nothing serves the directory here, so the 200 ms timeout gives exit code 1. The signal must be
// gone afterwards so that no later server carries the command out.
TEST_F(SoundctlClientSide, NoServerGivesAClearMessageAndWithdrawsTheCommand) {
    const Finished finished =
        runSoundctl(withDir({"--timeout", "200", "set-master-volume", "--volume", "50"}), root);
    EXPECT_EQ(finished.exitCode, 1);
    EXPECT_NE(finished.err.find("no server answered in '" + dir.string() + "' within 200 ms"),
              std::string::npos)
        << finished.err;
    EXPECT_FALSE(fs::exists(dir / "TILVO.QBS")) << "a later server would carry it out";
}

// A signal already present is refused with exit code 1, and the waiting command file is left as it
// was.
TEST_F(SoundctlClientSide, APendingSignalIsNeverOverwritten) {
    writeText(dir / "TILVO.QBS", "");
    writeText(dir / "TILVO.QBW", "someone else's command");
    const Finished finished =
        runSoundctl(withDir({"--timeout", "200", "set-master-volume", "--volume", "50"}), root);
    EXPECT_EQ(finished.exitCode, 1);
    EXPECT_NE(finished.err.find("a command is still pending"), std::string::npos) << finished.err;
    EXPECT_EQ(readText(dir / "TILVO.QBW"), "someone else's command");
}

// A trace replayed to a server whose opening takes longer than the traced
// one's: the commands after it keep the traced pauses between them, instead
// of catching up on the time the opening took.
TEST_F(SoundctlClientSide, AReplayKeepsThePausesAfterACommandThatWentLate) {
    // Each trace line holds a time, a code, a description and the block in hex after "|". The
    // traced gap between the second and third commands is 0.45 - 0.05 = 0.4 s.
    const fs::path trace = root / "late.trace";
    writeText(trace, "# soundserver trace\n"
                     "0.000000 0 opening frequency=44100 flags=0 -> engine started | 0000\n"
                     "0.050000 2 none | 0200\n"
                     "0.450000 17 set-master-volume volume=50 | 11003200\n");
    std::vector<std::vector<std::uint8_t>> taken;
    ServeHow how;
    // The opening is acknowledged 300 ms late. Had soundctl caught up on that time, the third
    // command would follow the second after only about 0.1 s.
    how.firstDelay = std::chrono::milliseconds(300);
    const Finished finished = serve(withDir({"replay", trace.string()}), taken, {}, how);
    EXPECT_EQ(finished.exitCode, 0) << finished.err;
    ASSERT_EQ(takenAt.size(), 3u);
    EXPECT_EQ(taken[2][0], 17);
    const auto pause = std::chrono::duration<double>(takenAt[2] - takenAt[1]).count();
    // The pause is measured between the second and third signals; 0.39 leaves 10 ms for timing
    // slack.
    EXPECT_GE(pause, 0.39) << "the traced pause of 0.4 s was cut short";
}

// Help and the version on standard output with exit code 0; a command line
// that cannot be carried out on standard error with exit code 2, and nothing
// sent.
TEST_F(SoundctlClientSide, TheCommandLineInformsOrRefuses) {
    struct Row {
        std::vector<std::string> words;
        int exitCode;
        std::string out; // what standard output starts with
        std::string err; // what standard error holds
    } rows[] = {
        {{"-h"}, 0, "usage: soundctl [--dir DIR]", ""},
        {{"--help"}, 0, "usage: soundctl [--dir DIR]", ""},
        {{"-h", "play-sample"}, 0, "usage: soundctl play-sample", ""},
        {{"-V"}, 0, "soundctl ", ""},
        {{"--version"}, 0, "soundctl ", ""},
        {{}, 2, "", "soundctl: no command given"},
        {{"frobnicate"}, 2, "", "soundctl: unknown command 'frobnicate'"},
        {{"run"}, 2, "", "soundctl: run takes one script file"},
        {{"serve", "--chdir"}, 2, "", "soundctl: --chdir goes with -- PROGRAM"},
        {{"run", "-", "extra"}, 2, "", "soundctl: run takes one script file"},
    };
    // Every row must send nothing. Standard output must start with the expected text, and standard
    // error must contain the expected text.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.words.empty() ? "(nothing)" : row.words[0]);
        std::vector<std::vector<std::uint8_t>> taken;
        const Finished finished = serve(withDir(row.words), taken);
        EXPECT_EQ(finished.exitCode, row.exitCode);
        EXPECT_TRUE(finished.out.starts_with(row.out)) << finished.out;
        // An empty expectation means the stream must be empty, and a non-empty one means it must
        // not be.
        EXPECT_EQ(row.out.empty(), finished.out.empty()) << finished.out;
        EXPECT_NE(finished.err.find(row.err), std::string::npos) << finished.err;
        EXPECT_EQ(row.err.empty(), finished.err.empty()) << finished.err;
        EXPECT_TRUE(taken.empty());
    }
}

// "run -" and "replay -" read standard input, checked whole before anything
// is sent, as a file is.
TEST_F(SoundctlClientSide, ScriptsAndTracesComeFromStandardInput) {
    ServeHow how;
    // soundctl's standard input is read from this file, and messages name it "(standard input)".
    how.input = root / "script.soundctl";
    writeText(how.input, "opening\nset-master-volume --volume 30\nget-track-length --slot 2\n"
                         "expect 77\n");
    std::vector<std::vector<std::uint8_t>> taken;
    // The first two commands get no reply file written; the third is answered 77, which satisfies
    // "expect 77".
    Finished finished = serve(withDir({"run", "-"}), taken, {{}, {}, replyWith(77)}, how);
    EXPECT_EQ(finished.exitCode, 0) << finished.err;
    ASSERT_EQ(taken.size(), 3u);
    EXPECT_EQ(
        firstDifference(taken[1], bytesOf(CommandBytes(code::SET_MASTER_VOLUME).put16(2, 30))), "");
    EXPECT_NE(finished.out.find("(standard input):3: get-track-length slot 2: 77"),
              std::string::npos)
        << finished.out;

    writeText(how.input, "opening\nset-master-volume --volume loud\n");
    taken.clear();
    finished = serve(withDir({"run", "-"}), taken, {}, how);
    EXPECT_EQ(finished.exitCode, 2);
    EXPECT_NE(finished.err.find("(standard input):2: "), std::string::npos) << finished.err;
    EXPECT_TRUE(taken.empty());

    // A one-line trace replayed from standard input sends its block as given.
    writeText(how.input, "0.000000 17 set-master-volume volume=40 | 11002800\n");
    taken.clear();
    finished = serve(withDir({"replay", "-"}), taken, {}, how);
    EXPECT_EQ(finished.exitCode, 0) << finished.err;
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(
        firstDifference(taken[0], bytesOf(CommandBytes(code::SET_MASTER_VOLUME).put16(2, 40))), "");
}

TEST_F(SoundctlClientSide, EverySubcommandHasHelp) {
    const Finished list = runSoundctl({"--help"}, root);
    EXPECT_EQ(list.exitCode, 0);
    std::vector<std::string> names;
    std::istringstream lines(list.out);
    std::string line;
    bool inCommands = false;
    // The command names are the first words of the two-space-indented lines after the line
    // starting "Commands"; the header itself is not counted.
    while (std::getline(lines, line)) {
        if (line.starts_with("Commands"))
            inCommands = true;
        else if (inCommands && line.starts_with("  "))
            names.push_back(line.substr(2, line.find(' ', 2) - 2));
    }
    // Codes 0..36 less the gaps; raw, run, replay, serve.
    EXPECT_EQ(names.size(), 34u + 4u) << list.out;
    // Each listed name must have its own help, starting "usage: soundctl NAME", with exit code 0.
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const Finished help = runSoundctl({name, "--help"}, root);
        EXPECT_EQ(help.exitCode, 0);
        EXPECT_TRUE(help.out.starts_with("usage: soundctl " + name)) << help.out;
    }
}

} // namespace
