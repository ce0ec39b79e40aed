// The output device lost and regained, against a PulseAudio daemon of the
// benchmark's own: the server plays a looping sample (left) and a stream
// (right); the daemon is killed, the server waits without a device, and a
// new daemon starts. Each round measures
//   - the server's CPU while no device is there (and, beside it, while the
//     first daemon played the same sounds), % of a core;
//   - the time from the new daemon's socket accepting a client to sound on
//     both sides of its sink's monitor;
//   - the stream's position heard on the monitor after the return, against
//     where its clock says it should be.
// Then a server started before any sound server: its CPU while it waits, and
// the time from a daemon starting to sound. Then, once, the same loss with
// 1024 one-second samples loaded: how long the samples take to come back and
// the server's memory after, against the engine's memory goal.
//   device_return_bench [--rounds R] [--lost S] [--samples N]
#include "bench/bench_support.h"

#include "testkit/pulse_daemon.h"
#include "testkit/scratch_dir.h"
#include "testkit/sound_files.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int RATE = 44100;
constexpr double STREAM_SECONDS = 120.0;
constexpr std::uint32_t STREAM_BYTES_PER_FRAME = 4;
constexpr double CPU_GOAL_PERCENT = 1.0;
constexpr double RETURN_GOAL_S = 2.0;
constexpr double POSITION_GOAL_MS = 100.0;
constexpr double MEMORY_GOAL_FACTOR = 1.25;
constexpr double MEMORY_GOAL_EXTRA_MB = 30.0;
constexpr double MB = 1024.0 * 1024.0;
constexpr int BOTH_SIDES = 2;
// CPU is measured from this long after the kill, once the loss is handled.
constexpr double SETTLE_S = 1.0;

struct Round {
    double cpuPlaying = -1.0;
    double cpuLost = -1.0;
    double returnSeconds = -1.0;
    double positionErrorMs = NAN;
};

std::vector<std::string> environmentFor(const fs::path& pulseDir, const fs::path& home) {
    std::vector<std::string> environment = serverEnvironment();
    environment[0] = "ALSOFT_DRIVERS=pulse,alsa";
    environment.push_back("PULSE_SERVER=" + pulseAddress(pulseDir));
    environment.push_back("HOME=" + home.string());
    environment.push_back("XDG_CONFIG_HOME=");
    return environment;
}

ClockReading position(const BenchServer& server) {
    const auto before = PulseClock::now();
    const ExchangeResult result = server.send(CommandBytes(23).put16(2, 1));
    const auto after = PulseClock::now();
    const std::uint32_t bytes = result.reply ? replyAnswer32(*result.reply) : 0;
    return {static_cast<double>(bytes / STREAM_BYTES_PER_FRAME), before + (after - before) / 2};
}

// The server's CPU over the seconds given, % of a core.
double cpuOver(pid_t pid, double seconds) {
    const double cpuBefore = processCpuSeconds(pid);
    const double start = nowSeconds();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    return 100.0 * (processCpuSeconds(pid) - cpuBefore) / (nowSeconds() - start);
}

bool startSounds(BenchServer& server) {
    return server.open(RATE, 0) &&
           server.send(CommandBytes(3).put16(2, 1).putText("loop.wav")).acknowledged &&
           server.send(CommandBytes(7).put16(2, 1).putText("stream.wav").put16(72, 1))
               .acknowledged &&
           server.send(CommandBytes(8).put16(2, 1)).acknowledged &&
           // Native rate, full volume, hard left, looping.
           server
               .send(CommandBytes(4)
                         .put16(2, 1)
                         .put32(4, 0xFFFFFE)
                         .put16(8, 100)
                         .put16(10, 0)
                         .put16(12, 1))
               .acknowledged;
}

Round oneRound(double lostSeconds, const std::vector<float>& reference, const fs::path& files) {
    Round round;
    BenchServer server("bench-return");
    const fs::path pulseDir = server.root() / "pulse";
    fs::create_directories(server.root() / "home");
    for (const char* name : {"loop.wav", "stream.wav"})
        fs::copy_file(files / name, server.dir() / name);
    PulseDaemon first;
    if (!pulseStart(first, pulseDir))
        return round;
    if (!server.start(environmentFor(pulseDir, server.root() / "home")) || !startSounds(server)) {
        pulseKill(first);
        return round;
    }
    {
        MonitorRecording playing;
        if (!playing.start(first) || !awaitSound(playing, BOTH_SIDES, 5000ms)) {
            pulseKill(first);
            return round;
        }
    }
    round.cpuPlaying = cpuOver(server.pid(), lostSeconds - SETTLE_S);
    const ClockReading beforeLoss = position(server);
    pulseKill(first);
    std::this_thread::sleep_for(std::chrono::duration<double>(SETTLE_S));
    round.cpuLost = cpuOver(server.pid(), lostSeconds - SETTLE_S);

    PulseDaemon second;
    if (!pulseStart(second, pulseDir))
        return round;
    MonitorRecording back;
    if (back.start(second)) {
        if (const auto heard = awaitSound(back, BOTH_SIDES, 10000ms)) {
            round.returnSeconds =
                std::chrono::duration<double>(back.frameTime(*heard) - second.answeredAt).count();
            if (const auto error =
                    heardAgainstClock(back, *heard + RATE / 5, beforeLoss, reference))
                round.positionErrorMs = 1000.0 * *error;
        }
    }
    server.end();
    pulseKill(second);
    return round;
}

