// Sample figures: a play (code 4) and a full flat batch (code 19, 63 plays)
// from signal to acknowledgement through the real binary; the same commands
// carried out in-process on the real engine; and loading 1024 one-second
// 44.1 kHz WAV samples through the engine, with the memory they take.
//
// Usage: sample_bench [path of soundserver, default the one built beside it]
#include "bench/bench_engine.h"
#include "bench/bench_support.h"
#include "client/command_builder.h"
#include "engine/core/loopback.h"
#include "engine/engine.h"
#include "server/dispatch.h"
#include "testkit/scratch_dir.h"
#include "testkit/sound_files.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Every timed loop runs this many rounds, and each round times one play command and one flat
// batch, so each summary covers 200 round trips.
constexpr int ROUNDS = 200;
// The batch has this many entries, for slots 1 to 63, and both runs load those 63 slots first so
// that every entry names a loaded slot.
constexpr int FLAT_BATCH_ENTRIES = 63;
constexpr int LOADED_SAMPLES = 1024;
// The same rate is used for the tone files and for the PCM size the loading figures compare
// against, so the two stay in step.
constexpr int WAV_RATE = 44100;

// Only differences between two readings mean anything here, because the steady clock's epoch is
// unspecified.
double nowMs() {
    return std::chrono::duration<double, std::milli>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A mono 16-bit PCM WAV of a sine tone.
bool writeToneWav(const fs::path& path, double seconds, double hz) {
    ToneSpec tone;
    tone.frequencyHz = hz;
    tone.seconds = seconds;
    tone.sampleRate = WAV_RATE;
    // The amplitude is given as a fraction of 16-bit full scale: 12000 / 32767 is about 0.37.
    tone.amplitude = 12000.0 / 32767.0;
    return writeTone(path, tone);
}

// Resident size of this process in KiB, rounded down. The loading figures subtract one reading
// from another.
long long residentKb() {
    return residentBytes(getpid()) / 1024;
}

CommandBytes playCommand() {
    return CommandBytes(4).put16(2, 1).put32(4, 0xFFFFFF).put16(8, 60).put16(10, 100).put16(12, 0);
}

// Entry k starts at 12 + 16 k and names slot k + 1. The last entry, k = 62, starts at 1004 and its
// last field ends at byte 1015. The two small fields cycle: k = 12 gives 12 % 7 = 5 and 12 % 5 =
// 2.
CommandBytes flatBatchCommand() {
    CommandBytes batch(19);
    batch.put16(2, 0).put16(4, 0).put16(6, 270).put16(8, FLAT_BATCH_ENTRIES);
    for (int k = 0; k < FLAT_BATCH_ENTRIES; ++k) {
        const std::size_t entry = 12 + 16 * static_cast<std::size_t>(k);
        batch.put16(entry, static_cast<std::uint32_t>(k + 1))
            .put32(entry + 2, 0xFFFFFF)
            .put16(entry + 6, 100)
            .put16(entry + 8, static_cast<std::uint32_t>(k % 7))
            .put16(entry + 10, static_cast<std::uint32_t>(k % 5));
    }
    return batch;
}

// Code 3 with the slot at offset 2 and the name boom.wav. Each caller writes boom.wav into its
// folder before sending this.
CommandBytes loadCommand(int slot) {
    return CommandBytes(3).put16(2, static_cast<std::uint32_t>(slot)).putText("boom.wav");
}

// The tone is written into the server's own folder before the binary starts. The 63 slots are
// loaded, and then each round sends a play and then a batch, so both commands see the same server
// state. Figures are printed only when every exchange was acknowledged.
bool throughBinary(const fs::path& binary) {
    BenchServer server("sample-bench-exchange");
    if (!writeToneWav(server.dir() / "boom.wav", 0.05, 441.0))
        return false;
    if (!server.start(binary, serverEnvironment())) {
        std::fprintf(stderr, "cannot start %s\n", binary.c_str());
        return false;
    }
    // This is set before the first exchange, so every exchange polls at 20 µs, the opening one
    // included.
    server.options.pollMicroseconds = 20;
    bool ok = server.open(44100, 0);
    // Loading stops at the first slot that is not acknowledged. ok then stays false, and the timed
    // loop never runs.
    for (int slot = 1; ok && slot <= FLAT_BATCH_ENTRIES; ++slot)
        ok = server.send(loadCommand(slot)).acknowledged;
    std::vector<double> play;
    std::vector<double> batch;
    for (int k = 0; ok && k < ROUNDS; ++k) {
        const ExchangeResult one = server.send(playCommand());
        const ExchangeResult many = server.send(flatBatchCommand());
        ok = one.acknowledged && many.acknowledged;
        play.push_back(one.roundTripMs);
        batch.push_back(many.roundTripMs);
    }
    // The server is ended before ok is checked, so a failed run still stops it.
    server.end();
    if (!ok) {
        std::fprintf(stderr, "an exchange was not acknowledged\n");
        return false;
    }
    const Summary p = summarize(play);
    const Summary b = summarize(batch);
    std::printf("through %s, signal to acknowledgement, %d rounds (ms):\n", binary.c_str(), ROUNDS);
    std::printf("  code 4 play sample         median %7.3f  p99 %7.3f\n", p.median, p.p99);
    std::printf("  code 19 flat batch (63)    median %7.3f  p99 %7.3f\n", b.median, b.p99);
    return true;
}

// The commands as the dispatcher carries them out, on the real engine,
// without the exchange files and their polling.
void inProcess() {
    // The 63 loads are not timed. They all reuse this one state, and its command bytes are
    // overwritten before each carryOutCommand.
    const auto state = std::make_unique<ServerState>();
    for (int slot = 1; slot <= FLAT_BATCH_ENTRIES; ++slot) {
        state->command.bytes = loadCommand(slot).bytes;
        carryOutCommand(*state);
    }
    std::vector<double> play;
    std::vector<double> batch;
    float scratch[2 * 64];
    for (int k = 0; k < ROUNDS; ++k) {
        // The command is built before start is read, so building it stays outside the timing.
        state->command.bytes = playCommand().bytes;
        double start = nowMs();
        carryOutCommand(*state);
        play.push_back(nowMs() - start);
        state->command.bytes = flatBatchCommand().bytes;
        start = nowMs();
        carryOutCommand(*state);
        batch.push_back(nowMs() - start);
        // Between rounds, and outside the timings, the engine renders 64 frames into scratch (2
        // floats per frame).
        engineRender(scratch, 64);
    }
    const Summary p = summarize(play);
    const Summary b = summarize(batch);
    std::printf("in-process on the real engine (ms):\n");
    std::printf("  code 4 play sample         median %7.4f  p99 %7.4f\n", p.median, p.p99);
    std::printf("  code 19 flat batch (63)    median %7.4f  p99 %7.4f\n", b.median, b.p99);
}

// Writing the 1024 files is not timed. Each file holds 44100 × 2 = 88,200 bytes of PCM.
void loading(const fs::path& dir) {
    std::vector<std::string> names;
    for (int k = 0; k < LOADED_SAMPLES; ++k) {
        names.push_back((dir / ("s" + std::to_string(k) + ".wav")).string());
        writeToneWav(names.back(), 1.0, 200.0 + k);
    }
    const long long before = residentKb();
    const double start = nowMs();
    int loaded = 0;
    for (const std::string& name : names)
        loaded += BASS_SampleLoad(false, name.c_str(), 0, 0, 10, 0x20000) != 0 ? 1 : 0;
    const double elapsed = nowMs() - start;
    const long long grown = residentKb() - before;
    // 1024 × 44100 × 2 bytes = 90,316,800 bytes, about 86.1 MB. The printed goal is then 1.25 ×
    // 86.1 + 30, about 137.7 MB.
    const double pcmMb = LOADED_SAMPLES * WAV_RATE * 2.0 / (1024.0 * 1024.0);
    std::printf("loading %d one-second 44.1 kHz mono 16-bit WAV samples through the engine:\n",
                LOADED_SAMPLES);
    std::printf("  loaded %d in %.1f ms (%.3f ms each)\n", loaded, elapsed,
                elapsed / LOADED_SAMPLES);
    std::printf("  resident memory grew by %.1f MB for %.1f MB of PCM (goal: under %.1f MB)\n",
                static_cast<double>(grown) / 1024.0, pcmMb, 1.25 * pcmMb + 30.0);
}

} // namespace

int main(int argc, char** argv) {
    // A path in argv[1] replaces the binary built beside this one.
    const fs::path binary = argc > 1 ? fs::path(argv[1]) : fs::path(SOUNDSERVER_BINARY);
    // The binary run comes first, before this process takes on the server environment and opens an
    // engine of its own.
    const bool exchanged = throughBinary(binary);

    useServerEnvironmentHere();
    const EnteredScratchDir scratch("sample-bench-engine", "work");
    const fs::path dir = scratch.path() / "work";
    if (!openEngineHere("sample_bench", EngineOutput::Loopback, 44100))
        return 1;
    writeToneWav(dir / "boom.wav", 0.05, 441.0);
    inProcess();
    // The engine is freed and opened again, so the loading figures start from an engine that holds
    // none of the samples inProcess loaded.
    BASS_Free();
    if (!openEngineHere("sample_bench", EngineOutput::Loopback, 44100))
        return 1;
    loading(dir);
    BASS_Free();
    // The exit code depends on the binary exchange and the two engine openings. The in-process and
    // loading figures are only printed.
    return exchanged ? 0 : 1;
}
