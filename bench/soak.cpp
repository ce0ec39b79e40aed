// Soak: a long random but valid session through the real binary, printing
// the server's resident memory and open files as it goes; every command must
// be acknowledged, and memory and files must level off. Then the same
// session carried out in-process on the real engine, ending with every slot
// freed and the engine's live objects counted.
//
// Usage: soak [--commands N] [--in-process-commands N] [--interval N] [--seed N]
//   defaults: 200000 commands through the binary (about 7 to 10 minutes),
//   as many in-process, a report every 10000 commands, seed 1.
#include "bench/bench_engine.h"
#include "bench/bench_support.h"
#include "client/command_builder.h"
#include "client/exchange_client.h"
#include "client/server_process.h"
#include "engine/core/loopback.h"
#include "engine/engine.h"
#include "server/dispatch.h"
#include "testkit/scratch_dir.h"
#include "testkit/soak_session.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// After every in-process command the engine renders this many frames. The scratch buffer holds two
// floats per frame.
constexpr int RENDER_FRAMES_BETWEEN = 64;

struct Usage {
    long long residentKb = 0;
    int openFiles = 0;
};

// Counts the entries of /proc/<pid>/fd. An error on opening or stepping ends the count with
// whatever was counted so far. When counting this process, the descriptor the iterator holds open
// is included.
int openFiles(pid_t pid) {
    std::error_code error;
    int count = 0;
    for (fs::directory_iterator it("/proc/" + std::to_string(pid) + "/fd", error), end;
         !error && it != end; it.increment(error))
        ++count;
    return count;
}

Usage usageOf(pid_t pid) {
    return {residentBytes(pid) / 1024, openFiles(pid)};
}

// The flush makes each report appear as soon as it is printed, even when stdout is piped.
void printUsage(const char* when, long long commands, const Usage& usage, double seconds) {
    std::printf("  %-10s %9lld commands  VmRSS %8lld kB  open files %4d  %7.1f s\n", when, commands,
                usage.residentKb, usage.openFiles, seconds);
    std::fflush(stdout);
}

// The session's sound files are written into the server's folder before it starts. The server is
// then opened with DEVICE_3D.
bool throughBinary(long long commands, long long interval, std::uint32_t seed) {
    BenchServer server("soak-exchange");
    if (!soak::writeSessionFiles(server.dir())) {
        std::fprintf(stderr, "cannot write the session's sound files\n");
        return false;
    }
    if (!server.start(serverEnvironment())) {
        std::fprintf(stderr, "cannot start %s\n", SOUNDSERVER_BINARY);
        return false;
    }
    server.options.pollMicroseconds = 50;
    // started is read before the opening exchange, so every elapsed time printed includes it.
    const double started = nowSeconds();
    if (!server.open(44100, DEVICE_3D)) {
        std::fprintf(stderr, "the opening command was not acknowledged\n");
        return false;
    }
    std::printf("through %s, %lld commands, seed %u:\n", SOUNDSERVER_BINARY, commands, seed);
    const Usage start = usageOf(server.pid());
    printUsage("start", 0, start, 0.0);
    Usage peak = start;
    Usage half = start;
    soak::Session session(seed);
    bool ok = true;
    long long sent = 0;
    // sent counts acknowledged commands: if command 5 fails, the break skips ++sent and the
    // reports show 5.
    for (; ok && sent < commands; ++sent) {
        const CommandBytes command = session.next();
        if (!server.send(command).acknowledged) {
            std::fprintf(stderr, "command %lld (code %u) was not acknowledged\n", sent,
                         command.bytes[0] | command.bytes[1] << 8);
            ok = false;
            break;
        }
        // With interval 10000, reports come after commands 10000, 20000 and so on.
        if ((sent + 1) % interval == 0) {
            const Usage now = usageOf(server.pid());
            peak.residentKb = std::max(peak.residentKb, now.residentKb);
            peak.openFiles = std::max(peak.openFiles, now.openFiles);
            // half keeps the last reading at or before the midpoint. With 200000 commands and
            // interval 10000, that is the reading after 100000. If no report comes by the
            // midpoint, half stays at start.
            if (sent + 1 <= commands / 2)
                half = now;
            printUsage("interval", sent + 1, now, nowSeconds() - started);
        }
    }
    // This is read before the frees, so "end" shows the session's own footprint and "all freed"
    // shows what remains after it.
    const Usage sessionEnd = usageOf(server.pid());
    // After the first unacknowledged free, the && skips sending the rest.
    for (const CommandBytes& command : session.freeEverything())
        ok = ok && server.send(command).acknowledged;
    const Usage freed = usageOf(server.pid());
    printUsage("end", sent, sessionEnd, nowSeconds() - started);
    printUsage("all freed", sent, freed, nowSeconds() - started);
    // Code 1 is sent without checking its reply. An empty result from awaitEnd is printed as exit
    // code -1.
    server.send(CommandBytes(1));
    const auto exitCode = server.awaitEnd(10000);
    server.end();
    std::printf("  peak: VmRSS %lld kB, open files %d; second half grew VmRSS by %lld kB and "
                "open files by %d; exit code %d\n",
                peak.residentKb, peak.openFiles, sessionEnd.residentKb - half.residentKb,
                sessionEnd.openFiles - half.openFiles, exitCode ? *exitCode : -1);
    // Only the open files must return to their starting count. Memory growth is printed but not
    // judged.
    if (freed.openFiles != start.openFiles)
        std::printf("  open files at the end differ from the start: %d against %d\n",
                    freed.openFiles, start.openFiles);
    return ok && freed.openFiles == start.openFiles;
}

