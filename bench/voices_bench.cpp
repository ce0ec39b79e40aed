// Play time against the number of voices sounding: looping voices added one
// play at a time, up to 2048, on OpenAL Soft's null backend with its mixer
// running in real time. Our engine (which sizes the library's voice storage
// at open and grows it from its own thread) beside raw OpenAL Soft doing the
// same plays on a context opened the same way. Each arm runs in a fresh
// process, the arms take turns, the first arm alternating between rounds.
//
// Besides the play times: how long opening takes, and the mixer's worst
// lateness (how far OpenAL Soft's device clock fell behind the wall clock,
// beyond its usual one period), which shows the mixer blocked by a growth.
//
// Usage: voices_bench [--rounds N] [--voices N] [--pace-ms MS]
#include "bench/bench_support.h"
#include "engine/engine.h"
#include "testkit/scratch_dir.h"
#include "testkit/sound_files.h"

#ifndef AL_ALEXT_PROTOTYPES
#define AL_ALEXT_PROTOTYPES
#endif
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <numbers>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int RATE = 44100;
constexpr int STEP_VOICES = 128;
// The goals: no play over 3 ms up to this many voices, opening under 100 ms.
constexpr int GOAL_VOICES = 1024;
constexpr double GOAL_PLAY_MS = 3.0;
constexpr double GOAL_OPEN_MS = 100.0;
// The context attributes the engine asks for, so both arms get the same
// source limits from the library.
constexpr ALCint MONO_SOURCES = 4096;
constexpr ALCint STEREO_SOURCES = 512;

enum class Arm { Ours, Raw };

const char* armName(Arm arm) {
    return arm == Arm::Ours ? "ours" : "raw OpenAL Soft";
}

// What one arm's process reports: the open time, each play's time and the
// mixer's worst lateness, in ms.
struct Run {
    double openMs = 0.0;
    // Up to the goal's voice count, and beyond it.
    double latenessMs = 0.0;
    double latenessBeyondMs = 0.0;
    double periodMs = 0.0;
    std::vector<double> playMs;
};

double nowMs() {
    return std::chrono::duration<double, std::milli>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Samples the device clock against the wall clock while the plays go on.
class MixerWatch {
  public:
    explicit MixerWatch(ALCdevice* watched) : device(watched) {
        clock = reinterpret_cast<LPALCGETINTEGER64VSOFT>(
            alcGetProcAddress(device, "alcGetInteger64vSOFT"));
        if (clock != nullptr && alcIsExtensionPresent(device, "ALC_SOFT_device_clock"))
            thread = std::thread([this] { watch(); });
    }
    ~MixerWatch() { stop(); }

    // The spread of wall minus device time beyond its least value since the
    // last mark: one period as the clock steps, more when the mixer was held
    // up.
    double mark() {
        std::lock_guard<std::mutex> lock(figures);
        const double spread = worst - least;
        worst = -1e300;
        return spread;
    }
    double stop() {
        done = true;
        if (thread.joinable())
            thread.join();
        return mark();
    }

  private:
    void watch() {
        while (!done) {
            ALCint64SOFT deviceNs = 0;
            clock(device, ALC_DEVICE_CLOCK_SOFT, 1, &deviceNs);
            const double behind = nowMs() - static_cast<double>(deviceNs) / 1e6;
            std::lock_guard<std::mutex> lock(figures);
            least = std::min(least, behind);
            worst = std::max(worst, behind);
            std::this_thread::sleep_for(std::chrono::microseconds(250));
        }
    }

    ALCdevice* device;
    LPALCGETINTEGER64VSOFT clock = nullptr;
    std::thread thread;
    std::atomic<bool> done{false};
    std::mutex figures;
    double least = 1e300;
    double worst = -1e300;
};

double periodMs(ALCdevice* device) {
    ALCint refresh = 0;
    alcGetIntegerv(device, ALC_REFRESH, 1, &refresh);
    return refresh > 0 ? 1000.0 / refresh : 0.0;
}

void pace(double paceMs) {
    if (paceMs > 0)
        std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(paceMs));
}

Run runOurs(const fs::path& sound, int voices, double paceMs) {
    Run run;
    const double opening = nowMs();
    if (BASS_Init(-1, RATE, 0, nullptr) == 0) {
        std::fprintf(stderr, "voices_bench: the engine did not open\n");
        return run;
    }
    run.openMs = nowMs() - opening;
    const EngineHandle sample = BASS_SampleLoad(false, sound.c_str(), 0, 0, 65535, 0);
    if (sample == 0)
        std::fprintf(stderr, "voices_bench: the engine did not load %s\n", sound.c_str());
    ALCdevice* device = alcGetContextsDevice(alcGetCurrentContext());
    run.periodMs = periodMs(device);
    MixerWatch watch(device);
    for (int i = 0; i < voices && sample != 0; ++i) {
        const double start = nowMs();
        const EngineHandle channel = BASS_SamplePlayEx(sample, 0, -1, 100, 0, true);
        run.playMs.push_back(nowMs() - start);
        if (channel == 0)
            break;
        if (i + 1 == GOAL_VOICES)
            run.latenessMs = watch.mark();
        pace(paceMs);
    }
    run.latenessBeyondMs = watch.stop();
    BASS_Free();
    return run;
}