// A server started while no sound server runs (its daemon's socket not there
// yet), the same sounds playing: its CPU while it waits, % of a core; and the
// time from a daemon starting to sound on its monitor.
Round startedWithoutDevice(double seconds) {
    Round round;
    BenchServer server("bench-return");
    const fs::path pulseDir = server.root() / "pulse";
    fs::create_directories(server.root() / "home");
    ToneSpec tone;
    tone.seconds = 30.0;
    tone.channels = 2;
    ToneSpec loop;
    loop.frequencyHz = 1000.0;
    if (!writeTone(server.dir() / "stream.wav", tone) ||
        !writeTone(server.dir() / "loop.wav", loop) ||
        !server.start(environmentFor(pulseDir, server.root() / "home")) || !startSounds(server))
        return round;
    std::this_thread::sleep_for(std::chrono::duration<double>(SETTLE_S));
    round.cpuLost = cpuOver(server.pid(), seconds - SETTLE_S);
    PulseDaemon daemon;
    MonitorRecording recording;
    if (pulseStart(daemon, pulseDir) && recording.start(daemon))
        if (const auto heard = awaitSound(recording, BOTH_SIDES, 10000ms))
            round.returnSeconds =
                std::chrono::duration<double>(recording.frameTime(*heard) - daemon.answeredAt)
                    .count();
    server.end();
    return round;
}

struct Restore {
    int loaded = 0;
    double pcmMB = 0.0;
    double beforeMB = 0.0;
    double afterMB = 0.0;
    double seconds = -1.0;
};

// Every sample's sound is decoded again after the return, in seconds from
// the new daemon's socket accepting; the server's CPU tells when that work is
// done (to the 10 ms ticks /proc counts in).
Restore restoreSamples(int samples) {
    Restore result;
    BenchServer server("bench-return");
    const fs::path pulseDir = server.root() / "pulse";
    fs::create_directories(server.root() / "home");
    ToneSpec tone;
    tone.seconds = 1.0;
    tone.sampleRate = RATE;
    PulseDaemon first;
    if (!writeTone(server.dir() / "second.wav", tone) || !pulseStart(first, pulseDir))
        return result;
    if (!server.start(environmentFor(pulseDir, server.root() / "home")) || !server.open(RATE, 0)) {
        pulseKill(first);
        return result;
    }
    result.loaded = server.loadSampleSlots("second.wav", samples);
    result.pcmMB = result.loaded * static_cast<double>(RATE) * 2 / MB;
    std::this_thread::sleep_for(1s);
    result.beforeMB = static_cast<double>(residentBytes(server.pid())) / MB;
    pulseKill(first);
    std::this_thread::sleep_for(1s);
    PulseDaemon second;
    if (!pulseStart(second, pulseDir))
        return result;
    // Decoding keeps a core busy: the samples are back once the server,
    // having been busy, has used under 5% of a core for 0.3 s.
    const double start =
        nowSeconds() - std::chrono::duration<double>(PulseClock::now() - second.answeredAt).count();
    double cpu = processCpuSeconds(server.pid());
    bool busy = false;
    double quietSince = -1.0;
    while (nowSeconds() - start < 60.0) {
        std::this_thread::sleep_for(50ms);
        const double now = processCpuSeconds(server.pid());
        const bool quiet = now - cpu < 0.0025;
        cpu = now;
        busy = busy || !quiet;
        if (!busy || !quiet) {
            quietSince = -1.0;
            continue;
        }
        if (quietSince < 0.0)
            quietSince = nowSeconds() - 0.05;
        if (nowSeconds() - quietSince >= 0.3) {
            result.seconds = quietSince - start;
            break;
        }
    }
    result.afterMB = static_cast<double>(residentBytes(server.pid())) / MB;
    server.end();
    pulseKill(second);
    return result;
}

