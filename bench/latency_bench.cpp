// From the client's signal to the sound in the output, at a game's pace: one
// play command every 16 ms (every fourth one audible, a 5 ms click; the others
// at volume 0), through the real binary on OpenAL Soft's wave backend. A
// watcher sleeps on inotify for the capture file's growth and timestamps the
// first loud sample after a silence as it reaches the file; the sound's
// latency is that moment less the signal file's creation; a click not heard
// within 60 ms counts as 60 ms in the quantiles, and its own column counts
// them. Beside it, the signal's own latency: from the signal file's creation
// to its deletion.
//
// Arms, each a fresh server, taking turns round by round in alternating order:
//   ours: the server as it stands (short periods, inotify);
//   1024-frame periods: a user configuration that sets OpenAL Soft's default;
//   forced poll: the 5 ms poll of the signal file, as on a network file system.
// The wave writer writes four float channels here so that every period it
// mixes reaches the file at once (stdio passes whole 4 KB blocks on: a
// 256-frame stereo period would wait for the next one).
//
// The wave writer is never paused, so the first play after a pause is timed
// on the null backend, whose device does pause: its acknowledgement, which
// comes only once the device is running again, beside that of a play on a
// running device. Its sound then starts with the first period the restarted
// device mixes, as any play's does with the next one.
//   latency_bench [--rounds R] [--plays N] [--after-pause N]
#include "bench/bench_support.h"

#include "client/command_builder.h"
#include "client/exchange_client.h"
#include "client/server_process.h"
#include "testkit/scratch_dir.h"
#include "testkit/sound_files.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr double GOAL_MEDIAN_MS = 10.0;
constexpr double GOAL_P90_MS = 16.0;
constexpr double GOAL_ACK_MS = 0.3;
constexpr auto FRAME = std::chrono::milliseconds(16);
constexpr int AUDIBLE_EVERY = 4;
constexpr auto PAUSE_WAIT = std::chrono::milliseconds(2600);
constexpr int CLIENT_POLL_US = 10;
constexpr int RATE = 44100;
// The wave writer's header (WAVE_FORMAT_EXTENSIBLE) and its frames: four
// float channels.
constexpr std::size_t WAVE_HEADER_BYTES = 68;
constexpr std::size_t CHANNELS = 4;
constexpr std::size_t FRAME_BYTES = CHANNELS * sizeof(float);
constexpr float LOUD = 0.01f;
constexpr float QUIET = 1e-4f;
// An onset is a loud sample after at least this much quiet.
constexpr std::size_t QUIET_FRAMES_BEFORE_ONSET = RATE / 100;
// A play's sound belongs to it when it starts within this time.
constexpr double MATCH_WINDOW_MS = 60.0;

struct Arm {
    std::string name;
    std::string generalConf; // lines for the [general] section
    std::vector<std::string> environment;
};

// Timestamps each onset in the capture file as it is written.
class CaptureWatch {
  public:
    explicit CaptureWatch(fs::path path) : path_(std::move(path)) {
        thread_ = std::thread([this] { run(); });
    }
    ~CaptureWatch() { stop(); }
    CaptureWatch(const CaptureWatch&) = delete;
    CaptureWatch& operator=(const CaptureWatch&) = delete;

    std::vector<Clock::time_point> stop() {
        stopping_ = true;
        if (thread_.joinable())
            thread_.join();
        return onsets_;
    }

