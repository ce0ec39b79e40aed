#include "bench/trace_overhead.h"

#include "bench/bench_support.h"
#include "client/command_builder.h"
#include "client/exchange_client.h"
#include "client/server_process.h"
#include "link/command_block.h"
#include "link/command_outcome.h"
#include "server/trace.h"
#include "testkit/scratch_dir.h"
#include "testkit/sound_files.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr double GOAL_MS = 0.1;
constexpr int POLL_MICROSECONDS = 10;
constexpr int SAMPLES = 20;
// The server pauses 2 ms after every acknowledgement. A command sent within
// that pause waits out the rest of it, a wait that depends on what the
// other arm did meanwhile and would swamp what the trace costs: each arm
// gets its next command only once its pause is over.
constexpr auto AFTER_ACKNOWLEDGEMENT = std::chrono::microseconds(2500);
constexpr std::uint32_t NO_VALUE24 = 0xFFFFFF;

struct Arm {
    std::string name;
    fs::path dir;
    std::vector<std::string> environment;
    std::optional<ServerProcess> server;
    ExchangeOptions options;
    std::chrono::steady_clock::time_point readyAt;
};

struct Case {
    std::string what;
    CommandBytes block;
};

CommandBytes sampleBatch() {
    CommandBytes block(28);
    block.put16(2, SAMPLES);
    // Entry k starts at 4 + 14 k, with its slot 2 bytes into it.
    for (std::size_t k = 0; k < SAMPLES; ++k)
        block.put16(6 + 14 * k, static_cast<std::uint32_t>(k + 1))
            .put32(8 + 14 * k, NO_VALUE24)
            .put16(12 + 14 * k, 20)
            .put16(14 + 14 * k, 100);
    return block;
}

bool setUp(Arm& arm) {
    fs::create_directories(arm.dir);
    ToneSpec tone;
    tone.seconds = 0.25;
    if (!writeTone(arm.dir / "tone.wav", tone))
        return false;
    arm.server = startServer(SOUNDSERVER_BINARY, arm.dir, arm.environment);
    if (!arm.server)
        return false;
    arm.options.dir = arm.dir;
    arm.options.pollMicroseconds = POLL_MICROSECONDS;
    bool ready = exchange(CommandBytes(0).put32(2, 44100), arm.options).acknowledged;
    for (std::uint32_t slot = 1; ready && slot <= SAMPLES; ++slot)
        ready =
            exchange(CommandBytes(3).put16(2, slot).putText("tone.wav"), arm.options).acknowledged;
    ready =
        ready && exchange(CommandBytes(7).put16(2, 1).putText("tone.wav").put16(72, 1), arm.options)
                     .acknowledged;
    return ready;
}

// The server's own work for one line, in process: the block decoded, the
// line formatted and handed to the writer thread. Microseconds per line.
Summary lineCost(const fs::path& trace, const CommandBytes& block, std::uint32_t handles) {
    std::string problem;
    std::vector<double> micros;
    if (!traceOpen(trace.string(), problem))
        return {};
    traceBegin();
    std::copy(block.bytes.begin(), block.bytes.end(), commandBlock.bytes.begin());
    for (int i = 0; i < 20000; ++i) {
        const double started = nowSeconds();
        traceCommandTaken();
        outcomeClear();
        for (std::uint32_t h = 0; h < handles; ++h)
            noteHandle(0x10000 + h);
        traceCommandDone();
        micros.push_back((nowSeconds() - started) * 1e6);
    }
    traceEnd();
    return summarize(micros);
}

void tearDown(Arm& arm) {
    if (!arm.server)
        return;
    exchange(CommandBytes(1), arm.options);
    if (!waitForExit(*arm.server, 20000))
        killServer(*arm.server);
}

} // namespace

