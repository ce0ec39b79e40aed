// Starting the server the way people start programs: its command line, the
// trace it writes and soundctl replay sends again, soundctl serve running a
// program beside a server, and the sleeps and track units of run scripts.
#include "tests/e2e/soundctl_process.h"

#include "client/exchange_client.h"
#include "client/server_process.h"
#include "testkit/music_module.h"
#include "testkit/scratch_dir.h"
#include "testkit/sound_files.h"
#include "tests/support/e2e_files.h"
#include "tests/support/trace_lines.h"
#include "tests/support/wire.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {

namespace code = wire::code;

using namespace soundctl_test;

// The longest wait for one server to end. Runs through soundctl get twice this, since soundctl
// waits for its own server as well.
constexpr int SERVER_END_MS = 10'000;

// The null OpenAL Soft driver plays without any audio device, and ALSOFT_CONF points at the
// configuration set at build time.
std::vector<std::string> audioEnvironment() {
    return {"ALSOFT_DRIVERS=null", std::string("ALSOFT_CONF=") + TEST_ALSOFT_CONF};
}

// The options that make soundctl start the server under test.
std::vector<std::string> launchOptions(const fs::path& trace) {
    // Each environment entry becomes a separate "--env ENTRY" pair for soundctl to pass on to the
    // server it starts. The trace variable comes last, so every launched server records its
    // session.
    std::vector<std::string> options{"--binary", SOUNDSERVER_BINARY};
    for (const std::string& entry : audioEnvironment()) {
        options.push_back("--env");
        options.push_back(entry);
    }
    options.push_back("--env");
    options.push_back("SOUNDSERVER_TRACE=" + trace.string());
    return options;
}

// Waits for the process at most the time given; one still running then is
// killed and reported with exit code -1.
Finished finishWithin(Running& running, int timeoutMs) {
    // Polls every 5 ms until the process exits or the deadline passes.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::optional<int> code;
    while (!(code = exitedAlready(running)) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // A process still running at the deadline is killed and reaped. Its exit code is then reported
    // as -1, not the signal.
    if (!code && running.pid > 0) {
        kill(running.pid, SIGKILL);
        finishSoundctl(running);
    }
    Finished finished;
    finished.exitCode = code.value_or(-1);
    // Output is read only after the process has ended, so nothing more gets written to it
    // afterwards.
    finished.out = readText(running.out);
    finished.err = readText(running.err);
    return finished;
}

// Hex text of a command block up to its last nonzero byte. It never goes below two bytes, so the
// 16-bit code at offset 0 always appears; an all-zero block gives "0000". This is the form that
// the trace's hex is compared against.
std::string hexOf(const CommandBytes& block) {
    std::size_t end = 2;
    for (std::size_t i = 0; i < block.bytes.size(); ++i)
        if (block.bytes[i] != 0)
            end = std::max(end, i + 1);
    std::string text;
    for (std::size_t i = 0; i < end; ++i) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02X", block.bytes[i]);
        text += pair;
    }
    return text;
}

class Launcher : public ScratchExchangeTest {
  protected:
    Launcher() : ScratchExchangeTest("launcher", true) {}

    // The caller's entries come first and the audio entries after them.
    Running startServerWith(const std::vector<std::string>& args,
                            const std::vector<std::string>& environment = {}) {
        std::vector<std::string> all = environment;
        for (const std::string& entry : audioEnvironment())
            all.push_back(entry);
        return startBinary(SOUNDSERVER_BINARY, args, root, "server", all);
    }

    // Standard error's lines once there are at least `count`, or after 10 s.
    std::vector<std::string> awaitErrorLines(const Running& running, std::size_t count) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        std::vector<std::string> lines;
        // Standard error is read again in full on each pass, so the lines are always the whole
        // text so far. The result can hold more than `count` lines, or fewer if the deadline
        // passes.
        do {
            lines.clear();
            std::istringstream text(readText(running.err));
            for (std::string line; std::getline(text, line);)
                lines.push_back(line);
        } while (lines.size() < count && std::chrono::steady_clock::now() < deadline &&
                 (std::this_thread::sleep_for(std::chrono::milliseconds(10)), true));
        return lines;
    }
};