// The rounds' median and spread, leaving out rounds that measured nothing.
std::string measured(std::vector<double> values, int decimals) {
    std::erase_if(values, [](double v) { return std::isnan(v) || v < -1e8; });
    return medianAndSpread(values, decimals);
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = static_cast<int>(numberOption(argc, argv, "rounds", 5));
    const double lostSeconds = numberOption(argc, argv, "lost", 10);
    const int samples = static_cast<int>(numberOption(argc, argv, "samples", 1024));
    if (!pulseToolsInstalled()) {
        std::fprintf(stderr, "device_return_bench: pulseaudio, pactl or parec is missing "
                             "(scripts/install-deps installs them)\n");
        return 1;
    }
    const fs::path files = makeScratchDir("bench-return-files");
    std::vector<float> reference;
    ToneSpec tone;
    tone.frequencyHz = 1000.0;
    if (!writeLocatableStream(files / "stream.wav", STREAM_SECONDS, reference) ||
        !writeTone(files / "loop.wav", tone)) {
        std::fprintf(stderr, "device_return_bench: cannot write the sound files\n");
        return 1;
    }
    Table table{"The output device lost and regained (PulseAudio killed, " + fixed(lostSeconds, 0) +
                    " s without a sound server, a new one started)",
                {"round", "CPU playing %", "CPU without device %", "return to sound s",
                 "stream position error ms"},
                {}};
    std::vector<double> playing, lost, returns, errors;
    for (int round = 1; round <= rounds; ++round) {
        std::fprintf(stderr, "round %d\n", round);
        const Round r = oneRound(lostSeconds, reference, files);
        if (r.cpuLost < 0.0 || r.returnSeconds < 0.0) {
            std::fprintf(stderr, "device_return_bench: round %d did not come back\n", round);
            return 1;
        }
        playing.push_back(r.cpuPlaying);
        lost.push_back(r.cpuLost);
        returns.push_back(r.returnSeconds);
        errors.push_back(r.positionErrorMs);
        table.rows.push_back({std::to_string(round), fixed(r.cpuPlaying, 2), fixed(r.cpuLost, 3),
                              fixed(r.returnSeconds, 3), fixed(r.positionErrorMs, 1)});
    }
    table.rows.push_back({"median (spread)", measured(playing, 2), measured(lost, 3),
                          measured(returns, 3), measured(errors, 1)});
    const double lostMedian = summarize(lost).median;
    const double returnMedian = summarize(returns).median;
    std::vector<double> absolute;
    for (double e : errors)
        absolute.push_back(std::fabs(e));
    const double errorMedian = summarize(absolute).median;
    table.rows.push_back({"goal", "-", "<= " + fixed(CPU_GOAL_PERCENT, 1),
                          "<= " + fixed(RETURN_GOAL_S, 1), "within " + fixed(POSITION_GOAL_MS, 0)});
    table.rows.push_back({"result", "-", lostMedian <= CPU_GOAL_PERCENT ? "met" : "MISSED",
                          returnMedian <= RETURN_GOAL_S ? "met" : "MISSED",
                          errorMedian <= POSITION_GOAL_MS ? "met" : "MISSED"});
    printTable(table);
    writeCsv(table, "device-return.csv");

    Table later{"Started before any sound server (the same sounds playing, " +
                    fixed(lostSeconds, 0) + " s of waiting, then a daemon started)",
                {"round", "CPU without device %", "daemon to sound s"},
                {}};
    std::vector<double> waiting, found;
    for (int round = 1; round <= rounds; ++round) {
        std::fprintf(stderr, "started without a device, round %d\n", round);
        const Round r = startedWithoutDevice(lostSeconds);
        if (r.cpuLost < 0.0 || r.returnSeconds < 0.0) {
            std::fprintf(stderr,
                         "device_return_bench: a server started without a device did "
                         "not get one in round %d\n",
                         round);
            return 1;
        }
        waiting.push_back(r.cpuLost);
        found.push_back(r.returnSeconds);
        later.rows.push_back(
            {std::to_string(round), fixed(r.cpuLost, 3), fixed(r.returnSeconds, 3)});
    }
    later.rows.push_back({"median (spread)", measured(waiting, 3), measured(found, 3)});
    later.rows.push_back(
        {"goal", "<= " + fixed(CPU_GOAL_PERCENT, 1), "<= " + fixed(RETURN_GOAL_S, 1)});
    later.rows.push_back({"result",
                          summarize(waiting).median <= CPU_GOAL_PERCENT ? "met" : "MISSED",
                          summarize(found).median <= RETURN_GOAL_S ? "met" : "MISSED"});
    printTable(later);
    writeCsv(later, "device-return-later.csv");

    const Restore restore = restoreSamples(samples);
    const double goalMB = MEMORY_GOAL_FACTOR * restore.pcmMB + MEMORY_GOAL_EXTRA_MB;
    Table memory{"One-second samples (16-bit mono, 44100 Hz) decoded again for the new device",
                 {"samples", "PCM MB", "VmRSS before MB", "decoded again in s", "VmRSS after MB",
                  "goal MB", "result"},
                 {{std::to_string(restore.loaded), fixed(restore.pcmMB, 1),
                   fixed(restore.beforeMB, 1), fixed(restore.seconds, 2), fixed(restore.afterMB, 1),
                   fixed(goalMB, 1), restore.afterMB <= goalMB ? "met" : "MISSED"}}};
    printTable(memory);
    writeCsv(memory, "device-return-memory.csv");
    std::error_code ignored;
    fs::remove_all(files, ignored);
    return 0;
}