// The one-second tone both arms play, as written to the engine's file.
std::vector<float> pcm;

Run runRaw(int voices, double paceMs) {
    Run run;
    const double opening = nowMs();
    ALCdevice* device = alcOpenDevice(nullptr);
    if (device == nullptr)
        return run;
    const ALCint attrs[] = {
        ALC_MONO_SOURCES, MONO_SOURCES, ALC_STEREO_SOURCES, STEREO_SOURCES, ALC_FREQUENCY, RATE, 0};
    ALCcontext* context = alcCreateContext(device, attrs);
    if (context == nullptr || alcMakeContextCurrent(context) == ALC_FALSE) {
        alcCloseDevice(device);
        return run;
    }
    run.openMs = nowMs() - opening;
    run.periodMs = periodMs(device);
    std::vector<short> pcm16(pcm.size());
    std::transform(pcm.begin(), pcm.end(), pcm16.begin(),
                   [](float v) { return static_cast<short>(v * 32767.0f); });
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, AL_FORMAT_MONO16, pcm16.data(),
                 static_cast<ALsizei>(pcm16.size() * sizeof(short)), RATE);
    std::vector<ALuint> sources(static_cast<std::size_t>(voices));
    MixerWatch watch(device);
    for (int i = 0; i < voices; ++i) {
        // The engine's play: take a source, set it up, start it.
        const double start = nowMs();
        alGenSources(1, &sources[static_cast<std::size_t>(i)]);
        const ALuint source = sources[static_cast<std::size_t>(i)];
        alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
        alSourcei(source, AL_LOOPING, AL_TRUE);
        alSourcePlay(source);
        run.playMs.push_back(nowMs() - start);
        if (alGetError() != AL_NO_ERROR)
            break;
        if (i + 1 == GOAL_VOICES)
            run.latenessMs = watch.mark();
        pace(paceMs);
    }
    run.latenessBeyondMs = watch.stop();
    alDeleteSources(static_cast<ALsizei>(sources.size()), sources.data());
    alDeleteBuffers(1, &buffer);
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    alcCloseDevice(device);
    return run;
}