  private:
    void run() {
        const int watch = inotify_init1(IN_CLOEXEC);
        const int file = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        if (watch < 0 || file < 0 || inotify_add_watch(watch, path_.c_str(), IN_MODIFY) < 0) {
            std::fprintf(stderr, "latency_bench: cannot watch %s\n", path_.c_str());
            return;
        }
        off_t offset = static_cast<off_t>(WAVE_HEADER_BYTES);
        std::vector<char> pending;
        std::vector<char> buffer(1 << 16);
        while (!stopping_) {
            pollfd waited{watch, POLLIN, 0};
            if (poll(&waited, 1, 20) > 0) {
                char events[4096];
                [[maybe_unused]] const ssize_t drained = read(watch, events, sizeof events);
            }
            const Clock::time_point arrived = Clock::now();
            for (;;) {
                const ssize_t got = pread(file, buffer.data(), buffer.size(), offset);
                if (got <= 0)
                    break;
                offset += got;
                pending.insert(pending.end(), buffer.begin(), buffer.begin() + got);
            }
            const std::size_t frames = pending.size() / FRAME_BYTES;
            for (std::size_t i = 0; i < frames; ++i) {
                float left = 0.0f;
                std::memcpy(&left, pending.data() + i * FRAME_BYTES, sizeof left);
                const float level = std::fabs(left);
                // A click rises through low levels in its first frames (the
                // mixer glides a new voice's gain in): after a silence long
                // enough, the first loud frame is the onset, whatever lies
                // between.
                if (quietFrames_ >= QUIET_FRAMES_BEFORE_ONSET)
                    armed_ = true;
                if (level > LOUD && armed_) {
                    onsets_.push_back(arrived);
                    armed_ = false;
                }
                quietFrames_ = level < QUIET ? quietFrames_ + 1 : 0;
            }
            pending.erase(pending.begin(),
                          pending.begin() + static_cast<std::ptrdiff_t>(frames * FRAME_BYTES));
        }
        close(file);
        close(watch);
    }

    fs::path path_;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::vector<Clock::time_point> onsets_;
    std::size_t quietFrames_ = QUIET_FRAMES_BEFORE_ONSET;
    bool armed_ = true;
};

struct RoundResult {
    std::vector<double> soundMs;
    std::vector<double> ackMs;
    int missed = 0;
    bool ok = false;
};

CommandBytes play(std::uint32_t volume) {
    return CommandBytes(4)
        .put16(2, 1)
        .put32(4, 0xFFFFFF)
        .put16(8, volume)
        .put16(10, 0)
        .put16(12, 0);
}

