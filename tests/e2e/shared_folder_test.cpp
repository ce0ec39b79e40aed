// The server in a folder that another local user can write to, as with a
// game installed in a world-writable folder or a share: the real binary runs
// as one unprivileged user (the player), and a second unprivileged user (the
// other) plants links, FIFOs and files beside it. One case per way such a
// folder used to hurt the player: a file of theirs clobbered or leaked, a
// server hung or stopped, memory or disk without bounds, a terminal fed
// escape bytes, a server left running without its launcher.
//
// The two users are numeric ids without accounts, taken from root by
// setresuid in a child (the server's, or a child of the test for the other
// user's doings); the test process stays root and plays the client.
#include "client/exchange_client.h"
#include "client/server_process.h"
#include "testkit/scratch_dir.h"
#include "testkit/sound_files.h"
#include "tests/e2e/soundctl_process.h"
#include "tests/support/e2e_files.h"
#include "tests/support/e2e_fixture.h"
#include "tests/support/wire.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <grp.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace code = wire::code;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The address sanitizer keeps freed memory for a while and needs far more
// address space than a limit leaves: memory is measured without it.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool SANITIZED = true;
#else
constexpr bool SANITIZED = false;
#endif

constexpr uid_t PLAYER = 64101;
constexpr uid_t OTHER = 64102;
constexpr int SERVER_END_MS = 10'000;
// What a private file of the player's holds: found in a trace or a reply, it
// has leaked.
constexpr const char* SECRET = "-----BEGIN PRIVATE KEY----- the player's own";
constexpr const char* PROFILE = "echo the player's shell starts\n";

// Runs the action in a child as that user (and group), with no other group;
// true when it returned true.
bool asUser(uid_t user, const std::function<bool()>& action) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (setgroups(0, nullptr) != 0 || setresgid(user, user, user) != 0 ||
            setresuid(user, user, user) != 0)
            _exit(2);
        _exit(action() ? 0 : 1);
    }
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

bool writeText(const fs::path& path, const std::string& text, mode_t mode = 0644) {
    const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, mode);
    if (file < 0)
        return false;
    const bool written = write(file, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    return close(file) == 0 && written;
}

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Whether a file of the player's still holds what it held; a changed one is
// described by its size and start, which may be megabytes of someone else's.
::testing::AssertionResult unchanged(const fs::path& path, const std::string& before) {
    const std::string now = readAll(path);
    if (now == before)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << path << " changed: it holds " << now.size()
                                         << " bytes now, starting \"" << now.substr(0, 60) << "\"";
}

std::string hexOf(const std::string& bytes) {
    std::string text;
    for (const unsigned char c : bytes) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02X", c);
        text += pair;
    }
    return text;
}

long long residentBytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stoll(line.substr(6)) * 1024;
    return 0;
}

