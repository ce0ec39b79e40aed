// What standard error tells a player, whom the client tells nothing: why a
// load was refused (the name as sent, where it was looked for, the reason),
// once however often the same fault comes; a first command that is not the
// opening; a signal file left from an earlier run; a command file shorter
// than a block when signalled; a folder that others can write to.
#include "testkit/music_module.h"
#include "testkit/sound_files.h"
#include "tests/support/e2e_files.h"
#include "tests/support/e2e_fixture.h"
#include "tests/support/wire.h"

#include <chrono>
#include <fstream>
#include <sys/stat.h>
#include <sys/time.h>
#include <thread>

namespace {

namespace code = wire::code;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class PlayerLines : public RealServer {
  protected:
    // Starts the server on OpenAL Soft's null backend with the test configuration, its standard
    // error written to the file at errorPath.
    void startWith(const std::vector<std::string>& arguments) {
        ServerStart start;
        start.environment = {"ALSOFT_DRIVERS=null", std::string("ALSOFT_CONF=") + TEST_ALSOFT_CONF};
        start.arguments = arguments;
        start.errorOutput = ErrorOutput::File;
        start.errorFile = errorPath;
        auto started = startServer(SOUNDSERVER_BINARY, dir, start);
        ASSERT_TRUE(started.has_value());
        // Stored so the fixture's open, send and quit reach this server.
        server = *started;
    }

    // Joins standard error's lines back into one text, used only in failure messages.
    std::string errorText() const {
        std::string text;
        for (const std::string& line : errorLines())
            text += line + "\n";
        return text;
    }

    // Counts lines holding the part anywhere, so checks can match a piece of a line without its
    // exact wording around it.
    std::size_t linesSaying(const std::string& part) const {
        std::size_t count = 0;
        for (const std::string& line : errorLines())
            count += line.find(part) != std::string::npos ? 1 : 0;
        return count;
    }
};

CommandBytes loadSample(std::uint32_t slot, const std::string& name) {
    return CommandBytes(code::LOAD_SAMPLE).put16(2, slot).putText(name);
}

// kind goes into wire::TRACK_KIND; the rows below pass 1 for the stream row and 2 for the module
// row.
CommandBytes loadTrack(std::uint32_t slot, const std::string& name, std::uint32_t kind,
                       std::uint32_t flags = 0) {
    return CommandBytes(code::LOAD_TRACK)
        .put16(2, slot)
        .putText(name)
        .put32(wire::LOAD_FLAGS, flags)
        .put16(wire::TRACK_KIND, kind);
}

TEST_F(PlayerLines, ARefusedLoadSaysTheNameWhereItLookedAndWhy) {
    // Its decoded size is far over the 64K memory limit the server is started with below, which
    // both budget rows rely on.
    ASSERT_TRUE(writeStereoWav(dir / "big.wav")); // 258 KB decoded
    std::ofstream(dir / "text.wav") << "not a sound at all\n";
    std::ofstream(dir / "text.xm") << "not a module either\n";
    // A FIFO under the lower-case name, so the upper-case FIFO.WAV request finds a file that is
    // not regular.
    ASSERT_EQ(mkfifo((dir / "fifo.wav").c_str(), 0644), 0);
    struct Row {
        const char* what;
        CommandBytes block;
        std::string expected;
    };
    // Each expected text is a piece of one stderr line; the drive-path row checks only the part
    // naming where the name's trailing parts were looked for.
    const Row rows[] = {
        {"missing", loadSample(1, "missing.wav"),
         "load sample slot 1: \"missing.wav\" not found (looked for missing.wav, ./missing.wav (in "
         "any letter case))"},
        {"drive path", loadSample(2, "C:\\GAMES\\NOWHERE\\BOOM.WAV"),
         "./BOOM.WAV (the name's trailing parts)"},
        {"FIFO", loadSample(3, "FIFO.WAV"),
         "\"FIFO.WAV\" names fifo.wav, which is not a regular file"},
        {"not a sound", loadSample(4, "text.wav"),
         "\"text.wav\" is not a sound file the engine reads"},
        {"over the budget", loadSample(5, "big.wav"), "more than the memory budget has left"},
        {"stream", loadTrack(1, "missing.ogg", 1), "load track slot 1: \"missing.ogg\" not found"},
        {"module", loadTrack(2, "text.xm", 2), "\"text.xm\" is not a module libopenmpt reads"},
        {"memory copy", loadTrack(3, "big.wav", 1, 0x1000),
         "\"big.wav\" is larger than the memory budget has left"},
    };
    // 64K leaves the budget smaller than big.wav, for both the sample row and the memory-copy
    // track row.
    startWith({"--memory-limit", "64K"});
    ASSERT_TRUE(open().acknowledged);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Each block is acknowledged even though its load is refused.
        ASSERT_TRUE(send(row.block).acknowledged);
        // The same fault again says nothing more.
        ASSERT_TRUE(send(row.block).acknowledged);
    }
    EXPECT_EQ(quit(), 1);
    // Each expected text must appear on exactly one line, although its fault was sent twice.
    for (const Row& row : rows)
        EXPECT_EQ(linesSaying(row.expected), 1u) << row.what << "\n" << errorText();
}