// Runs one arm in a fresh process; its figures come back through a file.
bool runInChild(Arm arm, const fs::path& sound, int voices, double paceMs, Run& run) {
    const fs::path out = fs::temp_directory_path() / ("voices_bench." + std::to_string(getpid()));
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
        const Run measured =
            arm == Arm::Ours ? runOurs(sound, voices, paceMs) : runRaw(voices, paceMs);
        std::ofstream file(out);
        file << measured.openMs << ' ' << measured.latenessMs << ' ' << measured.latenessBeyondMs
             << ' ' << measured.periodMs << ' ' << measured.playMs.size() << '\n';
        for (double ms : measured.playMs)
            file << ms << '\n';
        file.close();
        _exit(file ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    std::ifstream file(out);
    std::size_t count = 0;
    file >> run.openMs >> run.latenessMs >> run.latenessBeyondMs >> run.periodMs >> count;
    run.playMs.resize(count);
    for (double& ms : run.playMs)
        file >> ms;
    fs::remove(out);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && file && count > 0;
}

std::string spread(const std::vector<double>& values, int decimals) {
    const Summary summary = summarize(values);
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    return fixed(summary.median, decimals) + " (" + fixed(*low, decimals) + "-" +
           fixed(*high, decimals) + ")";
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = std::max(3, static_cast<int>(numberOption(argc, argv, "rounds", 3)));
    const int voices = static_cast<int>(numberOption(argc, argv, "voices", 2048));
    // A client's commands come at most every 2 ms through the server; plays
    // in-process come faster, but not so fast that the mixer never runs.
    const double paceMs = numberOption(argc, argv, "pace-ms", 0.5);
    for (const std::string& setting : serverEnvironment()) {
        const auto equals = setting.find('=');
        setenv(setting.substr(0, equals).c_str(), setting.substr(equals + 1).c_str(), 1);
    }

    const fs::path dir = makeScratchDir("voices_bench");
    for (int i = 0; i < RATE; ++i)
        pcm.push_back(0.5f *
                      static_cast<float>(std::sin(2.0 * std::numbers::pi * 440.0 * i / RATE)));
    const fs::path sound = dir / "tone.wav";
    if (!writeWav16(sound, pcm, 1, RATE)) {
        std::fprintf(stderr, "voices_bench: cannot write %s\n", sound.c_str());
        return 1;
    }

    // Per arm: every round's runs.
    std::vector<Run> runs[2];
    for (int round = 0; round < rounds; ++round) {
        const Arm first = round % 2 == 0 ? Arm::Ours : Arm::Raw;
        for (Arm arm : {first, first == Arm::Ours ? Arm::Raw : Arm::Ours}) {
            Run run;
            if (!runInChild(arm, sound, voices, paceMs, run)) {
                std::fprintf(stderr, "voices_bench: %s failed in round %d\n", armName(arm),
                             round + 1);
                fs::remove_all(dir);
                return 1;
            }
            runs[static_cast<int>(arm)].push_back(std::move(run));
        }
    }
    fs::remove_all(dir);

    Table table;
    table.title = "Play time against voices sounding (ms; " + std::to_string(rounds) +
                  " rounds, each arm in a fresh process; goal: max <= " + fixed(GOAL_PLAY_MS, 0) +
                  " up to " + std::to_string(GOAL_VOICES) + " voices)";
    table.columns = {"voices", "ours max", "ours p99", "raw max", "raw p99", "goal", "ours over"};
    bool met = true;
    for (int high = STEP_VOICES; high <= voices; high += STEP_VOICES) {
        std::vector<std::string> row{std::to_string(high)};
        std::string oursOver;
        for (Arm arm : {Arm::Ours, Arm::Raw}) {
            std::vector<double> step;
            for (const Run& run : runs[static_cast<int>(arm)])
                for (int i = high - STEP_VOICES;
                     i < high && i < static_cast<int>(run.playMs.size()); ++i)
                    step.push_back(run.playMs[static_cast<std::size_t>(i)]);
            const double worst = step.empty() ? 0.0 : *std::max_element(step.begin(), step.end());
            if (arm == Arm::Ours && high <= GOAL_VOICES && worst > GOAL_PLAY_MS)
                met = false;
            row.push_back(fixed(worst, 3));
            row.push_back(fixed(summarize(step).p99, 3));
            // One slow play in thousands may be the machine's preemption as
            // well as the engine's doing: the count tells which.
            if (arm == Arm::Ours) {
                const auto over = std::count_if(step.begin(), step.end(),
                                                [](double ms) { return ms > GOAL_PLAY_MS; });
                oursOver = std::to_string(over) + " of " + std::to_string(step.size());
            }
        }
        row.push_back(high <= GOAL_VOICES ? "max <= " + fixed(GOAL_PLAY_MS, 0) : "-");
        row.push_back(oursOver);
        table.rows.push_back(row);
    }
    printTable(table);
    writeCsv(table, "voices.csv");

    Table opening;
    opening.title = "Opening, and the longest the mixer was held up while voices were added (ms, "
                    "median (min-max) of the rounds)";
    opening.columns = {"arm",  "open",
                       "goal", "mixer held, to " + std::to_string(GOAL_VOICES),
                       "goal", "mixer held, beyond"};
    bool openMet = true;
    bool mixerMet = true;
    const double period = runs[0].front().periodMs;
    for (Arm arm : {Arm::Ours, Arm::Raw}) {
        std::vector<double> open;
        std::vector<double> held;
        std::vector<double> heldBeyond;
        // The device clock steps by a period: lateness past that is time the
        // mixer could not run.
        for (const Run& run : runs[static_cast<int>(arm)]) {
            open.push_back(run.openMs);
            held.push_back(std::max(0.0, run.latenessMs - run.periodMs));
            heldBeyond.push_back(std::max(0.0, run.latenessBeyondMs - run.periodMs));
        }
        const bool ours = arm == Arm::Ours;
        if (ours) {
            openMet = summarize(open).median < GOAL_OPEN_MS;
            mixerMet = *std::max_element(held.begin(), held.end()) <= period;
        }
        opening.rows.push_back({armName(arm), spread(open, 1),
                                ours ? "< " + fixed(GOAL_OPEN_MS, 0) : "-", spread(held, 1),
                                ours ? "<= one period (" + fixed(period, 1) + ")" : "-",
                                voices > GOAL_VOICES ? spread(heldBeyond, 1) : "-"});
    }
    printTable(opening);
    writeCsv(opening, "voices-open.csv");
    std::printf("\nplays up to %d voices: %s; opening: %s; mixer up to %d voices: %s\n",
                GOAL_VOICES, met ? "met" : "NOT met", openMet ? "met" : "NOT met", GOAL_VOICES,
                mixerMet ? "met" : "NOT met");
    return 0;
}