// A WAV of 16-bit mono silence whose data is `bytes` long, written sparse:
// a header and a hole, whatever its size.
bool writeSparseWav(const fs::path& path, std::uint32_t bytes) {
    const auto le32 = [](std::uint32_t v) {
        return std::string{static_cast<char>(v), static_cast<char>(v >> 8),
                           static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
    };
    const auto le16 = [](std::uint32_t v) {
        return std::string{static_cast<char>(v), static_cast<char>(v >> 8)};
    };
    const std::string header = "RIFF" + le32(36 + bytes) + "WAVEfmt " + le32(16) + le16(1) +
                               le16(1) + le32(44100) + le32(88200) + le16(2) + le16(16) + "data" +
                               le32(bytes);
    return writeText(path, header) && truncate(path.c_str(), 44 + static_cast<off_t>(bytes)) == 0;
}

class SharedFolder;

struct SharedCase {
    const char* name;
    void (*run)(SharedFolder&);
};

void PrintTo(const SharedCase& row, std::ostream* out) {
    *out << row.name;
}

class SharedFolder : public ::testing::TestWithParam<SharedCase> {
  public:
    fs::path root; // like /tmp: anyone makes files, the sticky bit
    fs::path game; // the game's folder: anyone writes, no sticky bit
    fs::path errorPath;
    ServerProcess server;

    void SetUp() override {
        if (geteuid() != 0)
            GTEST_SKIP() << "playing two users needs root";
        for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP})
            std::signal(signalNumber, SIG_DFL);
        root = makeScratchDir("soundserver-shared");
        game = root / "game";
        fs::create_directories(game);
        ASSERT_EQ(chmod(root.c_str(), 01777), 0);
        ASSERT_EQ(chown(game.c_str(), PLAYER, PLAYER), 0);
        ASSERT_EQ(chmod(game.c_str(), 0777), 0);
        errorPath = root / "stderr.txt";
        // The command file is the player's, as a game running as the player
        // makes it; the client of the test writes into it as root.
        ASSERT_TRUE(asUser(PLAYER, [&] { return writeText(game / "TILVO.QBW", "", 0666); }));
    }

    void TearDown() override {
        killServer(server);
        std::error_code ignored;
        if (!root.empty())
            fs::remove_all(root, ignored);
    }

    std::vector<std::string> audioEnvironment() const {
        return {"ALSOFT_DRIVERS=null", std::string("ALSOFT_CONF=") + TEST_ALSOFT_CONF};
    }

    // The server as the player, in the game's folder.
    void startAsPlayer(const std::vector<std::string>& arguments = {},
                       const std::vector<std::string>& environment = {},
                       std::uint64_t addressSpaceBytes = 0) {
        ServerStart start;
        start.environment = audioEnvironment();
        start.environment.insert(start.environment.end(), environment.begin(), environment.end());
        start.arguments = arguments;
        start.errorOutput = ErrorOutput::File;
        start.errorFile = errorPath;
        start.uid = PLAYER;
        start.gid = PLAYER;
        start.addressSpaceBytes = addressSpaceBytes;
        auto started = startServer(SOUNDSERVER_BINARY, game, start);
        ASSERT_TRUE(started.has_value());
        server = *started;
    }

    ExchangeResult send(const CommandBytes& block, int timeoutMs = 5000) const {
        ExchangeOptions options;
        options.dir = game;
        options.timeoutMs = timeoutMs;
        return exchange(block, options);
    }

    ExchangeResult open() const { return send(CommandBytes(code::OPENING).put32(2, 44100)); }

    int quit() {
        EXPECT_TRUE(send(CommandBytes(code::QUIT), 20000).acknowledged);
        return waitForExit(server, SERVER_END_MS).value_or(-1);
    }

    std::string errors() const { return readAll(errorPath); }

    // True once standard error holds the text, false after the limit.
    bool errorsSay(const std::string& text, std::chrono::milliseconds limit = 5000ms) const {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (errors().find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(10ms);
        }
        return true;
    }

    // A file of the player's outside the game's folder.
    fs::path playersFile(const std::string& name, const std::string& text, mode_t mode) {
        const fs::path path = root / name;
        EXPECT_TRUE(asUser(PLAYER, [&] { return writeText(path, text, mode); }));
        return path;
    }

    void plantLink(const fs::path& link, const fs::path& target) {
        ASSERT_TRUE(asUser(OTHER, [&] {
            std::error_code error;
            fs::remove(link, error);
            fs::create_symlink(target, link, error);
            return !error;
        }));
    }
};

// --trace FILE, the README's own example, where another user planted a link
// to the player's shell start-up file; the same through SOUNDSERVER_TRACE;
// and the wave backend's capture file.
void traceAndCaptureThroughLinks(SharedFolder& t) {
    const fs::path profile = t.playersFile("profile", PROFILE, 0644);
    const fs::path trace = t.game / "blast.trace";
    t.plantLink(trace, profile);
    t.startAsPlayer({"--trace", trace.string()});
    const auto refused = waitForExit(t.server, SERVER_END_MS);
    EXPECT_EQ(refused.value_or(-1), 2) << t.errors();
    EXPECT_NE(t.errors().find("is a symbolic link"), std::string::npos) << t.errors();
    EXPECT_TRUE(unchanged(profile, PROFILE));

    t.startAsPlayer({}, {"SOUNDSERVER_TRACE=" + trace.string()});
    ASSERT_TRUE(t.open().acknowledged);
    EXPECT_TRUE(t.send(CommandBytes(code::LOAD_SAMPLE).put16(2, 1).putText("x$(touch PWNED).wav"))
                    .acknowledged);
    EXPECT_EQ(t.quit(), 1);
    EXPECT_TRUE(unchanged(profile, PROFILE));
    EXPECT_TRUE(fs::is_symlink(trace)) << "the link itself is left as it is";

    const fs::path capture = t.game / "capture.wav";
    t.plantLink(capture, profile);
    const fs::path conf = t.root / "capture.conf";
    ASSERT_TRUE(writeText(conf, "[wave]\nfile = " + capture.string() + "\n"));
    t.startAsPlayer({}, {"ALSOFT_DRIVERS=wave", "ALSOFT_CONF=" + conf.string()});
    ASSERT_TRUE(t.open().acknowledged);
    EXPECT_EQ(t.quit(), 1);
    EXPECT_TRUE(unchanged(profile, PROFILE));
    EXPECT_NE(t.errors().find("the capture file"), std::string::npos) << t.errors();
}