// No row opens a session, so each server must end on its own. Information goes to standard output
// with exit code 0, and each refusal goes to standard error with exit code 2.
TEST_F(Launcher, TheCommandLineInformsOrRefusesWithoutWaitingForAClient) {
    struct Row {
        std::vector<std::string> args;
        int exitCode;
        bool onStandardOutput;
        std::string expected;
    } rows[] = {
        {{"--help"},
         0,
         true,
         "usage: soundserver [--dir DIR] [--trace FILE] [--trace-max SIZE] [--drive L=DIR] "
         "[--quiet] [--voices N] [--memory-limit SIZE] [--device NAME] [--list-devices] "
         "[--headphones] [--help] [--version]"},
        {{"-h"}, 0, true, "usage: soundserver [--dir DIR] [--trace FILE]"},
        {{"--version"}, 0, true, "soundserver "},
        {{"-V"}, 0, true, "soundserver "},
        {{"-x"}, 2, false, "soundserver: unknown option '-x'"},
        {{"--quiet", "--verbose"}, 2, false, "soundserver: unknown option '--verbose'"},
        {{"--verbose"}, 2, false, "soundserver: unknown option '--verbose'"},
        {{"tone.wav"}, 2, false, "soundserver: unknown option 'tone.wav'"},
        {{"--help=yes"}, 2, false, "--help takes no value"},
        {{"--headphones=1"}, 2, false, "--headphones takes no value"},
        {{"--dir"}, 2, false, "--dir needs a value (DIR)"},
        {{"--dir", (root / "missing").string()}, 2, false, "cannot serve in " + root.string()},
        {{"--trace", (root / "missing" / "t.trace").string()}, 2, false, "cannot open the trace"},
        {{"--drive", "C"}, 2, false, "--drive wants LETTER=FOLDER"},
        {{"--voices", "0"}, 2, false, "--voices wants a number from 1 to 4094"},
        {{"--voices=4095"}, 2, false, "--voices wants a number from 1 to 4094"},
        {{"--voices", "many"}, 2, false, "--voices wants a number from 1 to 4094"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.args[0] + (row.args.size() > 1 ? " " + row.args[1] : ""));
        Running running = startServerWith(row.args);
        const Finished finished = finishWithin(running, SERVER_END_MS);
        EXPECT_EQ(finished.exitCode, row.exitCode) << finished.err;
        const std::string& text = row.onStandardOutput ? finished.out : finished.err;
        // find already covers starts_with, so in effect each expected text may appear anywhere in
        // the stream.
        EXPECT_TRUE(text.starts_with(row.expected) || text.find(row.expected) != std::string::npos)
            << text;
        // Help and version write nothing to standard error.
        if (row.exitCode == 0) {
            EXPECT_EQ(finished.err, "");
        }
    }
    // Neither the refused --dir nor the refused --trace may create the folder they name.
    EXPECT_FALSE(fs::exists(root / "missing"));
    // Called at once, so the Running value lives only while it is waited for.
    const Finished help = [&] {
        Running running = startServerWith({"--help"});
        return finishWithin(running, SERVER_END_MS);
    }();
    // The help text must name each option and both environment variables, not just the usage line.
    for (const char* word : {"--dir DIR", "--trace FILE", "-V, --version", "-h, --help", "--quiet",
                             "--voices N", "SOUNDSERVER_TRACE", "SOUNDSERVER_VOICES"})
        EXPECT_NE(help.out.find(word), std::string::npos) << word;
}

