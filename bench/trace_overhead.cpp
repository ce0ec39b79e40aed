/*
 * Measures what SOUNDSERVER_TRACE adds to a command's round trip, and what one trace line costs
 * inside the process. compareTraceOverhead runs the same binary as two arms through compareArms,
 * the second with the trace variable pointing at a scratch file. It counts that file's lines and
 * bytes before removing it, and prints the comparison against a 0.1 ms goal. lineCost then opens a
 * trace of its own and times, on each iteration, the calls made around one command: taken, outcome
 * cleared and filled with handles, and done.
 */
#include "bench/trace_overhead.h"

#include "bench/bench_support.h"
#include "bench/server_arms.h"
#include "client/command_builder.h"
#include "server/trace.h"
#include "testkit/scratch_dir.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr double GOAL_MS = 0.1;
constexpr std::uint32_t SAMPLES = ARM_SAMPLES;
constexpr std::uint32_t NO_VALUE24 = 0xFFFFFF;

CommandBytes sampleBatch() {
    // Code 28 with 20 entries. The last entry, k = 19, starts at 270, and its last field fills
    // bytes 280 and 281.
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

// The server's own work for one line, in process: the block decoded, the
// line formatted and handed to the writer thread. Microseconds per line.
Summary lineCost(const fs::path& trace, const CommandBytes& block, std::uint32_t handles) {
    std::string problem;
    std::vector<double> micros;
    if (!traceOpen(trace.string(), problem))
        return {};
    traceBegin();
    const auto state = std::make_unique<ServerState>();
    // The block is copied into the start of the state's own command buffer, which must be large
    // enough to hold it.
    std::copy(block.bytes.begin(), block.bytes.end(), state->command.bytes.begin());
    for (int i = 0; i < 20000; ++i) {
        const double started = nowSeconds();
        traceCommandTaken();
        outcomeClear(state->outcome);
        for (std::uint32_t h = 0; h < handles; ++h)
            noteHandle(state->outcome, 0x10000 + h);
        traceCommandDone(*state);
        micros.push_back((nowSeconds() - started) * 1e6);
    }
    // The trace is closed after the loop, so whatever the writer thread does after a line is
    // handed over is not in the timings.
    traceEnd();
    return summarize(micros);
}

} // namespace

bool compareTraceOverhead(int rounds, int iterationsPerRound) {
    const fs::path root = makeScratchDir("bench-trace");
    const fs::path trace = root / "bench.trace";
    std::vector<ArmSpec> arms{{"without trace", SOUNDSERVER_BINARY, serverEnvironment()},
                              {"with trace", SOUNDSERVER_BINARY, serverEnvironment()}};
    arms[1].environment.push_back("SOUNDSERVER_TRACE=" + trace.string());
    const std::vector<ArmCase> cases{
        {"no operation (a gap)", CommandBytes(2)},
        {"play sample",
         CommandBytes(4).put16(2, 1).put32(4, NO_VALUE24).put16(8, 20).put16(10, 100)},
        {"play sample batch (20 entries)", sampleBatch()},
        {"get track length", CommandBytes(21).put16(2, 1)},
    };
    const ArmTimes times = compareArms(arms, cases, rounds, iterationsPerRound);
    std::error_code error;
    // The size and line count are read before the folder is removed. A failed size read is printed
    // as 0 bytes.
    const auto traceBytes = fs::file_size(trace, error);
    std::size_t traceLines = 0;
    if (std::FILE* file = std::fopen(trace.c_str(), "r")) {
        for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file))
            traceLines += c == '\n' ? 1 : 0;
        std::fclose(file);
    }
    fs::remove_all(root, error);
    // When a server did not take the commands, false is returned after the scratch folder is
    // already gone.
    if (!times.ran)
        return false;
    printArmComparison("The trace's cost: the same commands to a server without and one with "
                       "SOUNDSERVER_TRACE, " +
                           std::to_string(rounds) + " interleaved rounds of " +
                           std::to_string(iterationsPerRound) + " each",
                       "exchange-trace.csv", arms, cases, times, GOAL_MS);
    std::printf("trace written: %zu lines, %llu bytes\n", traceLines,
                static_cast<unsigned long long>(error ? 0 : traceBytes));
    const fs::path lineRoot = makeScratchDir("bench-trace-line");
    // cases[1] and cases[2] are the play and the batch, by their order in the list above.
    const Summary playLine = lineCost(lineRoot / "play.trace", cases[1].block, 1);
    std::printf("one line in process (decode, format, hand over), play sample: median %.2f us, "
                "p99 %.2f us\n",
                playLine.median, playLine.p99);
    const Summary batchLine = lineCost(lineRoot / "batch.trace", cases[2].block, SAMPLES);
    std::printf("one line in process, play sample batch (20 entries): median %.2f us, p99 %.2f "
                "us\n",
                batchLine.median, batchLine.p99);
    fs::remove_all(lineRoot, error);
    return true;
}
