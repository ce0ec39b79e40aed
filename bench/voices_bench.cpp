// Play time against the number of voices sounding: looping voices added one
// play at a time, up to 4096, on OpenAL Soft's null backend with its mixer
// running in real time. Our engine (which mixes a set number of voices and
// keeps the rest virtual, its voice storage never growing) beside raw OpenAL
// Soft doing the same plays on a context opened the same way (whose voice
// storage doubles inside the plays that cross 256, 512, 1024 and 2048).
// Each arm runs in a fresh process, the arms take turns, the first arm
// alternating between rounds.
//
// Beside the play times: the mixer's lateness in each step of voices added
// (how far OpenAL Soft's device clock fell behind the wall clock, beyond its
// usual one period), which shows the mixer held up; and the opening, ours
// against OpenAL Soft's own device and context opening, in rounds of fresh
// processes of their own.
//
// A virtual machine's host may stop a CPU for milliseconds now and then
// (bench/machine_stalls.h): the goals are judged on each play's and each
// step's time less the machine's stalls within it, and the table shows how
// many slow plays those stalls account for.
//
// Usage: voices_bench [--rounds N] [--voices N] [--pace-ms MS] [--open-rounds N]
#include "bench/bench_engine.h"
#include "bench/bench_support.h"
#include "bench/machine_stalls.h"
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
// The goals: no play over 3 ms and the mixer held up no longer than one
// period, at any count of voices; an opening at most 1.5 times OpenAL Soft's
// own plus 20 ms.
constexpr double GOAL_PLAY_MS = 3.0;
constexpr double GOAL_OPEN_RATIO = 1.5;
constexpr double GOAL_OPEN_PLUS_MS = 20.0;
// The context attributes the engine asks for, so both arms get the same
// source limits from the library.
constexpr ALCint MONO_SOURCES = 4096;
constexpr ALCint STEREO_SOURCES = 512;
// The engine's output periods, which it asks OpenAL Soft for through its
// configuration: the raw arm is given the same.
constexpr int PERIOD_FRAMES = 256;

enum class Arm { Ours, Raw };

const char* armName(Arm arm) {
    return arm == Arm::Ours ? "ours" : "raw OpenAL Soft";
}

// What one arm's process reports, in ms: the open time, each play's time,
// the device clock's lateness in each step of voices and its period; beside
// each play and each step, the machine's stalls within it (for a step, the
// longest).
struct Run {
    double openMs = 0.0;
    double periodMs = 0.0;
    bool stallsWitnessed = false;
    std::vector<double> latenessMs;
    std::vector<double> stepStallMs;
    std::vector<double> playMs;
    std::vector<double> playStallMs;
};

double nowMs() {
    return steadyMs();
}

// When each play began and ended, and where each step of voices ended.
struct PlayTimes {
    std::vector<double> begin;
    std::vector<double> end;
    std::vector<double> stepEnd;

    void played(double from) {
        begin.push_back(from);
        end.push_back(nowMs());
    }
};

// The plays' and steps' times, and the machine's stalls within them.
void takeTimes(const PlayTimes& times, const MachineStalls& witness, double firstMs, Run& run) {
    const std::vector<MachineStalls::Span> stalls = witness.stalls();
    run.stallsWitnessed = witness.trusted();
    for (std::size_t i = 0; i < times.begin.size(); ++i) {
        run.playMs.push_back(times.end[i] - times.begin[i]);
        run.playStallMs.push_back(stalledWithin(stalls, times.begin[i], times.end[i]));
    }
    // The mixer's lateness from a stall may be read a little after it, in
    // the next step.
    constexpr double LATENESS_READ_MS = 10.0;
    double stepBegin = firstMs;
    for (double stepEnd : times.stepEnd) {
        run.stepStallMs.push_back(longestWithin(stalls, stepBegin - LATENESS_READ_MS, stepEnd));
        stepBegin = stepEnd;
    }
}