// A drive mapped to a folder that is not there: one line at start for each,
// from the option or the variable that the option does not override; names
// on that drive are still found the other ways.
TEST_F(Launcher, ADriveMappedToAMissingFolderIsSaidOnceAtStart) {
    ToneSpec tone;
    tone.seconds = 0.2;
    ASSERT_TRUE(writeTone(dir / "tone.wav", tone));
    // Drive E's folder exists, so it must produce no line.
    fs::create_directories(root / "drive-e");
    const fs::path trace = root / "drives.trace";
    // C is mapped by both --drive and its variable; the option wins, so only its folder is
    // reported. D's relative name no-d is not a folder either, so two lines are expected.
    Running server = startServerWith({"--dir", dir.string(), "--trace", trace.string(), "--drive",
                                      "C=" + (root / "no-c").string()},
                                     {"SOUNDSERVER_DRIVE_C=" + (root / "no-c-either").string(),
                                      "SOUNDSERVER_DRIVE_D=no-d",
                                      "SOUNDSERVER_DRIVE_E=" + (root / "drive-e").string()});
    ASSERT_GT(server.pid, 0);
    // Said before any command comes.
    const std::vector<std::string> lines = awaitErrorLines(server, 2);
    ExchangeOptions options;
    options.dir = dir;
    EXPECT_TRUE(exchange(CommandBytes(code::OPENING).put32(2, 44100), options).acknowledged);
    // C: is treated as not mapped, so C:\TONE.WAV is still found as tone.wav in the served
    // directory; the trace below shows a sample handle.
    EXPECT_TRUE(
        exchange(CommandBytes(code::LOAD_SAMPLE).put16(2, 1).putText("C:\\TONE.WAV"), options)
            .acknowledged);
    EXPECT_TRUE(exchange(CommandBytes(code::QUIT), options).acknowledged);
    const Finished ended = finishWithin(server, SERVER_END_MS);
    EXPECT_EQ(ended.exitCode, 1) << ended.err;
    ASSERT_EQ(lines.size(), 2u) << ended.err;
    EXPECT_EQ(lines[0], "soundserver: drive C: is mapped to " + (root / "no-c").string() +
                            " (--drive), which is not a folder; its names are looked for as if "
                            "it were not mapped");
    EXPECT_EQ(lines[1], "soundserver: drive D: is mapped to no-d (SOUNDSERVER_DRIVE_D), which is "
                        "not a folder; its names are looked for as if it were not mapped");
    // Exactly those two lines: none repeated for the lookup.
    EXPECT_EQ(ended.err, lines[0] + "\n" + lines[1] + "\n") << "said more than once";
    const std::vector<TraceLine> traced = readTrace(trace);
    // opening, load-sample and quit.
    ASSERT_EQ(traced.size(), 3u) << readText(trace);
    EXPECT_TRUE(traced[1].result.starts_with("sample 0x")) << traced[1].result;
}

// --quiet: the lines of a server that goes on (a drive, a trace it cannot
// write, no output device) are not written; the line of a server that ends is.
TEST_F(Launcher, QuietKeepsStandardErrorToTheLinesOfAServerThatEnds) {
    // A trace in a folder that does not exist, together with ALSA and an empty ALSA configuration,
    // gives a server that goes on after writing its trace and "playing silently" lines.
    const std::vector<std::string> troubles{
        "SOUNDSERVER_TRACE=" + (root / "no-folder" / "t.trace").string(), "ALSOFT_DRIVERS=alsa",
        "ALSA_CONFIG_PATH=" + (root / "asound-empty.conf").string()};
    writeText(root / "asound-empty.conf", "");
    // First without --quiet, to show the lines are written, then with it, to show they are not.
    for (const bool quiet : {false, true}) {
        SCOPED_TRACE(quiet ? "quiet" : "not quiet");
        std::vector<std::string> args{"--dir", dir.string(), "--drive",
                                      "C=" + (root / "no-c").string()};
        if (quiet)
            args.push_back("--quiet");
        Running server = startServerWith(args, troubles);
        ASSERT_GT(server.pid, 0);
        ExchangeOptions options;
        options.dir = dir;
        EXPECT_TRUE(exchange(CommandBytes(code::OPENING).put32(2, 44100), options).acknowledged);
        EXPECT_TRUE(exchange(CommandBytes(code::QUIT), options).acknowledged);
        const Finished ended = finishWithin(server, SERVER_END_MS);
        EXPECT_EQ(ended.exitCode, 1) << ended.err;
        if (quiet) {
            // The server's exit code is still 1 after quit; quiet only removes the lines.
            EXPECT_EQ(ended.err, "");
            continue;
        }
        for (const char* said : {"drive C: is mapped to", "SOUNDSERVER_TRACE=", "playing silently"})
            EXPECT_NE(ended.err.find(said), std::string::npos) << said << " in " << ended.err;
    }
    // The first server holds dir once its opening is acknowledged.
    Running first = startServerWith({"--dir", dir.string()});
    ExchangeOptions options;
    options.dir = dir;
    ASSERT_TRUE(exchange(CommandBytes(code::OPENING).put32(2, 44100), options).acknowledged);
    // A second --quiet server on the same directory must still write the line that ends it, and
    // exits 0.
    Running second = startServerWith({"--dir", dir.string(), "--quiet"});
    const Finished refused = finishWithin(second, SERVER_END_MS);
    EXPECT_EQ(refused.exitCode, 0);
    // The message names the canonical path, so dir is resolved before comparing.
    EXPECT_EQ(refused.err, "soundserver: " + fs::canonical(dir).string() +
                               " is already served by another soundserver; ending\n");
    EXPECT_TRUE(exchange(CommandBytes(code::QUIT), options).acknowledged);
    EXPECT_EQ(finishWithin(first, SERVER_END_MS).exitCode, 1);
}

