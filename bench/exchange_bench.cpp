// Round trips through the real server binary: from the signal file's
// creation to its disappearance, command after command, beside the floor
// that the exchange itself sets (the 2 ms pause after each acknowledgement).
// Then the same commands to a server with and one without a trace; with
// --baseline, the queries to another build of the server (one that writes
// its reply in place) beside this one (which writes it by rename).
//   exchange_bench [--iterations N] [--trace-rounds N] [--baseline BINARY]
#include "bench/bench_support.h"
#include "bench/server_arms.h"
#include "bench/trace_overhead.h"

#include "client/command_builder.h"
#include "client/exchange_client.h"
#include "client/server_process.h"
#include "link/reply_block.h"
#include "testkit/scratch_dir.h"
#include "testkit/sound_files.h"

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

namespace fs = std::filesystem;

// The floor against which every code is judged: it is subtracted from each median to give the
// median-floor column, and it is printed as the floor for each row.
constexpr double ACK_PAUSE_MS = 2.0;
// A code other than a load meets the goal when its median is at most this much above the floor. A
// median of 2.15 ms gives 0.15 and is met; a median of 2.25 ms gives 0.25 and is MISSED.
constexpr double GOAL_OVER_FLOOR_MS = 0.2;
// Fine polling, so that the client's own wait adds little to the figure.
constexpr int POLL_MICROSECONDS = 10;
// Rounds of every code except the loads, sent before timing starts; their results are dropped.
constexpr int WARM_UP = 50;
// This is the number of entries in the flat batch. It is also the number of sample slots (1 to 63)
// loaded during set-up, so each entry's slot k+1 holds a loaded sample.
constexpr int FLAT_ENTRIES = 63;
constexpr int THREE_D_ENTRIES = 20;
// Passed as the flags of server.open during set-up.
constexpr std::uint32_t DEVICE_3D = 4;
// The largest 24-bit value. Each play command and batch entry puts it into the 32-bit field that
// follows the slot number.
constexpr std::uint32_t NO_VALUE24 = 0xFFFFFF;

// One command code under test. block(i) builds the bytes for iteration i, so a load can vary its
// slot while the other codes send the same bytes each time. iterations caps how many rounds of the
// main loop send this code.
struct Case {
    std::uint16_t code;
    std::string what;
    // Load cases are also left out of the warm-up and out of allMet.
    bool load; // loads are exempt from the goal
    int iterations;
    std::function<CommandBytes(int)> block;
};

// Builds a code 19 command: the header fields sit at offsets 2, 4 and 6, and the entry count at 8.
// After them come 16-byte entries from offset 12, so entry k starts at 12 + 16k (entry 62 at
// 1004). Each entry holds slot k+1, then NO_VALUE24, then 20, then k % 7 and k % 5.
CommandBytes playFlatBatch() {
    CommandBytes block(19);
    block.put16(2, 0).put16(4, 0).put16(6, 270).put16(8, FLAT_ENTRIES);
    for (int k = 0; k < FLAT_ENTRIES; ++k) {
        const std::size_t at = 12 + 16 * static_cast<std::size_t>(k);
        block.put16(at, static_cast<std::uint32_t>(k + 1)).put32(at + 2, NO_VALUE24);
        block.put16(at + 6, 20).put16(at + 8, static_cast<std::uint32_t>(k % 7));
        block.put16(at + 10, static_cast<std::uint32_t>(k % 5));
    }
    return block;
}

// Builds a code 20 command: four 12-byte vectors at offsets 2, 14, 26 and 38, and the count at 50.
// After them come 48-byte entries from offset 52, so entry 19 starts at 964. An entry's first
// vector has x = k % 5 - 2, which cycles -2..2, with z = 2.
CommandBytes play3DBatch() {
    CommandBytes block(20);
    block.putVector(2, 0, 0, 0).putVector(14, 0, 0, 0).putVector(26, 0, 0, 1);
    block.putVector(38, 0, 1, 0).put16(50, THREE_D_ENTRIES);
    for (int k = 0; k < THREE_D_ENTRIES; ++k) {
        const std::size_t at = 52 + 48 * static_cast<std::size_t>(k);
        block.put16(at + 2, static_cast<std::uint32_t>(k + 1)).put32(at + 4, NO_VALUE24);
        block.put16(at + 8, 20).put16(at + 10, 0);
        block.putVector(at + 12, static_cast<float>(k % 5) - 2.0f, 0.0f, 2.0f);
        block.putVector(at + 24, 0, 0, 0).putVector(at + 36, 0, 0, 0);
    }
    return block;
}

// Returns the argument after the first "--name" among argv[1] to argv[argc-2]. It returns an empty
// string when the flag is absent or is the last argument, and main then runs no baseline
// comparison.
std::string textOption(int argc, char** argv, const std::string& name) {
    for (int i = 1; i + 1 < argc; ++i)
        if (argv[i] == "--" + name)
            return argv[i + 1];
    return {};
}

