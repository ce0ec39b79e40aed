// The server at rest and its memory: whole-process CPU while it waits for a
// command with the output device open (OpenAL Soft's null backend), fresh,
// after an environment was set and 3D voices rang through it, and after 2000
// voices played; each case three times in fresh processes, the cases taking
// turns in alternating order. Then its resident memory once 1024 one-second
// samples are loaded, beside the PCM bytes those samples hold.
//   idle_bench [--seconds S] [--runs R] [--samples N]
#include "bench/bench_support.h"

#include "client/command_builder.h"
#include "client/exchange_client.h"
#include "client/server_process.h"
#include "testkit/scratch_dir.h"
#include "testkit/sound_files.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

namespace {

namespace fs = std::filesystem;

// A case meets this goal when the median of its per-run idle percentages is at most this fraction
// of one core.
constexpr double IDLE_GOAL_PERCENT = 0.25;
// The memory goal is 1.25 times the PCM bytes plus 30 MB. For 1024 samples, the PCM is 90,316,800
// bytes (86.1 MB), so the goal is about 137.7 MB.
constexpr double MEMORY_GOAL_FACTOR = 1.25;
constexpr double MEMORY_GOAL_EXTRA_MB = 30.0;
constexpr double MB = 1024.0 * 1024.0;
constexpr int SAMPLE_RATE = 44100;
constexpr int BYTES_PER_FRAME = 2; // 16-bit mono
// The wait before each resident-memory reading, so that the figure is read after the server has
// settled.
constexpr int SETTLE_MS = 1000;
// The output pauses 2 s after the last sound (and the reverberation's
// 1.5 s tail of the generic environment): the waiting is measured from
// then on.
constexpr int QUIET_MS = 4000;
// The open flags used by the case in which an environment rang.
constexpr std::uint32_t DEVICE_3D = 4;
// 2000 plays spread over 100 slots, so each slot plays 20 times.
constexpr int VOICES = 2000;
constexpr int VOICE_SLOTS = 100;

// setUp runs after open with the server's exchange options. If it returns false, the run stays
// unmeasured.
struct Case {
    std::string name;
    std::uint32_t flags;
    std::function<bool(const ExchangeOptions&)> setUp;
};

// Loads short.wav into slots 1 to 100, then plays them in turn: voice 0 uses slot 1, voice 99 uses
// slot 100, and voice 100 uses slot 1 again. It stops at the first command not acknowledged.
bool playVoices(const ExchangeOptions& options) {
    for (int slot = 1; slot <= VOICE_SLOTS; ++slot)
        if (!exchange(
                 CommandBytes(3).put16(2, static_cast<std::uint32_t>(slot)).putText("short.wav"),
                 options)
                 .acknowledged)
            return false;
    for (int voice = 0; voice < VOICES; ++voice) {
        const auto slot = static_cast<std::uint32_t>(1 + voice % VOICE_SLOTS);
        if (!exchange(CommandBytes(4).put16(2, slot).put32(4, 0xFFFFFF).put16(8, 50).put16(10, 0),
                      options)
                 .acknowledged)
            return false;
    }
    return true;
}

// Loads slot 1 with an extra field at offset 68, sets a code 27 environment, then sends ten code
// 25 plays positioned at (0, 0, 2). Any unacknowledged command returns false.
bool ringEnvironment(const ExchangeOptions& options) {
    if (!exchange(CommandBytes(3).put16(2, 1).putText("short.wav").put32(68, 0x8), options)
             .acknowledged)
        return false;
    // The generic environment at full volume, decay and damping as given.
    CommandBytes environment(27);
    environment.put16(2, 0).put32(4, 0x3F800000).put32(8, 0xBF800000).put32(12, 0xBF800000);
    if (!exchange(environment, options).acknowledged)
        return false;
    for (int k = 0; k < 10; ++k) {
        CommandBytes play(25);
        play.put16(2, 1).put32(4, 0xFFFFFF).put16(8, 100).put16(10, 0);
        play.putVector(12, 0.0f, 0.0f, 2.0f).putVector(24, 0, 0, 0).putVector(36, 0, 0, 0);
        if (!exchange(play, options).acknowledged)
            return false;
    }
    return true;
}

struct IdleRun {
    // -1 marks a run that was never measured, and main treats any negative value as a failure.
    double percent = -1.0;
    // Whole-process CPU per second of waiting, % of a core, from the last
    // command on.
    std::vector<double> perSecond;
};

// Each call starts a fresh server in its own scratch directory, so no case inherits another's
// state.
IdleRun waitIdle(const Case& item, double seconds) {
    IdleRun run;
    BenchServer server("bench-idle");
    ToneSpec tone;
    tone.seconds = 0.1;
    if (!writeTone(server.dir() / "short.wav", tone) || !server.start(serverEnvironment()))
        return run;
    if (server.open(SAMPLE_RATE, item.flags) && item.setUp(server.options)) {
        const double start = nowSeconds();
        double cpuBefore = processCpuSeconds(server.pid());
        double measuredFrom = 0.0;
        // With 30 seconds this gives 34 one-second samples. The cast drops any fraction of the
        // seconds, but the percentage below divides by the time that actually passed.
        const int total = static_cast<int>(seconds) + QUIET_MS / 1000;
        for (int second = 1; second <= total; ++second) {
            // Each wake is aimed at start + second, so a late wake does not push the later ones
            // back. A target already past returns at once.
            std::this_thread::sleep_until(
                std::chrono::steady_clock::now() +
                std::chrono::duration<double>(start + second - nowSeconds()));
            const double cpu = processCpuSeconds(server.pid());
            // CPU seconds used over about one second, times 100, gives the % of a core. The first
            // samples cover the quiet time after the last command.
            run.perSecond.push_back(100.0 * (cpu - cpuBefore));
            cpuBefore = cpu;
            // The CPU reading at second 4 is where the measured wait begins.
            if (second == QUIET_MS / 1000)
                measuredFrom = cpu;
        }
        // For example, 0.06 CPU seconds over 30 s of waiting gives 0.2 %.
        run.percent =
            100.0 * (cpuBefore - measuredFrom) / (nowSeconds() - start - QUIET_MS / 1000.0);
    }
    return run;
}

} // namespace