// TILVO.VCW planted as a link to a file of the player's, then as a hard link
// to another: the answer reaches the client, and neither file changes.
void replyThroughLinks(SharedFolder& t) {
    const fs::path notes = t.playersFile("notes", PROFILE, 0644);
    const fs::path other = t.playersFile("other-notes", PROFILE, 0644);
    ASSERT_TRUE(writeStereoWav(t.game / "stream.wav"));
    t.startAsPlayer();
    ASSERT_TRUE(t.open().acknowledged);
    ASSERT_TRUE(t.send(CommandBytes(code::LOAD_TRACK)
                           .put16(2, 1)
                           .putText("stream.wav")
                           .put16(wire::TRACK_KIND, 1))
                    .acknowledged);
    t.plantLink(t.game / "TILVO.VCW", notes);
    EXPECT_EQ(answer32(t.send(CommandBytes(code::GET_TRACK_LENGTH).put16(2, 1))), STEREO_WAV_BYTES);
    EXPECT_TRUE(unchanged(notes, PROFILE));
    EXPECT_FALSE(fs::is_symlink(t.game / "TILVO.VCW"));
    // A hard link to a file the player can write: made by root here, as a
    // system without protected hard links lets anyone make it.
    fs::remove(t.game / "TILVO.VCW");
    fs::create_hard_link(other, t.game / "TILVO.VCW");
    EXPECT_EQ(answer32(t.send(CommandBytes(code::GET_TRACK_LENGTH).put16(2, 1))), STEREO_WAV_BYTES);
    EXPECT_TRUE(unchanged(other, PROFILE));
    EXPECT_EQ(t.quit(), 1);
}