// The reply file written in process, by rename as the server writes it and
// in place as it used to (open, cut, write, close), taking turns; the
// medians of the rounds, in microseconds.
void compareReplyWrites(int rounds, int perRound) {
    // The fopen below names the reply file relatively. The working directory moves into a scratch
    // directory so the file lands there; it is restored and the directory removed at the end.
    const fs::path dir = makeScratchDir("bench-reply");
    const fs::path previous = fs::current_path();
    fs::current_path(dir);
    std::vector<double> renamed;
    std::vector<double> inPlace;
    const ReplyBlock reply{};
    // Within each round the two ways alternate write by write, so a drift in the machine's load
    // falls on both. Only each round's median is kept, and from those the overall median and the
    // range across rounds are printed.
    for (int round = 0; round < rounds; ++round) {
        std::vector<double> a;
        std::vector<double> b;
        for (int i = 0; i < perRound; ++i) {
            double started = nowSeconds();
            writeReply(reply);
            a.push_back((nowSeconds() - started) * 1e6);
            started = nowSeconds();
            // "wb+" creates the file or cuts it to zero before the write: the in-place way.
            if (std::FILE* file = std::fopen("TILVO.VCW", "wb+")) {
                std::fwrite(reply.bytes.data(), 1, reply.bytes.size(), file);
                std::fclose(file);
            }
            b.push_back((nowSeconds() - started) * 1e6);
        }
        renamed.push_back(summarize(a).median);
        inPlace.push_back(summarize(b).median);
    }
    fs::current_path(previous);
    // The error_code overload keeps a failed removal from throwing.
    std::error_code error;
    fs::remove_all(dir, error);
    // This needs rounds >= 1, so that the iterators point at elements.
    const auto [low, high] = std::minmax_element(renamed.begin(), renamed.end());
    const auto [lowIn, highIn] = std::minmax_element(inPlace.begin(), inPlace.end());
    std::printf("\nThe reply file written in process, %d rounds of %d taking turns: by rename "
                "%.1f us (rounds %.1f-%.1f), in place %.1f us (rounds %.1f-%.1f)\n",
                rounds, perRound, summarize(renamed).median, *low, *high, summarize(inPlace).median,
                *lowIn, *highIn);
}