int main(int argc, char** argv) {
    const double idleSeconds = numberOption(argc, argv, "seconds", 30);
    const int samples = static_cast<int>(numberOption(argc, argv, "samples", 1024));
    const int runs = static_cast<int>(numberOption(argc, argv, "runs", 3));
    const std::vector<Case> cases{
        {"fresh", 0, [](const ExchangeOptions&) { return true; }},
        {"after an environment rang", DEVICE_3D, ringEnvironment},
        {"after 2000 voices played", 0, playVoices},
    };
    std::vector<std::vector<double>> percents(cases.size());
    Table series{"idle CPU over time", {"case", "run", "second", "% of a core"}, {}};
    for (int run = 0; run < runs; ++run)
        for (std::size_t k = 0; k < cases.size(); ++k) {
            // Even runs go in the order 0, 1, 2 and odd runs in the order 2, 1, 0, so no case
            // always follows the same one.
            const std::size_t c = run % 2 == 0 ? k : cases.size() - 1 - k;
            std::fprintf(stderr, "run %d: %s\n", run + 1, cases[c].name.c_str());
            const IdleRun result = waitIdle(cases[c], idleSeconds);
            if (result.percent < 0.0) {
                std::fprintf(stderr, "idle_bench: the server did not serve\n");
                return 1;
            }
            percents[c].push_back(result.percent);
            // Series rows name the case by its index, and number the run and the second from 1.
            for (std::size_t second = 0; second < result.perSecond.size(); ++second)
                series.rows.push_back({std::to_string(c), std::to_string(run + 1),
                                       std::to_string(second + 1),
                                       fixed(result.perSecond[second], 3)});
        }
    // The title shows the first entry of serverEnvironment().
    Table idle{"Whole server waiting " + fixed(idleSeconds, 0) +
                   " s with the output device open (" + serverEnvironment()[0] + "), from " +
                   std::to_string(QUIET_MS / 1000) + " s after the last command, % of a core",
               {"case", "runs", "median", "spread", "goal", "result"},
               {}};
    for (std::size_t c = 0; c < cases.size(); ++c) {
        const double median = summarize(percents[c]).median;
        idle.rows.push_back({cases[c].name, std::to_string(percents[c].size()), fixed(median, 3),
                             spread(percents[c], 3), "<= " + fixed(IDLE_GOAL_PERCENT, 2),
                             median <= IDLE_GOAL_PERCENT ? "met" : "MISSED"});
    }
    printTable(idle);
    writeCsv(idle, "idle.csv");
    writeCsv(series, "idle-series.csv");

    // A separate server in a fresh directory, for the memory figure only.
    BenchServer server("bench-idle");
    ToneSpec tone;
    tone.seconds = 1.0;
    tone.sampleRate = SAMPLE_RATE;
    if (!writeTone(server.dir() / "second.wav", tone)) {
        std::fprintf(stderr, "idle_bench: cannot write the sample file\n");
        return 1;
    }
    if (!server.start(serverEnvironment())) {
        std::fprintf(stderr, "idle_bench: cannot start %s\n", SOUNDSERVER_BINARY);
        return 1;
    }
    if (!server.open(SAMPLE_RATE, 0)) {
        std::fprintf(stderr, "idle_bench: the server did not open\n");
        return 1;
    }
    // Resident size is read after the same settling before and after the loads, so the growth is
    // comparable.
    std::this_thread::sleep_for(std::chrono::milliseconds(SETTLE_MS));
    const long long restingBytes = residentBytes(server.pid());
    const double loadStart = nowSeconds();
    // Returns how many samples loaded, which may be fewer than asked. The PCM figure uses this
    // count, and the exit status compares it to the count asked.
    const int loaded = server.loadSampleSlots("second.wav", samples);
    const double loadSeconds = nowSeconds() - loadStart;
    std::this_thread::sleep_for(std::chrono::milliseconds(SETTLE_MS));
    const long long loadedBytes = residentBytes(server.pid());
    // This counts SAMPLE_RATE frames of BYTES_PER_FRAME bytes for each sample; for 1024 samples
    // that is 90,316,800 bytes.
    const double pcmBytes = static_cast<double>(loaded) * SAMPLE_RATE * BYTES_PER_FRAME;
    const double goalBytes = MEMORY_GOAL_FACTOR * pcmBytes + MEMORY_GOAL_EXTRA_MB * MB;
    server.end();

    Table memory{"Resident memory with one-second samples loaded (16-bit mono, 44100 Hz)",
                 {"samples", "load s", "PCM MB", "VmRSS at rest MB", "VmRSS loaded MB",
                  "growth/PCM", "goal MB", "result"},
                 {{std::to_string(loaded), fixed(loadSeconds, 2), fixed(pcmBytes / MB, 1),
                   fixed(static_cast<double>(restingBytes) / MB, 1),
                   fixed(static_cast<double>(loadedBytes) / MB, 1),
                   fixed(static_cast<double>(loadedBytes - restingBytes) / pcmBytes, 3),
                   fixed(goalBytes / MB, 1),
                   static_cast<double>(loadedBytes) <= goalBytes ? "met" : "MISSED"}}};
    printTable(memory);
    writeCsv(memory, "memory.csv");
    // These paths are rebuilt from resultsDir rather than taken from writeCsv's return values.
    std::printf("written: %s, %s, %s\n", (resultsDir() / "idle.csv").c_str(),
                (resultsDir() / "idle-series.csv").c_str(), (resultsDir() / "memory.csv").c_str());
    // The exit status shows only whether every sample loaded; the idle and memory goals do not
    // change it.
    return loaded == samples ? 0 : 1;
}