// TILVO.QBW planted as a link to the player's private key, with the signal:
// the key is never read (nothing of it in the trace), the command waits, and
// the client's own command file is carried out once it is there.
void commandFileThroughLink(SharedFolder& t) {
    std::string key(1024, ' ');
    std::copy(SECRET, SECRET + std::strlen(SECRET), key.begin());
    const fs::path keyFile = t.playersFile("id_key", key, 0600);
    const fs::path trace = t.root / "game.trace";
    t.startAsPlayer({"--trace", trace.string()});
    ASSERT_TRUE(t.open().acknowledged);
    t.plantLink(t.game / "TILVO.QBW", keyFile);
    ASSERT_TRUE(asUser(OTHER, [&] { return writeText(t.game / "TILVO.QBS", ""); }));
    EXPECT_TRUE(t.errorsSay("symbolic link")) << t.errors();
    EXPECT_TRUE(fs::exists(t.game / "TILVO.QBS")) << "nothing was taken";
    writeCommandFile(t.game, CommandBytes(code::SET_MASTER_VOLUME).put16(2, 50));
    EXPECT_TRUE(waitGone(t.game / "TILVO.QBS", 5000ms));
    EXPECT_EQ(t.quit(), 1);
    const std::string traced = readAll(trace);
    EXPECT_EQ(traced.find(hexOf(SECRET).substr(0, 40)), std::string::npos)
        << "the key is in the trace";
    EXPECT_NE(traced.find("17 set-master-volume volume=50"), std::string::npos) << traced;
    struct stat info {};
    ASSERT_EQ(stat(trace.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "the trace is the player's alone";
}

// ../ZAZIZUDA.CFG made by the other user (the parent of a folder directly in
// /tmp is /tmp): one byte used to move every server there to port 0; a FIFO
// hung start-up and the first SIGTERM.
void configurationOfAnotherUser(SharedFolder& t) {
    const fs::path config = t.root / "ZAZIZUDA.CFG";
    ASSERT_TRUE(asUser(OTHER, [&] { return writeText(config, "\x01"); }));
    t.startAsPlayer();
    EXPECT_TRUE(t.open().acknowledged) << t.errors();
    EXPECT_EQ(t.quit(), 1);
    EXPECT_NE(t.errors().find("belongs to another user"), std::string::npos) << t.errors();

    fs::remove(config);
    ASSERT_TRUE(asUser(PLAYER, [&] { return mkfifo(config.c_str(), 0644) == 0; }));
    t.startAsPlayer();
    EXPECT_TRUE(t.open().acknowledged) << t.errors();
    ASSERT_TRUE(signalServer(t.server, SIGTERM));
    const auto end = waitForEnd(t.server, SERVER_END_MS);
    ASSERT_TRUE(end.has_value()) << "one SIGTERM ends it";
    EXPECT_EQ(end->signal, SIGTERM);
    EXPECT_NE(t.errors().find("is not a regular file"), std::string::npos) << t.errors();
}

// A FIFO as the command file, and a load's name swapped between a WAV and a
// FIFO while loads run: the server never blocks.
void specialFiles(SharedFolder& t) {
    ToneSpec tone;
    tone.seconds = 0.1;
    ASSERT_TRUE(writeTone(t.game / "swap.wav", tone));
    ASSERT_TRUE(asUser(OTHER, [&] { return mkfifo((t.game / "swap.alt").c_str(), 0666) == 0; }));
    t.startAsPlayer();
    ASSERT_TRUE(t.open().acknowledged);
    fs::remove(t.game / "TILVO.QBW");
    ASSERT_TRUE(asUser(OTHER, [&] {
        return mkfifo((t.game / "TILVO.QBW").c_str(), 0666) == 0 &&
               writeText(t.game / "TILVO.QBS", "");
    }));
    std::this_thread::sleep_for(200ms);
    fs::remove(t.game / "TILVO.QBW");
    writeCommandFile(t.game, CommandBytes(code::SET_MASTER_VOLUME).put16(2, 50));
    EXPECT_TRUE(waitGone(t.game / "TILVO.QBS", 5000ms)) << "held by a FIFO";

    const pid_t swapper = fork();
    if (swapper == 0) {
        if (setgroups(0, nullptr) != 0 || setresgid(OTHER, OTHER, OTHER) != 0 ||
            setresuid(OTHER, OTHER, OTHER) != 0)
            _exit(2);
        const std::string wav = (t.game / "swap.wav").string();
        const std::string alt = (t.game / "swap.alt").string();
        for (;;)
            renameat2(AT_FDCWD, wav.c_str(), AT_FDCWD, alt.c_str(), RENAME_EXCHANGE);
    }
    ASSERT_GT(swapper, 0);
    int acknowledged = 0;
    constexpr int LOADS = 300;
    for (int i = 0; i < LOADS; ++i) {
        const CommandBytes load =
            i % 2 == 0 ? CommandBytes(code::LOAD_TRACK)
                             .put16(2, 1)
                             .putText("swap.wav")
                             .put16(wire::TRACK_KIND, 1)
                       : CommandBytes(code::LOAD_SAMPLE).put16(2, 1).putText("swap.wav");
        if (!t.send(load, 3000).acknowledged)
            break;
        ++acknowledged;
    }
    kill(swapper, SIGKILL);
    waitpid(swapper, nullptr, 0);
    EXPECT_EQ(acknowledged, LOADS) << "a load hung on the FIFO";
    EXPECT_EQ(t.quit(), 1);
}

// Memory: a budget that refuses a load before it commits memory, and gives
// back what a free releases; the decode buffer gone after a load; an
// allocation that fails under a limit on the address space refused as a
// command, acknowledged and traced, with the server serving on.
void memoryWithinBounds(SharedFolder& t) {
    ASSERT_TRUE(writeSparseWav(t.game / "six.wav", 6u << 20));
    ASSERT_TRUE(writeSparseWav(t.game / "hundred.wav", 100u << 20));
    t.startAsPlayer({"--memory-limit", "8M"});
    ASSERT_TRUE(t.open().acknowledged);
    ASSERT_TRUE(
        t.send(CommandBytes(code::LOAD_SAMPLE).put16(2, 1).putText("six.wav")).acknowledged);
    ASSERT_TRUE(
        t.send(CommandBytes(code::LOAD_SAMPLE).put16(2, 2).putText("six.wav")).acknowledged);
    EXPECT_TRUE(t.errorsSay("memory budget")) << t.errors();
    EXPECT_EQ(t.errors().find("hundred.wav"), std::string::npos);
    const long long before = residentBytes(t.server.pid);
    ASSERT_TRUE(
        t.send(CommandBytes(code::LOAD_SAMPLE).put16(2, 3).putText("hundred.wav")).acknowledged);
    if (!SANITIZED) {
        EXPECT_LT(residentBytes(t.server.pid) - before, 16ll << 20) << "refused before decoding";
    }
    EXPECT_TRUE(t.errorsSay("hundred.wav")) << t.errors();
    EXPECT_EQ(t.quit(), 1);
    if (SANITIZED)
        return;

    // The decode buffer of a 100 MB sound goes with its load.
    t.startAsPlayer();
    ASSERT_TRUE(t.open().acknowledged);
    const long long rested = residentBytes(t.server.pid);
    ASSERT_TRUE(t.send(CommandBytes(code::LOAD_SAMPLE).put16(2, 1).putText("hundred.wav"), 20000)
                    .acknowledged);
    EXPECT_GT(residentBytes(t.server.pid) - rested, 90ll << 20) << "the sample was not loaded";
    ASSERT_TRUE(t.send(CommandBytes(code::FREE_SAMPLE).put16(2, 1)).acknowledged);
    const long long freed = residentBytes(t.server.pid);
    ::testing::Test::RecordProperty("resident_mb_after_free_over_rest",
                                    std::to_string((freed - rested) >> 20));
    EXPECT_LT(freed - rested, 40ll << 20) << "resident after free-sample: " << (freed >> 20)
                                          << " MB, at rest " << (rested >> 20) << " MB";
    EXPECT_EQ(t.quit(), 1);

    // 1.9 GB of PCM cannot be had under a 1.5 GB address space.
    ASSERT_TRUE(writeSparseWav(t.game / "huge.wav", 1900u << 20));
    const fs::path trace = t.root / "memory.trace";
    t.startAsPlayer({"--memory-limit", "3G", "--trace", trace.string()}, {}, 1536ull << 20);
    ASSERT_TRUE(t.open().acknowledged);
    const ExchangeResult huge =
        t.send(CommandBytes(code::LOAD_SAMPLE).put16(2, 1).putText("huge.wav"), 20000);
    EXPECT_TRUE(huge.acknowledged) << t.errors();
    ToneSpec tone;
    ASSERT_TRUE(writeTone(t.game / "tone.wav", tone));
    EXPECT_TRUE(
        t.send(CommandBytes(code::LOAD_SAMPLE).put16(2, 2).putText("tone.wav")).acknowledged);
    EXPECT_EQ(t.quit(), 1) << t.errors();
    EXPECT_FALSE(fs::exists(t.game / "TILVO.QBS"));
    const std::string traced = readAll(trace);
    EXPECT_NE(traced.find("file=\"huge.wav\""), std::string::npos) << traced;
    EXPECT_NE(traced.find("not enough memory"), std::string::npos) << traced;
}

// A flood of commands fills the trace only up to its limit, which its last
// line names.
void traceWithinBounds(SharedFolder& t) {
    const fs::path trace = t.root / "flood.trace";
    t.startAsPlayer({"--trace", trace.string(), "--trace-max", "16K"});
    ASSERT_TRUE(t.open().acknowledged);
    // Every byte set: each line carries 2048 hex digits.
    CommandBytes full(99);
    for (std::size_t at = 2; at < full.bytes.size(); ++at)
        full.bytes[at] = 0xA5;
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(t.send(full).acknowledged);
    EXPECT_EQ(t.quit(), 1);
    const std::string traced = readAll(trace);
    EXPECT_LE(traced.size(), (16u << 10) + 1024) << "the limit is 16 KB";
    const std::size_t last = traced.rfind('\n', traced.size() - 2);
    EXPECT_EQ(traced.substr(last + 1).rfind("# the trace stops here", 0), 0u)
        << traced.substr(last + 1, 300);
}

// Names a client or a file chose reach standard error cut and escaped: a CUE
// sheet naming a file 100,000 characters long with terminal escapes in it,
// and a load of a name with escapes.
void standardErrorEchoesWithinBounds(SharedFolder& t) {
    const std::string name =
        std::string(50'000, 'A') + "\x1b]0;owned\x07\x1b[2J" + std::string(50'000, 'B') + ".wav";
    ASSERT_TRUE(asUser(OTHER, [&] {
        return writeText(t.game / "cdaudio.cue",
                         "FILE \"" + name + "\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
    }));
    t.startAsPlayer();
    ASSERT_TRUE(t.open().acknowledged);
    ASSERT_TRUE(t.send(CommandBytes(code::OPEN_CD)).acknowledged);
    ASSERT_TRUE(
        t.send(CommandBytes(code::LOAD_SAMPLE).put16(2, 1).putText("\x1b[31mred\x1b[0m.wav"))
            .acknowledged);
    EXPECT_EQ(t.quit(), 1);
    const std::string text = t.errors();
    EXPECT_NE(text.find("cdaudio.cue"), std::string::npos) << text;
    EXPECT_EQ(text.find('\x1b'), std::string::npos) << "a raw escape byte reached the terminal";
    EXPECT_EQ(text.find('\x07'), std::string::npos);
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        EXPECT_LT(line.size(), 2000u) << line.substr(0, 300);
    EXPECT_NE(text.find("\\x1B[31mred"), std::string::npos) << text;
}

// Ends whatever process works in the folder: a server that outlived its
// launcher must not outlive the test.
void endProcessesIn(const fs::path& folder) {
    DIR* processes = opendir("/proc");
    if (processes == nullptr)
        return;
    while (const dirent* entry = readdir(processes)) {
        const pid_t pid = std::atoi(entry->d_name);
        std::error_code error;
        if (pid > 0 && fs::read_symlink(fs::path("/proc") / entry->d_name / "cwd", error) == folder)
            kill(pid, SIGKILL);
    }
    closedir(processes);
}

// soundctl serve ended by SIGTERM or SIGKILL takes its server with it, and
// the directory's lock goes.
void launcherTakesItsServer(SharedFolder& t) {
    for (const int signalNumber : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(signalNumber);
        const fs::path pidFile = t.root / "program.pid";
        std::vector<std::string> args{"--dir",
                                      t.game.string(),
                                      "serve",
                                      "--binary",
                                      SOUNDSERVER_BINARY,
                                      "--env",
                                      t.audioEnvironment()[0],
                                      "--env",
                                      t.audioEnvironment()[1],
                                      "--",
                                      "sh",
                                      "-c",
                                      "echo $$ > '" + pidFile.string() + "'; exec sleep 60"};
        soundctl_test::Running soundctl =
            soundctl_test::startBinary(soundctl_test::soundctlBinary(), args, t.root, "soundctl");
        ASSERT_GT(soundctl.pid, 0);
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while ((!directoryServed(t.game) || !fs::exists(pidFile)) &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(10ms);
        ASSERT_TRUE(directoryServed(t.game));
        kill(soundctl.pid, signalNumber);
        waitpid(soundctl.pid, nullptr, 0);
        const auto freed = std::chrono::steady_clock::now() + 10s;
        while (directoryServed(t.game) && std::chrono::steady_clock::now() < freed)
            std::this_thread::sleep_for(10ms);
        EXPECT_FALSE(directoryServed(t.game)) << "the server outlived soundctl";
        endProcessesIn(t.game);
        std::ifstream program(pidFile);
        pid_t sleeper = 0;
        if (program >> sleeper && sleeper > 0)
            kill(sleeper, SIGKILL);
        fs::remove(pidFile);
    }
}

const SharedCase CASES[] = {
    {"TraceAndCaptureThroughLinks", traceAndCaptureThroughLinks},
    {"ReplyThroughLinks", replyThroughLinks},
    {"CommandFileThroughLink", commandFileThroughLink},
    {"ConfigurationOfAnotherUser", configurationOfAnotherUser},
    {"SpecialFiles", specialFiles},
    {"MemoryWithinBounds", memoryWithinBounds},
    {"TraceWithinBounds", traceWithinBounds},
    {"StandardErrorEchoesWithinBounds", standardErrorEchoesWithinBounds},
    {"LauncherTakesItsServer", launcherTakesItsServer},
};

TEST_P(SharedFolder, IsSafe) {
    GetParam().run(*this);
}

INSTANTIATE_TEST_SUITE_P(Findings, SharedFolder, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<SharedCase>& row) {
                             return std::string(row.param.name);
                         });

} // namespace