// Samples the device clock against the wall clock while the plays go on.
// A reading waits for a mix in progress to end, but a held-up mixer catches
// up one period's mix at a time, so its lateness shows in the readings
// between them.
class MixerWatch {
    static constexpr double READING_SPAN_MS = 0.25;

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
        return std::max(spread, 0.0);
    }
    void stop() {
        done = true;
        if (thread.joinable())
            thread.join();
    }

  private:
    void watch() {
        while (!done) {
            ALCint64SOFT deviceNs = 0;
            const double before = nowMs();
            clock(device, ALC_DEVICE_CLOCK_SOFT, 1, &deviceNs);
            const double after = nowMs();
            // A reading this thread was held up in says when the clock was
            // read only within its span: it is left out.
            if (after - before <= READING_SPAN_MS) {
                const double behind = after - static_cast<double>(deviceNs) / 1e6;
                std::lock_guard<std::mutex> lock(figures);
                least = std::min(least, behind);
                worst = std::max(worst, behind);
            }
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

// The raw arm's configuration: the tests' settings and the engine's periods.
void configureRaw(const fs::path& dir) {
    const fs::path conf = dir / "raw-alsoft.conf";
    std::ifstream shared(BENCH_ALSOFT_CONF);
    std::ofstream out(conf);
    out << "[general]\nperiod_size = " << PERIOD_FRAMES << "\n" << shared.rdbuf();
    out.close();
    setenv("ALSOFT_CONF", conf.c_str(), 1);
}

// OpenAL Soft's own opening: the device, and a context with the engine's
// source limits made current.
ALCcontext* openRaw() {
    ALCdevice* device = alcOpenDevice(nullptr);
    if (device == nullptr)
        return nullptr;
    const ALCint attrs[] = {
        ALC_MONO_SOURCES, MONO_SOURCES, ALC_STEREO_SOURCES, STEREO_SOURCES, ALC_FREQUENCY, RATE, 0};
    ALCcontext* context = alcCreateContext(device, attrs);
    if (context == nullptr || alcMakeContextCurrent(context) == ALC_FALSE) {
        if (context != nullptr)
            alcDestroyContext(context);
        alcCloseDevice(device);
        return nullptr;
    }
    return context;
}

void closeRaw(ALCcontext* context) {
    ALCdevice* device = alcGetContextsDevice(context);
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    alcCloseDevice(device);
}

Run runOurs(const fs::path& sound, int voices, double paceMs) {
    Run run;
    const double opening = nowMs();
    if (!openEngineHere("voices_bench", EngineOutput::Device, RATE))
        return run;
    run.openMs = nowMs() - opening;
    if (voices == 0) {
        BASS_Free();
        return run;
    }
    const EngineHandle sample = BASS_SampleLoad(false, sound.c_str(), 0, 0, 65535, 0);
    if (sample == 0)
        std::fprintf(stderr, "voices_bench: the engine did not load %s\n", sound.c_str());
    ALCdevice* device = alcGetContextsDevice(alcGetCurrentContext());
    run.periodMs = periodMs(device);
    MachineStalls witness;
    MixerWatch watch(device);
    watch.mark();
    PlayTimes times;
    const double first = nowMs();
    for (int i = 0; i < voices && sample != 0; ++i) {
        const double start = nowMs();
        const EngineHandle channel = BASS_SamplePlayEx(sample, 0, -1, 100, 0, true);
        times.played(start);
        if (channel == 0) {
            std::fprintf(stderr, "voices_bench: ours refused play %d\n", i + 1);
            break;
        }
        if ((i + 1) % STEP_VOICES == 0 || i + 1 == voices) {
            run.latenessMs.push_back(watch.mark());
            times.stepEnd.push_back(nowMs());
        }
        pace(paceMs);
    }
    watch.stop();
    witness.stop();
    takeTimes(times, witness, first, run);
    BASS_Free();
    return run;
}

// The one-second tone both arms play, as written to the engine's file.
std::vector<float> pcm;

Run runRaw(const fs::path& dir, int voices, double paceMs) {
    Run run;
    configureRaw(dir);
    const double opening = nowMs();
    ALCcontext* context = openRaw();
    if (context == nullptr)
        return run;
    run.openMs = nowMs() - opening;
    if (voices == 0) {
        closeRaw(context);
        return run;
    }
    ALCdevice* device = alcGetContextsDevice(context);
    run.periodMs = periodMs(device);
    std::vector<short> pcm16(pcm.size());
    std::transform(pcm.begin(), pcm.end(), pcm16.begin(),
                   [](float v) { return static_cast<short>(v * 32767.0f); });
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, AL_FORMAT_MONO16, pcm16.data(),
                 static_cast<ALsizei>(pcm16.size() * sizeof(short)), RATE);
    std::vector<ALuint> sources(static_cast<std::size_t>(voices));
    MachineStalls witness;
    MixerWatch watch(device);
    watch.mark();
    PlayTimes times;
    const double first = nowMs();
    for (int i = 0; i < voices; ++i) {
        // The engine's play: take a source, set it up, start it.
        const double start = nowMs();
        alGenSources(1, &sources[static_cast<std::size_t>(i)]);
        const ALuint source = sources[static_cast<std::size_t>(i)];
        alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
        alSourcei(source, AL_LOOPING, AL_TRUE);
        alSourcePlay(source);
        times.played(start);
        if (alGetError() != AL_NO_ERROR)
            break;
        if ((i + 1) % STEP_VOICES == 0 || i + 1 == voices) {
            run.latenessMs.push_back(watch.mark());
            times.stepEnd.push_back(nowMs());
        }
        pace(paceMs);
    }
    watch.stop();
    witness.stop();
    takeTimes(times, witness, first, run);
    alDeleteSources(static_cast<ALsizei>(sources.size()), sources.data());
    alDeleteBuffers(1, &buffer);
    closeRaw(context);
    return run;
}

// Runs one arm in a fresh process; its figures come back through a file. No
// voices: the opening alone.
bool runInChild(Arm arm, const fs::path& dir, int voices, double paceMs, Run& run) {
    const fs::path out = dir / ("figures." + std::to_string(getpid()));
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
        const Run measured = arm == Arm::Ours ? runOurs(dir / "tone.wav", voices, paceMs)
                                              : runRaw(dir, voices, paceMs);
        std::ofstream file(out);
        file << measured.openMs << ' ' << measured.periodMs << ' ' << measured.stallsWitnessed
             << ' ' << measured.latenessMs.size() << ' ' << measured.playMs.size() << '\n';
        for (std::size_t k = 0; k < measured.latenessMs.size(); ++k)
            file << measured.latenessMs[k] << ' ' << measured.stepStallMs[k] << '\n';
        for (std::size_t k = 0; k < measured.playMs.size(); ++k)
            file << measured.playMs[k] << ' ' << measured.playStallMs[k] << '\n';
        file.close();
        _exit(file && measured.openMs > 0.0 ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    std::ifstream file(out);
    std::size_t steps = 0;
    std::size_t plays = 0;
    file >> run.openMs >> run.periodMs >> run.stallsWitnessed >> steps >> plays;
    run.latenessMs.resize(steps);
    run.stepStallMs.resize(steps);
    for (std::size_t k = 0; k < steps; ++k)
        file >> run.latenessMs[k] >> run.stepStallMs[k];
    run.playMs.resize(plays);
    run.playStallMs.resize(plays);
    for (std::size_t k = 0; k < plays; ++k)
        file >> run.playMs[k] >> run.playStallMs[k];
    fs::remove(out);
    // A play refused ends the run; the steps up to it are reported.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && file && (voices == 0 || plays > 0);
}

double largest(const std::vector<double>& values) {
    return values.empty() ? 0.0 : *std::max_element(values.begin(), values.end());
}

// Every round of both arms, each in fresh processes, the first arm
// alternating; false when a run failed.
bool runRounds(int rounds, const fs::path& dir, int voices, double paceMs,
               std::vector<Run> (&runs)[2]) {
    for (int round = 0; round < rounds; ++round) {
        const Arm first = round % 2 == 0 ? Arm::Ours : Arm::Raw;
        for (Arm arm : {first, first == Arm::Ours ? Arm::Raw : Arm::Ours}) {
            Run run;
            if (!runInChild(arm, dir, voices, paceMs, run)) {
                std::fprintf(stderr, "voices_bench: %s failed in round %d\n", armName(arm),
                             round + 1);
                return false;
            }
            runs[static_cast<int>(arm)].push_back(std::move(run));
        }
    }
    return true;
}

// The plays' table and its goal: per step of voices, the longest play and
// the mixer held up beyond its period, each less the machine's stalls.
bool reportPlays(const std::vector<Run> (&runs)[2], int rounds, int voices) {
    Table table;
    table.title =
        "Play time and mixer held up against voices sounding (ms; " + std::to_string(rounds) +
        " rounds, each arm in a fresh process; goal for ours at every step, less the machine's "
        "own stalls: play max <= " +
        fixed(GOAL_PLAY_MS, 0) + ", mixer held <= one period)";
    table.columns = {"voices",
                     "ours max",
                     "ours p99",
                     "raw max",
                     "raw p99",
                     "ours mixer held",
                     "raw mixer held",
                     "ours over 3 ms",
                     "of them in machine stalls",
                     "ours max less stalls",
                     "ours mixer held less stalls"};
    bool met = true;
    const double period = runs[0].front().periodMs;
    // The last step may be shorter.
    for (int low = 0; low < voices; low += STEP_VOICES) {
        const int high = std::min(low + STEP_VOICES, voices);
        const std::size_t stepIndex = static_cast<std::size_t>(low / STEP_VOICES);
        std::vector<std::string> row{std::to_string(high)};
        std::string held[2];
        long over = 0;
        long overInStalls = 0;
        double worstLessStalls = 0.0;
        double heldLessStalls = 0.0;
        for (Arm arm : {Arm::Ours, Arm::Raw}) {
            std::vector<double> step;
            double heldMs = 0.0;
            for (const Run& run : runs[static_cast<int>(arm)]) {
                for (int i = low; i < high && i < static_cast<int>(run.playMs.size()); ++i) {
                    const std::size_t k = static_cast<std::size_t>(i);
                    step.push_back(run.playMs[k]);
                    if (arm != Arm::Ours)
                        continue;
                    const double own = run.playMs[k] - run.playStallMs[k];
                    worstLessStalls = std::max(worstLessStalls, own);
                    // One slow play in thousands may be the machine's doing
                    // as well as the engine's: the stalls tell which.
                    if (run.playMs[k] > GOAL_PLAY_MS) {
                        ++over;
                        overInStalls += own <= GOAL_PLAY_MS ? 1 : 0;
                    }
                }
                // The device clock steps by a period: lateness past that is
                // time the mixer could not run.
                if (stepIndex < run.latenessMs.size()) {
                    const double late = run.latenessMs[stepIndex] - run.periodMs;
                    heldMs = std::max(heldMs, late);
                    if (arm == Arm::Ours)
                        heldLessStalls =
                            std::max(heldLessStalls, late - run.stepStallMs[stepIndex]);
                }
            }
            row.push_back(fixed(largest(step), 3));
            row.push_back(fixed(summarize(step).p99, 3));
            held[static_cast<int>(arm)] = fixed(heldMs, 1);
        }
        if (worstLessStalls > GOAL_PLAY_MS || heldLessStalls > period)
            met = false;
        const auto plays = static_cast<long>(rounds) * (high - low);
        row.push_back(held[0]);
        row.push_back(held[1]);
        row.push_back(std::to_string(over) + " of " + std::to_string(plays));
        row.push_back(std::to_string(overInStalls));
        row.push_back(fixed(worstLessStalls, 3));
        row.push_back(fixed(heldLessStalls, 1));
        table.rows.push_back(row);
    }
    printTable(table);
    writeCsv(table, "voices.csv");
    std::printf("\nthe mixer's period: %s ms; plays and mixer up to %d voices, less the "
                "machine's stalls: %s\n",
                fixed(period, 1).c_str(), voices, met ? "met" : "NOT met");
    return met;
}

// What the witnesses saw: how often and how long the machine stalled while
// each arm played.
void reportStalls(const std::vector<Run> (&runs)[2]) {
    for (Arm arm : {Arm::Ours, Arm::Raw}) {
        bool witnessed = true;
        std::vector<double> stalled;
        for (const Run& run : runs[static_cast<int>(arm)]) {
            witnessed = witnessed && run.stallsWitnessed;
            for (std::size_t k = 0; k < run.playMs.size(); ++k)
                if (run.playStallMs[k] > 0.0)
                    stalled.push_back(run.playStallMs[k]);
        }
        if (!witnessed) {
            std::printf("machine stalls: not witnessed in %s's runs (no real-time priority), "
                        "nothing subtracted\n",
                        armName(arm));
            continue;
        }
        std::printf("machine stalls within %s's plays: %zu plays hit, longest %s ms\n",
                    armName(arm), stalled.size(), fixed(largest(stalled), 3).c_str());
    }
}

// The opening's table: each arm's openings, and ours against OpenAL Soft's
// own round by round.
void reportOpening(const std::vector<Run> (&runs)[2], int rounds) {
    std::vector<double> open[2];
    std::vector<double> ratio;
    for (int arm = 0; arm < 2; ++arm)
        for (const Run& run : runs[arm])
            open[arm].push_back(run.openMs);
    for (std::size_t k = 0; k < open[0].size() && k < open[1].size(); ++k)
        ratio.push_back(open[0][k] / open[1][k]);
    const double raw = summarize(open[1]).median;
    const double ours = summarize(open[0]).median;
    const double goal = GOAL_OPEN_RATIO * raw + GOAL_OPEN_PLUS_MS;
    Table table;
    table.title = "Opening (ms, median (min-max) of " + std::to_string(rounds) +
                  " interleaved rounds, each opening in a fresh process; goal: ours <= " +
                  fixed(GOAL_OPEN_RATIO, 1) + " x raw + " + fixed(GOAL_OPEN_PLUS_MS, 0) + ")";
    table.columns = {"ours", "raw OpenAL Soft", "ours/raw", "goal", "met"};
    table.rows.push_back({medianAndSpread(open[0], 1), medianAndSpread(open[1], 1),
                          medianAndSpread(ratio, 2), "<= " + fixed(goal, 1),
                          ours <= goal ? "met" : "NOT met"});
    printTable(table);
    writeCsv(table, "voices-open.csv");
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = std::max(3, static_cast<int>(numberOption(argc, argv, "rounds", 3)));
    const int voices = static_cast<int>(numberOption(argc, argv, "voices", 4096));
    const int openRounds =
        std::max(3, static_cast<int>(numberOption(argc, argv, "open-rounds", 21)));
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
    if (!writeWav16(dir / "tone.wav", pcm, 1, RATE)) {
        std::fprintf(stderr, "voices_bench: cannot write %s\n", (dir / "tone.wav").c_str());
        return 1;
    }

    std::vector<Run> plays[2];
    std::vector<Run> openings[2];
    const bool ran = runRounds(rounds, dir, voices, paceMs, plays) &&
                     runRounds(openRounds, dir, 0, paceMs, openings);
    fs::remove_all(dir);
    if (!ran)
        return 1;
    reportPlays(plays, rounds, voices);
    reportStalls(plays);
    reportOpening(openings, openRounds);
    return 0;
}