RoundResult runRound(const Arm& arm, int plays) {
    RoundResult result;
    BenchServer server("bench-latency");
    const fs::path& root = server.root();
    ToneSpec click;
    click.frequencyHz = 1000.0;
    click.seconds = 0.005;
    if (!writeTone(server.dir() / "click.wav", click))
        return result;
    const fs::path capture = root / "capture.wav";
    const fs::path conf = root / "bench.conf";
    std::ofstream(conf) << "[general]\nhrtf = false\nchannels = quad\nsample-type = float32\n"
                        << arm.generalConf << "[wave]\nfile = " << capture.string() << "\n";
    // The user's own OpenAL Soft files stay out of the figures.
    std::vector<std::string> environment{"ALSOFT_DRIVERS=wave", "ALSOFT_CONF=" + conf.string(),
                                         "HOME=" + root.string(), "XDG_CONFIG_HOME="};
    environment.insert(environment.end(), arm.environment.begin(), arm.environment.end());
    if (!server.start(environment))
        return result;
    server.options.pollMicroseconds = CLIENT_POLL_US;
    const auto send = [&](const CommandBytes& block) { return server.send(block); };
    const bool ready =
        server.open(RATE, 0) && send(CommandBytes(3).put16(2, 1).putText("click.wav")).acknowledged;
    if (!ready)
        return result;
    std::vector<Clock::time_point> audible;
    {
        CaptureWatch watch(capture);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        auto nextFrame = Clock::now();
        for (int frame = 0; frame < plays * AUDIBLE_EVERY; ++frame) {
            std::this_thread::sleep_until(nextFrame);
            // A client the machine held up goes on at its pace from now: the
            // frames it missed, sent back to back, would play clicks closer
            // together than the quiet that tells one onset from the next.
            const Clock::time_point now = Clock::now();
            if (now - nextFrame > FRAME)
                nextFrame = now;
            nextFrame += FRAME;
            const bool loud = frame % AUDIBLE_EVERY == 0;
            const ExchangeResult done = send(play(loud ? 100 : 0));
            if (!done.acknowledged)
                break;
            result.ackMs.push_back(done.roundTripMs);
            if (loud)
                audible.push_back(done.signalCreated);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const std::vector<Clock::time_point> onsets = watch.stop();
        std::size_t next = 0;
        for (const Clock::time_point signal : audible) {
            while (next < onsets.size() && onsets[next] < signal)
                ++next;
            const double ms =
                next < onsets.size()
                    ? std::chrono::duration<double, std::milli>(onsets[next] - signal).count()
                    : MATCH_WINDOW_MS;
            // A click heard later than the window, or not at all, counts at
            // the window's length: the quantiles then hold it as at least
            // that late instead of leaving it out.
            if (ms < MATCH_WINDOW_MS) {
                result.soundMs.push_back(ms);
                ++next;
            } else {
                result.soundMs.push_back(MATCH_WINDOW_MS);
                ++result.missed;
            }
        }
    }
    server.end();
    result.ok = true;
    return result;
}

// On the null backend: the acknowledgement of a play that finds the device
// paused, and of one right after it, on the running device.
struct PauseResult {
    std::vector<double> pausedMs;
    std::vector<double> runningMs;
    bool ok = false;
};

PauseResult runAfterPause(int plays) {
    PauseResult result;
    BenchServer server("bench-latency-pause");
    ToneSpec click;
    click.seconds = 0.005;
    if (!writeTone(server.dir() / "click.wav", click))
        return result;
    std::vector<std::string> environment = serverEnvironment();
    environment.insert(environment.end(), {"HOME=" + server.root().string(), "XDG_CONFIG_HOME="});
    if (!server.start(environment))
        return result;
    server.options.pollMicroseconds = CLIENT_POLL_US;
    const auto send = [&](const CommandBytes& block) { return server.send(block); };
    result.ok =
        server.open(RATE, 0) && send(CommandBytes(3).put16(2, 1).putText("click.wav")).acknowledged;
    for (int k = 0; result.ok && k < plays; ++k) {
        std::this_thread::sleep_for(PAUSE_WAIT);
        result.pausedMs.push_back(send(play(100)).roundTripMs);
        std::this_thread::sleep_for(FRAME);
        result.runningMs.push_back(send(play(100)).roundTripMs);
    }
    return result;
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = static_cast<int>(numberOption(argc, argv, "rounds", 3));
    const int plays = static_cast<int>(numberOption(argc, argv, "plays", 120));
    const int afterPausePlays = static_cast<int>(numberOption(argc, argv, "after-pause", 6));
    const std::vector<Arm> arms{
        {"ours (short periods, inotify)", "", {}},
        {"1024-frame periods (user's configuration)", "period_size = 1024\n", {}},
        {"forced 5 ms poll", "", {"SOUNDSERVER_SIGNAL_POLL=1"}},
    };
    std::vector<std::vector<double>> soundMs(arms.size());
    std::vector<std::vector<double>> ackMs(arms.size());
    std::vector<std::vector<double>> soundMedians(arms.size());
    std::vector<std::vector<double>> ackMedians(arms.size());
    std::vector<int> missed(arms.size(), 0);
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t k = 0; k < arms.size(); ++k) {
            // Alternate the order, so that no arm always follows the same one.
            const std::size_t a = round % 2 == 0 ? k : arms.size() - 1 - k;
            std::fprintf(stderr, "round %d: %s\n", round + 1, arms[a].name.c_str());
            const RoundResult result = runRound(arms[a], plays);
            if (!result.ok) {
                std::fprintf(stderr, "latency_bench: the server did not serve\n");
                return 1;
            }
            soundMs[a].insert(soundMs[a].end(), result.soundMs.begin(), result.soundMs.end());
            ackMs[a].insert(ackMs[a].end(), result.ackMs.begin(), result.ackMs.end());
            soundMedians[a].push_back(summarize(result.soundMs).median);
            ackMedians[a].push_back(summarize(result.ackMs).median);
            missed[a] += result.missed;
        }
    }

    Table sound{
        "Signal file created to the sound in the output (wave backend), ms; " +
            std::to_string(rounds) + " rounds per arm, a fresh server each",
        {"arm", "plays", "over 60 ms", "median", "p90", "p99", "round medians", "goal", "result"},
        {}};
    Table ack{"Signal file created to signal file deleted at one command per 16 ms, ms",
              {"arm", "commands", "median", "p90", "round medians", "goal", "result"},
              {}};
    Table distribution{"latency distribution", {"arm", "ms", "fraction"}, {}};
    bool allMet = true;
    for (std::size_t a = 0; a < arms.size(); ++a) {
        const double median = summarize(soundMs[a]).median;
        const double p90 = quantile(soundMs[a], 0.9);
        const bool goalApplies = a == 0;
        const bool met = median <= GOAL_MEDIAN_MS && p90 <= GOAL_P90_MS;
        if (goalApplies)
            allMet = allMet && met;
        sound.rows.push_back({arms[a].name, std::to_string(soundMs[a].size()),
                              std::to_string(missed[a]), fixed(median, 2), fixed(p90, 2),
                              fixed(quantile(soundMs[a], 0.99), 2), spread(soundMedians[a], 2),
                              goalApplies ? "median <= 10, p90 <= 16" : "-",
                              goalApplies ? (met ? "met" : "MISSED") : "-"});
        {
            const double ackMedian = summarize(ackMs[a]).median;
            const bool ackMet = ackMedian <= GOAL_ACK_MS;
            if (a == 0)
                allMet = allMet && ackMet;
            ack.rows.push_back({arms[a].name, std::to_string(ackMs[a].size()), fixed(ackMedian, 3),
                                fixed(quantile(ackMs[a], 0.9), 3), spread(ackMedians[a], 2),
                                a == 0 ? "median <= 0.3" : "-",
                                a == 0 ? (ackMet ? "met" : "MISSED") : "-"});
        }
        std::vector<double> sorted = soundMs[a];
        std::sort(sorted.begin(), sorted.end());
        for (std::size_t i = 0; i < sorted.size(); ++i)
            distribution.rows.push_back(
                {std::to_string(a), fixed(sorted[i], 3),
                 fixed(static_cast<double>(i + 1) / static_cast<double>(sorted.size()), 4)});
    }
    std::fprintf(stderr, "first play after a pause (null backend)\n");
    const PauseResult paused = runAfterPause(afterPausePlays);
    if (!paused.ok) {
        std::fprintf(stderr, "latency_bench: the server did not serve\n");
        return 1;
    }
    Table resume{"Signal file created to signal file deleted for a play (null backend), ms",
                 {"the device", "plays", "median", "max"},
                 {}};
    for (const auto& [what, values] :
         {std::pair{"paused (2.6 s after the last sound): the play resumes it", paused.pausedMs},
          std::pair{"running (16 ms later)", paused.runningMs}})
        resume.rows.push_back({what, std::to_string(values.size()),
                               fixed(summarize(values).median, 3),
                               fixed(quantile(values, 1.0), 3)});
    printTable(sound);
    printTable(ack);
    printTable(resume);
    std::printf("goals (ours: sound median <= %.0f ms, p90 <= "
                "%.0f ms; ours: signal to acknowledgement median <= %.1f ms): %s\n",
                GOAL_MEDIAN_MS, GOAL_P90_MS, GOAL_ACK_MS, allMet ? "met" : "MISSED");
    writeCsv(sound, "latency.csv");
    writeCsv(ack, "latency-ack.csv");
    writeCsv(resume, "latency-resume.csv");
    const fs::path written = writeCsv(distribution, "latency-distribution.csv");
    if (!written.empty())
        std::printf("written: %s\n", written.c_str());
    return 0;
}