TEST_F(PlayerLines, AFirstCommandThatIsNotTheOpeningSaysSoBeforeTheServerEnds) {
    // Left by an earlier run, a minute before this server starts.
    writeCommandFile(dir, CommandBytes(code::PLAY_SAMPLE).put16(2, 1));
    // The signal file is created closed, after the command file, and then dated a minute back with
    // utimes.
    std::ofstream(dir / "TILVO.QBS").close();
    const timeval aMinuteAgo{time(nullptr) - 60, 0};
    const timeval times[2] = {aMinuteAgo, aMinuteAgo};
    ASSERT_EQ(utimes((dir / "TILVO.QBS").c_str(), times), 0);
    // No opening is sent: the server is expected to read the stale command, say why, and exit with
    // code 0 on its own.
    start({}, ErrorOutput::File);
    EXPECT_EQ(waitForExit(server, 10000).value_or(-1), 0);
    EXPECT_TRUE(exists("TILVO.QBS")) << "a failed opening is not acknowledged";
    // The age is checked in two pieces around the seconds, so any count beginning with 6 matches,
    // whatever the start-up delay.
    EXPECT_EQ(linesSaying("TILVO.QBS was here 6"), 1u) << errorText();
    EXPECT_EQ(linesSaying("s before the server started, left by an earlier run"), 1u);
    EXPECT_EQ(linesSaying("the first command has code 4, not the opening command (0)"), 1u)
        << errorText();
}

TEST_F(PlayerLines, AShortCommandFileIsSaidOncePerRunAndMarkedInTheTrace) {
    const fs::path trace = root / "short.trace";
    startWith({"--trace", trace.string()});
    ASSERT_TRUE(open().acknowledged);
    ExchangeOptions options;
    options.dir = dir;
    // Zero command-file bytes makes each exchange signal with an empty command file, three times
    // in one run.
    options.commandFileBytes = 0;
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(
            exchange(CommandBytes(code::SET_MASTER_VOLUME).put16(2, 50), options).acknowledged);
    EXPECT_EQ(quit(), 1);
    // Three short files give one line on standard error but, below, a mark on each of the three
    // traced commands.
    EXPECT_EQ(linesSaying("TILVO.QBW held 0 bytes when signalled, not 1024"), 1u) << errorText();
    EXPECT_EQ(linesSaying("a client must close the command file before it creates the signal file"),
              1u);
    std::ifstream in(trace);
    int marked = 0;
    for (std::string line; std::getline(in, line);)
        marked += line.find("-> short command file: 0 of 1024 bytes") != std::string::npos ? 1 : 0;
    EXPECT_EQ(marked, 3);
}

TEST_F(PlayerLines, ATraceToADashIsStandardOutput) {
    const fs::path out = root / "stdout.txt";
    ServerStart start;
    start.environment = {"ALSOFT_DRIVERS=null", std::string("ALSOFT_CONF=") + TEST_ALSOFT_CONF};
    start.arguments = {"--trace", "-"};
    // Standard output goes to this file, where a trace named "-" must appear.
    start.outputFile = out;
    auto started = startServer(SOUNDSERVER_BINARY, dir, start);
    ASSERT_TRUE(started);
    server = *started;
    ASSERT_TRUE(open().acknowledged);
    ASSERT_TRUE(send(CommandBytes(code::SET_MASTER_VOLUME).put16(2, 60)).acknowledged);
    EXPECT_EQ(quit(), 1);
    std::ifstream in(out);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // The trace opens with its header line, then one line per command, including the quit.
    EXPECT_EQ(text.rfind("# soundserver trace of ", 0), 0u) << text;
    EXPECT_NE(text.find(" 17 set-master-volume volume=60 | 11003C"), std::string::npos) << text;
    EXPECT_NE(text.find(" 1 quit | 0100"), std::string::npos) << text;
}

TEST_F(PlayerLines, AFolderOthersCanWriteToIsSaidAtStart) {
    struct Row {
        mode_t mode;
        bool warned;
    } rows[] = {{0755, false}, {0777, true}, {01777, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mode);
        // Each mode is set on the sound folder and a fresh server started, since the warning is
        // given at start.
        ASSERT_EQ(chmod(dir.c_str(), row.mode), 0);
        start({}, ErrorOutput::File);
        ASSERT_TRUE(open().acknowledged);
        EXPECT_EQ(quit(), 1);
        EXPECT_EQ(linesSaying("is writable by every user and has no sticky bit"),
                  row.warned ? 1u : 0u)
            << errorText();
    }
}

} // namespace