// The queries, whose answers are written into the reply file, to a server of
// another build and to this one, in interleaved rounds.
bool compareWithBaseline(const std::string& baseline, int rounds, int iterationsPerRound) {
    // Handed to printArmComparison together with the times.
    constexpr double GOAL_MS = 0.1;
    // Both arms get the same environment; they differ only in the binary, so the difference in
    // times is the build's.
    const std::vector<ArmSpec> arms{{"baseline", baseline, serverEnvironment()},
                                    {"this build", SOUNDSERVER_BINARY, serverEnvironment()}};
    const std::vector<ArmCase> cases{{"get track length (21)", CommandBytes(21).put16(2, 1)},
                                     {"get track position (23)", CommandBytes(23).put16(2, 1)}};
    // If times.ran is false, this function returns false and main exits with 1 before the trace
    // comparison.
    const ArmTimes times = compareArms(arms, cases, rounds, iterationsPerRound);
    if (!times.ran)
        return false;
    printArmComparison("Queries to " + baseline + " and to " + SOUNDSERVER_BINARY + ", " +
                           std::to_string(rounds) + " interleaved rounds of " +
                           std::to_string(iterationsPerRound) + " each",
                       "exchange-baseline.csv", arms, cases, times, GOAL_MS);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    // Defaults to 1000. The load case runs a tenth of these, and the comparisons at the end run a
    // fifth per round.
    const int iterations = static_cast<int>(numberOption(argc, argv, "iterations", 1000));
    BenchServer server("bench-exchange");
    const fs::path& dir = server.dir();
    // The 0.25 s tone is loaded into the slots, and the 30 s stereo file is used for track 1,
    // which codes 21 and 23 query.
    ToneSpec tone;
    tone.seconds = 0.25;
    ToneSpec stream;
    stream.seconds = 30.0;
    stream.channels = 2;
    if (!writeTone(dir / "tone.wav", tone) || !writeTone(dir / "stream.wav", stream)) {
        std::fprintf(stderr, "exchange_bench: cannot write the sound files\n");
        return 1;
    }
    if (!server.start(serverEnvironment())) {
        std::fprintf(stderr, "exchange_bench: cannot start %s\n", SOUNDSERVER_BINARY);
        return 1;
    }
    // Set before any exchange, so every set-up and timed command is polled at 10 us.
    server.options.pollMicroseconds = POLL_MICROSECONDS;
    const auto send = [&](const CommandBytes& block) { return server.send(block); };
    // Each set-up step runs only while every step before it was acknowledged; the first failure
    // leaves ready false.
    bool ready = server.open(44100, DEVICE_3D);
    // Slots 1 to 63 match the slot numbers used by the flat batch entries, the 3D batch entries
    // and the play-sample case.
    for (int slot = 1; ready && slot <= FLAT_ENTRIES; ++slot)
        ready = send(CommandBytes(3).put16(2, static_cast<std::uint32_t>(slot)).putText("tone.wav"))
                    .acknowledged;
    ready =
        ready && send(CommandBytes(7).put16(2, 1).putText("stream.wav").put16(72, 1)).acknowledged;
    ready = ready && send(CommandBytes(8).put16(2, 1)).acknowledged;
    if (!ready) {
        std::fprintf(stderr, "exchange_bench: the server did not take the set-up commands\n");
        return 1;
    }

    // The two batches are built once and captured by value, so each round hands a copy of the same
    // bytes to send.
    const std::vector<Case> cases{
        {2, "no operation (a gap)", false, iterations, [](int) { return CommandBytes(2); }},
        {4, "play sample", false, iterations,
         [](int) {
             return CommandBytes(4).put16(2, 1).put32(4, NO_VALUE24).put16(8, 20).put16(10, 100);
         }},
        {19, "play flat batch (63 entries)", false, iterations,
         [block = playFlatBatch()](int) { return block; }},
        {20, "play 3D batch (20 entries)", false, iterations,
         [block = play3DBatch()](int) { return block; }},
        {21, "get track length", false, iterations,
         [](int) { return CommandBytes(21).put16(2, 1); }},
        {23, "get track position", false, iterations,
         [](int) { return CommandBytes(23).put16(2, 1); }},
        {3, "load sample (0.25 s WAV)", true, std::max(1, iterations / 10),
         [](int i) {
             return CommandBytes(3)
                 .put16(2, static_cast<std::uint32_t>(100 + i % 900))
                 .putText("tone.wav");
         }},
    };

    Table table{"Exchange round trips through build/soundserver (null backend), floor = the " +
                    fixed(ACK_PAUSE_MS, 1) + " ms pause after each acknowledgement",
                {"code", "command", "n", "median ms", "p99 ms", "floor ms", "median-floor",
                 "cmds/s", "goal"},
                {}};
    // The codes take turns, so that a change in the machine's load while the
    // benchmark runs falls on every code alike.
    for (int i = 0; i < WARM_UP; ++i)
        for (const Case& item : cases)
            if (!item.load)
                send(item.block(i));
    // times holds the client's own round-trip figure. busySeconds also covers building the block
    // and the whole send call, and it feeds only the cmds/s column.
    std::vector<std::vector<double>> times(cases.size());
    std::vector<double> busySeconds(cases.size(), 0.0);
    for (int i = 0; i < iterations; ++i)
        for (std::size_t c = 0; c < cases.size(); ++c) {
            // A case past its cap drops out of the turn-taking, while the others go on.
            if (i >= cases[c].iterations)
                continue;
            const double started = nowSeconds();
            const ExchangeResult result = send(cases[c].block(i));
            busySeconds[c] += nowSeconds() - started;
            // Any unacknowledged command ends the run with 1, before any table is printed.
            if (!result.acknowledged) {
                std::fprintf(stderr, "exchange_bench: code %u was not acknowledged\n",
                             cases[c].code);
                return 1;
            }
            times[c].push_back(result.roundTripMs);
        }
    bool allMet = true;
    for (std::size_t c = 0; c < cases.size(); ++c) {
        const Case& item = cases[c];
        const Summary summary = summarize(times[c]);
        // For example, a median of 2.137 ms gives 0.137, which is within the 0.2 goal.
        const double over = summary.median - ACK_PAUSE_MS;
        const bool met = over <= GOAL_OVER_FLOOR_MS;
        if (!item.load)
            allMet = allMet && met;
        table.rows.push_back({std::to_string(item.code), item.what, std::to_string(item.iterations),
                              fixed(summary.median, 3), fixed(summary.p99, 3),
                              fixed(ACK_PAUSE_MS, 3), fixed(over, 3),
                              fixed(item.iterations / busySeconds[c], 0),
                              item.load ? "exempt" : (met ? "met" : "MISSED")});
    }
    // The server is ended before printing and before the comparisons that follow.
    server.end();

    printTable(table);
    std::printf("goal: median within %.1f ms of the floor for every code but loads: %s\n",
                GOAL_OVER_FLOOR_MS, allMet ? "met" : "MISSED");
    // An empty path means nothing was written, and then nothing is printed.
    const fs::path csv = writeCsv(table, "exchange.csv");
    if (!csv.empty())
        std::printf("written: %s\n", csv.c_str());
    // This one count sets the rounds of the reply-write, baseline and trace comparisons alike.
    const int traceRounds = static_cast<int>(numberOption(argc, argv, "trace-rounds", 5));
    compareReplyWrites(traceRounds, 200);
    const std::string baseline = textOption(argc, argv, "baseline");
    if (!baseline.empty() &&
        !compareWithBaseline(baseline, traceRounds, std::max(1, iterations / 5)))
        return 1;
    // The exit status follows the baseline and trace comparisons only; a MISSED goal in the table
    // above still returns 0.
    return compareTraceOverhead(traceRounds, std::max(1, iterations / 5)) ? 0 : 1;
}