// One session through a server started with --dir and --trace from another
// directory, then the same trace replayed to a second server that a client
// starts itself with SOUNDSERVER_TRACE: the second trace holds the same
// blocks, decoded alike, with the same refusals and the same pauses.
TEST_F(Launcher, ATraceRecordsEveryCommandAndReplaysByteForByte) {
    ToneSpec tone;
    tone.seconds = 0.5;
    ASSERT_TRUE(writeTone(dir / "tone.wav", tone));
    ASSERT_TRUE(writeStereoWav(dir / "stereo.wav"));
    const fs::path first = root / "first.trace";
    Running server = startServerWith({"--dir", dir.string(), "--trace", first.string()});
    ASSERT_GT(server.pid, 0);
    ExchangeOptions options;
    options.dir = dir;
    const auto send = [&](const CommandBytes& block) {
        EXPECT_TRUE(exchange(block, options).acknowledged) << "code " << block.bytes[0];
    };
    // Listener at (1.5, 0, -2). Velocity x is 16777215.0f, which the trace shows as
    // velocity=absent.
    const CommandBytes listener = CommandBytes(code::SET_3D_LISTENER)
                                      .putVector(2, 1.5f, 0, -2)
                                      .putVector(14, 16777215.0f, 0, 0);
    // What the server should hold after the 4-byte command file below: code 17 and volume 50 over
    // the start of the listener's block, with the listener's remaining bytes kept.
    CommandBytes shortVolume = listener;
    shortVolume.put16(0, 17).put16(2, 50);
    // Opening flags 4 is traced as flags=3d.
    send(CommandBytes(code::OPENING).put32(2, 44100).put32(6, 4));
    send(CommandBytes(code::LOAD_SAMPLE).put16(2, 1).putText("tone.wav"));
    // missing.wav does not exist, so the load is refused; replay must refuse it too.
    send(CommandBytes(code::LOAD_SAMPLE).put16(2, 2).putText("missing.wav"));
    send(CommandBytes(code::PLAY_SAMPLE)
             .put16(2, 1)
             .put32(4, 0xFFFFFF)
             .put16(8, 80)
             .put16(10, 0xFFFF));
    // The 300 ms pause between play-sample and load-track, checked at traced[4] and traced[3] and
    // again after replay.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    send(CommandBytes(code::LOAD_TRACK)
             .put16(2, 2)
             .putText("stereo.wav")
             .put16(wire::TRACK_KIND, 1));
    const ExchangeResult length =
        exchange(CommandBytes(code::GET_TRACK_LENGTH).put16(2, 2), options);
    ASSERT_TRUE(length.reply);
    EXPECT_EQ(replyAnswer32(*length.reply), STEREO_WAV_BYTES);
    send(listener);
    // A short command file: the block keeps the listener's tail.
    options.commandFileBytes = 4;
    send(CommandBytes(code::SET_MASTER_VOLUME).put16(2, 50));
    // The usual full size again, so later blocks are whole.
    options.commandFileBytes = 1024;
    send(CommandBytes(2));
    send(CommandBytes(code::QUIT));
    const Finished ended = finishWithin(server, SERVER_END_MS);
    EXPECT_EQ(ended.exitCode, 1) << ended.err;
    // The server was told --dir, so nothing of the exchange appears in the directory it was
    // started in.
    EXPECT_FALSE(fs::exists(root / "TILVO.QBS"));

    const std::vector<TraceLine> traced = readTrace(first);
    struct Expected {
        std::string command;
        std::string result; // the start of the result
    } expected[] = {
        {"0 opening frequency=44100 flags=3d", "engine started"},
        {"3 load-sample slot=1 file=\"tone.wav\" flags=0", "sample 0x"},
        {"3 load-sample slot=2 file=\"missing.wav\" flags=0", "sample 0 (refused)"},
        {"4 play-sample slot=1 frequency=default volume=80 pan=default loop=once", "channel 0x"},
        {"7 load-track slot=2 file=\"stereo.wav\" flags=0 kind=stream", "stream 0x"},
        {"21 get-track-length slot=2", "answer 264600"},
        {"24 set-3d-listener position=1.5,0,-2 velocity=absent front=0,0,0 top=0,0,0", ""},
        {"17 set-master-volume volume=50", "short command file: 4 of 1024 bytes"},
        {"2 none", ""},
        {"1 quit", ""},
    };
    // One trace line for each command sent, in order.
    ASSERT_EQ(traced.size(), std::size(expected)) << readText(first);
    for (std::size_t i = 0; i < traced.size(); ++i) {
        SCOPED_TRACE(expected[i].command);
        EXPECT_EQ(traced[i].command, expected[i].command);
        // Results match by prefix, since handles vary. An empty expected result requires an empty
        // traced one and the other way round.
        EXPECT_TRUE(traced[i].result.starts_with(expected[i].result)) << traced[i].result;
        EXPECT_EQ(expected[i].result.empty(), traced[i].result.empty()) << traced[i].result;
    }
    // The stream load's result also states its length in bytes.
    EXPECT_NE(traced[4].result.find("length 264600"), std::string::npos) << traced[4].result;
    // The trace keeps the bytes the server actually used, the listener's tail included.
    EXPECT_EQ(traced[7].hex, hexOf(shortVolume));
    EXPECT_GE(traced[4].seconds - traced[3].seconds, 0.3);

    const fs::path replayDir = root / "replay";
    fs::create_directories(replayDir);
    // The replay directory gets its own copies of the sound files, so the second server loads the
    // same data.
    fs::copy_file(dir / "tone.wav", replayDir / "tone.wav");
    fs::copy_file(dir / "stereo.wav", replayDir / "stereo.wav");
    const fs::path second = root / "second.trace";
    // replay --start starts the second server itself, with the launch options pointing its trace
    // at second.trace.
    std::vector<std::string> args{"--dir", replayDir.string(), "replay", "--start"};
    for (const std::string& option : launchOptions(second))
        args.push_back(option);
    args.push_back(first.string());
    const Finished replayed = runSoundctl(args, root);
    EXPECT_EQ(replayed.exitCode, 0) << replayed.err;
    // Replay prints each query's answer.
    EXPECT_NE(replayed.out.find("get-track-length slot 2: 264600"), std::string::npos)
        << replayed.out;
    const std::vector<TraceLine> again = readTrace(second);
    ASSERT_EQ(again.size(), traced.size()) << readText(second);
    for (std::size_t i = 0; i < again.size(); ++i) {
        SCOPED_TRACE(traced[i].command);
        EXPECT_EQ(again[i].command, traced[i].command);
        EXPECT_EQ(again[i].hex, traced[i].hex);
        // Results are compared only on whether they were refused, since handles and timings differ
        // between runs.
        EXPECT_EQ(again[i].result.find("refused") == std::string::npos,
                  traced[i].result.find("refused") == std::string::npos)
            << again[i].result;
    }
    // The pause before the track load: the same within what a loaded
    // machine's scheduling and the server's poll add.
    EXPECT_NEAR(again[4].seconds - again[3].seconds, traced[4].seconds - traced[3].seconds, 0.15);
}