bool compareTraceOverhead(int rounds, int iterationsPerRound) {
    const fs::path root = makeScratchDir("bench-trace");
    const fs::path trace = root / "bench.trace";
    std::vector<Arm> arms(2);
    arms[0].name = "without trace";
    arms[0].dir = root / "plain" / "work";
    arms[0].environment = serverEnvironment();
    arms[1].name = "with trace";
    arms[1].dir = root / "traced" / "work";
    arms[1].environment = serverEnvironment();
    arms[1].environment.push_back("SOUNDSERVER_TRACE=" + trace.string());
    bool ready = true;
    for (Arm& arm : arms)
        ready = ready && setUp(arm);
    const std::vector<Case> cases{
        {"no operation (a gap)", CommandBytes(2)},
        {"play sample",
         CommandBytes(4).put16(2, 1).put32(4, NO_VALUE24).put16(8, 20).put16(10, 100)},
        {"play sample batch (20 entries)", sampleBatch()},
        {"get track length", CommandBytes(21).put16(2, 1)},
    };
    // times[case][arm]: every round trip; roundMedians[case][arm]: per round.
    std::vector<std::vector<std::vector<double>>> times(
        cases.size(), std::vector<std::vector<double>>(arms.size()));
    std::vector<std::vector<std::vector<double>>> roundMedians = times;
    for (int round = 0; ready && round < rounds; ++round) {
        std::vector<std::vector<std::vector<double>>> thisRound(
            cases.size(), std::vector<std::vector<double>>(arms.size()));
        for (int i = 0; ready && i < iterationsPerRound; ++i)
            for (std::size_t c = 0; c < cases.size(); ++c)
                for (std::size_t k = 0; k < arms.size(); ++k) {
                    // Which server goes first alternates from one command to
                    // the next, so that each goes first equally often.
                    Arm& arm = arms[(k + c + static_cast<std::size_t>(i)) % arms.size()];
                    const std::size_t a = static_cast<std::size_t>(&arm - arms.data());
                    std::this_thread::sleep_until(arm.readyAt);
                    const ExchangeResult result = exchange(cases[c].block, arm.options);
                    arm.readyAt = std::chrono::steady_clock::now() + AFTER_ACKNOWLEDGEMENT;
                    if (!result.acknowledged) {
                        std::fprintf(stderr, "exchange_bench: %s did not take a command\n",
                                     arm.name.c_str());
                        ready = false;
                        break;
                    }
                    thisRound[c][a].push_back(result.roundTripMs);
                    times[c][a].push_back(result.roundTripMs);
                }
        for (std::size_t c = 0; c < cases.size(); ++c)
            for (std::size_t a = 0; a < arms.size(); ++a)
                roundMedians[c][a].push_back(summarize(thisRound[c][a]).median);
    }
    for (Arm& arm : arms)
        tearDown(arm);
    std::error_code error;
    const auto traceBytes = fs::file_size(trace, error);
    std::size_t traceLines = 0;
    if (std::FILE* file = std::fopen(trace.c_str(), "r")) {
        for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file))
            traceLines += c == '\n' ? 1 : 0;
        std::fclose(file);
    }
    fs::remove_all(root, error);
    if (!ready)
        return false;

    Table table{"The trace's cost: the same commands to a server without and one with "
                "SOUNDSERVER_TRACE, " +
                    std::to_string(rounds) + " interleaved rounds of " +
                    std::to_string(iterationsPerRound) + " each",
                {"command", "without ms", "with ms", "with-without", "round spread", "goal"},
                {}};
    bool allMet = true;
    for (std::size_t c = 0; c < cases.size(); ++c) {
        const double without = summarize(times[c][0]).median;
        const double with = summarize(times[c][1]).median;
        std::vector<double> differences;
        for (std::size_t r = 0; r < roundMedians[c][0].size(); ++r)
            differences.push_back(roundMedians[c][1][r] - roundMedians[c][0][r]);
        const auto [low, high] = std::minmax_element(differences.begin(), differences.end());
        const double difference = summarize(differences).median;
        const bool met = difference <= GOAL_MS;
        allMet = allMet && met;
        table.rows.push_back({cases[c].what, fixed(without, 3), fixed(with, 3),
                              fixed(difference, 3),
                              differences.empty() ? "-" : fixed(*low, 3) + ".." + fixed(*high, 3),
                              met ? "met" : "MISSED"});
    }
    printTable(table);
    std::printf("trace written: %zu lines, %llu bytes\n", traceLines,
                static_cast<unsigned long long>(error ? 0 : traceBytes));
    const fs::path lineRoot = makeScratchDir("bench-trace-line");
    const Summary playLine = lineCost(lineRoot / "play.trace", cases[1].block, 1);
    std::printf("one line in process (decode, format, hand over), play sample: median %.2f us, "
                "p99 %.2f us\n",
                playLine.median, playLine.p99);
    const Summary batchLine = lineCost(lineRoot / "batch.trace", cases[2].block, SAMPLES);
    std::printf("one line in process, play sample batch (20 entries): median %.2f us, p99 %.2f "
                "us\n",
                batchLine.median, batchLine.p99);
    fs::remove_all(lineRoot, error);
    std::printf("goal: the trace adds at most %.1f ms to a command's round trip (median of the "
                "rounds' differences): %s\n",
                GOAL_MS, allMet ? "met" : "MISSED");
    const fs::path csv = writeCsv(table, "exchange-trace.csv");
    if (!csv.empty())
        std::printf("written: %s\n", csv.c_str());
    return true;
}