bool inProcess(long long commands, long long interval, std::uint32_t seed) {
    const EnteredScratchDir scratchDir("soak-in-process");
    const fs::path& dir = scratchDir.path();
    bool ok = soak::writeSessionFiles(dir);
    if (!ok) {
        std::fprintf(stderr, "cannot write the session's sound files\n");
        return false;
    }
    if (!openEngineHere("soak", EngineOutput::Loopback, 44100, DEVICE_3D))
        return false;
    const auto state = std::make_unique<ServerState>();
    // no3D is cleared to match the engine opened with DEVICE_3D.
    state->no3D = false;
    std::printf("in-process on the real engine, %lld commands, seed %u:\n", commands, seed);
    const double started = nowSeconds();
    printUsage("start", 0, usageOf(getpid()), 0.0);
    soak::Session session(seed);
    std::vector<float> scratch(2 * RENDER_FRAMES_BETWEEN);
    for (long long k = 0; k < commands; ++k) {
        state->command.bytes = session.next().bytes;
        carryOutCommand(*state);
        engineRender(scratch.data(), RENDER_FRAMES_BETWEEN);
        if ((k + 1) % interval == 0)
            printUsage("interval", k + 1, usageOf(getpid()), nowSeconds() - started);
    }
    for (const CommandBytes& command : session.freeEverything()) {
        state->command.bytes = command.bytes;
        carryOutCommand(*state);
    }
    // One more render runs after the frees and before the count, as after every other command.
    engineRender(scratch.data(), RENDER_FRAMES_BETWEEN);
    // The count is taken before BASS_Free, and the result rests on it alone.
    const EngineCounts live = engineLiveObjects();
    printUsage("all freed", commands, usageOf(getpid()), nowSeconds() - started);
    std::printf("  left in the engine after freeing every slot: %d samples, %d channels, "
                "%d streams, %d musics\n",
                live.samples, live.channels, live.streams, live.musics);
    BASS_Free();
    trackTableReset(state->tracks);
    return live.samples == 0 && live.channels == 0 && live.streams == 0 && live.musics == 0;
}

} // namespace

int main(int argc, char** argv) {
    const auto commands = static_cast<long long>(numberOption(argc, argv, "commands", 200000));
    const auto inProcessCommands = static_cast<long long>(
        numberOption(argc, argv, "in-process-commands", static_cast<double>(commands)));
    // interval is at least 1, so the modulo checks never divide by zero.
    const auto interval =
        std::max(1LL, static_cast<long long>(numberOption(argc, argv, "interval", 10000)));
    const auto seed = static_cast<std::uint32_t>(numberOption(argc, argv, "seed", 1));
    // A count of zero or less skips that run and counts as success.
    const bool exchanged = commands <= 0 || throughBinary(commands, interval, seed);
    // The in-process run needs the server's environment, so each NAME=value entry is split at its
    // first '=' and set in this process, overwriting any existing value.
    for (const std::string& entry : serverEnvironment()) {
        const std::size_t equals = entry.find('=');
        setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
    }
    const bool clean = inProcessCommands <= 0 || inProcess(inProcessCommands, interval, seed);
    return exchanged && clean ? 0 : 1;
}