TEST_F(Launcher, AServerStoppedBySignalHasWrittenItsWholeTrace) {
    const fs::path trace = root / "stopped.trace";
    Running server = startServerWith({"--dir", dir.string(), "--trace", trace.string()});
    ASSERT_GT(server.pid, 0);
    ExchangeOptions options;
    options.dir = dir;
    EXPECT_TRUE(exchange(CommandBytes(code::OPENING).put32(2, 44100), options).acknowledged);
    EXPECT_TRUE(exchange(CommandBytes(code::SET_MASTER_VOLUME).put16(2, 40), options).acknowledged);
    // SIGTERM arrives with no quit. Both lines must already be in the trace, and the exit code is
    // 128 + 15.
    kill(server.pid, SIGTERM);
    const Finished ended = finishWithin(server, SERVER_END_MS);
    EXPECT_EQ(ended.exitCode, 128 + SIGTERM) << ended.err;
    const std::vector<TraceLine> traced = readTrace(trace);
    ASSERT_EQ(traced.size(), 2u) << readText(trace);
    EXPECT_EQ(traced[1].command, "17 set-master-volume volume=40");
}

TEST_F(Launcher, ServeRunsTheProgramThenQuitsTheServerAndGivesTheProgramsExitCode) {
    const fs::path serveDir = root / "game";
    // Each program runs soundctl against the served directory the way a game would.
    const std::string client = soundctlBinary().string() + " --dir " + serveDir.string();
    struct Row {
        std::string what;
        std::vector<std::string> program;
        int exitCode;
        std::vector<std::string> traced; // code and name of each command the server took
    } rows[] = {
        {"a program that plays and fails",
         {"sh", "-c", client + " opening && " + client + " set-master-volume --volume 30; exit 7"},
         7,
         {"0 opening", "17 set-master-volume", "1 quit"}},
        {"a program that quits the server itself",
         {"sh", "-c", client + " opening && " + client + " quit"},
         0,
         {"0 opening", "1 quit"}},
        // Quit comes first: the server ends without acknowledging it, and the
        // signal is taken back.
        {"a program that never talks to the server", {"true"}, 0, {"1 quit"}},
        {"a program ended by a signal", {"sh", "-c", "kill -TERM $$"}, 128 + SIGTERM, {"1 quit"}},
        {"a program that cannot be run", {"no-such-program-for-soundctl"}, 127, {"1 quit"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const fs::path trace = root / "serve.trace";
        // serve starts the server with the launch options, and everything after "--" is the
        // program and its arguments.
        std::vector<std::string> args{"--dir", serveDir.string(), "serve"};
        for (const std::string& option : launchOptions(trace))
            args.push_back(option);
        args.push_back("--");
        for (const std::string& word : row.program)
            args.push_back(word);
        const auto started = std::chrono::steady_clock::now();
        Running running = startSoundctl(args, root);
        // Twice the single-server bound, since soundctl waits for both the program and its server.
        const Finished finished = finishWithin(running, 2 * SERVER_END_MS);
        EXPECT_EQ(finished.exitCode, row.exitCode) << finished.err;
        // No wait for an acknowledgement that cannot come.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
        EXPECT_FALSE(fs::exists(serveDir / "TILVO.QBS"));
        // soundctl has waited for the server: its trace is whole.
        std::vector<std::string> traced;
        // Keeps each command's code and name only. The name ends at the second space, so "17
        // set-master-volume volume=30" becomes "17 set-master-volume"; "1 quit" has no second
        // space, so find gives npos and substr keeps all of it.
        for (const TraceLine& line : readTrace(trace)) {
            const std::size_t nameEnd = line.command.find(' ', line.command.find(' ') + 1);
            traced.push_back(line.command.substr(0, nameEnd));
        }
        EXPECT_EQ(traced, row.traced) << readText(trace);
    }
}

// serve runs the program in soundctl's directory, or with --chdir in the
// served one, where a game that names its files relative to itself expects
// to be; its sounds are found there.
TEST_F(Launcher, ServeRunsTheProgramInTheServedDirectoryWithChdir) {
    const fs::path serveDir = root / "game";
    fs::create_directories(serveDir);
    ToneSpec tone;
    tone.seconds = 0.2;
    ASSERT_TRUE(writeTone(serveDir / "tone.wav", tone));
    // "--dir ." makes the program's soundctl calls depend on the directory it is run in.
    const std::string client = soundctlBinary().string() + " --dir .";
    // It plays only where its sound file is.
    const std::string program = "pwd -P > " + (root / "where.txt").string() +
                                "; [ -e tone.wav ] || exit 0; " + client + " opening && " + client +
                                " load-sample --slot 1 --file tone.wav && " + client + " quit";
    for (const bool inServedDir : {false, true}) {
        SCOPED_TRACE(inServedDir ? "--chdir" : "without --chdir");
        const fs::path trace = root / "chdir.trace";
        std::vector<std::string> args{"--dir", serveDir.string(), "serve"};
        if (inServedDir)
            args.push_back("--chdir");
        for (const std::string& option : launchOptions(trace))
            args.push_back(option);
        for (const std::string& word : {std::string("sh"), std::string("-c"), program})
            args.push_back(word);
        // Inserts "--" in front of the last three words, "sh", "-c" and the program, so they reach
        // the program and not serve.
        args.insert(args.end() - 3, "--");
        Running running = startSoundctl(args, root);
        const Finished finished = finishWithin(running, 2 * SERVER_END_MS);
        EXPECT_EQ(finished.exitCode, 0) << finished.err;
        // Compared with canonical paths, because pwd -P resolves symbolic links.
        EXPECT_EQ(readText(root / "where.txt"),
                  fs::canonical(inServedDir ? serveDir : fs::current_path()).string() + "\n");
        const std::vector<TraceLine> traced = readTrace(trace);
        if (inServedDir) {
            ASSERT_EQ(traced.size(), 3u) << readText(trace);
            EXPECT_TRUE(traced[1].result.starts_with("sample 0x")) << traced[1].result;
        } else {
            // No sound file in soundctl's directory: serve's own quit alone.
            EXPECT_EQ(traced.size(), 1u) << readText(trace);
        }
    }
}

// A directory that a server already serves: each way soundctl starts a server
// leaves it alone. No second server is started, nothing reaches the first, and
// the program is not run.
TEST_F(Launcher, StartersLeaveADirectoryThatAnotherServerServes) {
    // The first server has claimed dir once its opening is acknowledged below.
    Running first = startServerWith({"--dir", dir.string()});
    ASSERT_GT(first.pid, 0);
    ExchangeOptions options;
    options.dir = dir;
    ASSERT_TRUE(exchange(CommandBytes(code::OPENING).put32(2, 44100), options).acknowledged);
    const fs::path script = root / "session.soundctl";
    writeText(script, "opening\nset-master-volume --volume 10\nquit\n");
    const fs::path ran = root / "program-ran";
    struct Row {
        std::string what;
        std::vector<std::string> words; // after the launch options
        int exitCode;
    } rows[] = {
        {"serve a program", {"--", "touch", ran.string()}, 125},
        {"serve detached", {"--detach"}, 1},
        {"serve", {}, 1},
        {"run a script", {script.string()}, 1},
    };
    const fs::path trace = root / "second.trace";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The "run" row uses run --start; the other rows use serve with their own words.
        const bool run = row.what.starts_with("run");
        std::vector<std::string> args{"--dir", dir.string(), run ? "run" : "serve"};
        if (run)
            args.push_back("--start");
        for (const std::string& option : launchOptions(trace))
            args.push_back(option);
        args.insert(args.end(), row.words.begin(), row.words.end());
        Running running = startSoundctl(args, root);
        const Finished finished = finishWithin(running, 2 * SERVER_END_MS);
        EXPECT_EQ(finished.exitCode, row.exitCode) << finished.err;
        EXPECT_NE(finished.err.find(dir.string() + "' is already served by another soundserver"),
                  std::string::npos)
            << finished.err;
        // No second server means no trace file is ever created.
        EXPECT_FALSE(fs::exists(trace)) << "a second server was started";
        EXPECT_FALSE(exitedAlready(first)) << "the first server was ended";
        // The first server must still take commands after each attempt.
        EXPECT_TRUE(
            exchange(CommandBytes(code::SET_MASTER_VOLUME).put16(2, 50), options).acknowledged);
    }
    // touch never ran, so the program was not started.
    EXPECT_FALSE(fs::exists(ran));
    EXPECT_TRUE(exchange(CommandBytes(code::QUIT), options).acknowledged);
    EXPECT_EQ(finishWithin(first, SERVER_END_MS).exitCode, 1);
}

TEST_F(Launcher, RunScriptsSleepInEitherUnitAndAnswerInTheUnitOfTheSlotsKind) {
    ASSERT_TRUE(writeStereoWav(dir / "stereo.wav"));
    ASSERT_TRUE(musictest::writeModule(dir / "song.mod"));
    const fs::path script = root / "kinds.soundctl";
    // Slot 1 starts as a stream, whose length is in bytes. Slot 2 is music, whose length is in
    // orders. Slot 1 is then reloaded as music, and slot 2 is freed; slot 3 is never loaded.
    writeText(script, "opening\n"
                      "load-track --slot 1 --file stereo.wav --kind stream\n"
                      "load-track --slot 2 --file song.mod --kind music\n"
                      "get-track-length --slot 1\n"
                      "get-track-length --slot 2\n"
                      "sleep 300ms\n"
                      "get-track-position --slot 2\n"
                      "sleep 0.3s\n"
                      "load-track --slot 1 --file song.mod --kind music\n"
                      "get-track-length --slot 1\n"
                      "free-track --slot 2\n"
                      "get-track-length --slot 2\n"
                      "get-track-length --slot 3\n"
                      "quit\n");
    const fs::path trace = root / "kinds.trace";
    std::vector<std::string> args{"--dir", dir.string(), "run", "--start"};
    for (const std::string& option : launchOptions(trace))
        args.push_back(option);
    args.push_back(script.string());
    const Finished finished = runSoundctl(args, root);
    EXPECT_EQ(finished.exitCode, 0) << finished.err;
    struct Row {
        std::string line; // the script line's number and what follows
        bool whole;       // the reply ends there
    } rows[] = {
        {":4: get-track-length slot 1: 264600 bytes\n", true},
        {":5: get-track-length slot 2: 3 orders\n", true},
        {":7: get-track-position slot 2: order 0 row 0\n", true},
        {":10: get-track-length slot 1: 3 orders\n", true},
        // Freed, and never loaded: every reading.
        {":12: get-track-length slot 2: ", false},
        {":13: get-track-length slot 3: 0 (0x00000000): stream 0 bytes; music 0 orders\n", true},
    };
    for (const Row& row : rows)
        EXPECT_NE(finished.out.find(script.string() + row.line), std::string::npos)
            << row.line << finished.out;
    // The freed slot answers 3, printed raw and in each unit because its kind is no longer known.
    EXPECT_NE(finished.out.find(":12: get-track-length slot 2: 3 (0x00000003): stream 3 bytes; "),
              std::string::npos)
        << finished.out;
    // The pauses as the server saw them: after the length of slot 2, and
    // after the position.
    const std::vector<TraceLine> traced = readTrace(trace);
    ASSERT_GE(traced.size(), 7u) << readText(trace);
    EXPECT_EQ(traced[5].command, "23 get-track-position slot=2");
    EXPECT_GE(traced[5].seconds - traced[4].seconds, 0.3);
    EXPECT_GE(traced[6].seconds - traced[5].seconds, 0.3);
    // The two 0.3 s sleeps take 0.6 s, plus up to a second allowed for scheduling.
    EXPECT_LT(traced[6].seconds - traced[4].seconds, 0.6 + 1.0);
}

} // namespace
