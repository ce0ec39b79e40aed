// The round trip of a DOS game's commands through DOSBox, beside the same
// blocks from soundctl: our DOS client PLAYBLK.COM in DOSBox 0.74 (at cycles
// auto, the 3000 a millisecond most games run at, and at max) and soundctl
// run, each sending the opening, a load and then N plays back to back to a
// fresh server on the null backend. A round trip is the time from one play to
// the next as the server took them (its trace): the client's whole cycle of
// writing its block, signalling, seeing the acknowledgement and going on.
// Beside it, the client's own part of the cycle, which the server's 2 ms pause
// after each acknowledgement hides in the round trip: from the signal file's
// deletion (the acknowledgement) to the next one's creation, as inotify
// reports them. The arms take turns, the first rotating, for several rounds;
// median, p95 and the spread of the rounds' medians.
//   dosbox_bench [--plays N] [--rounds N]
#include "bench/bench_support.h"

#include "testkit/dosbox_session.h"
#include "testkit/sound_files.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr double GOAL_WITHIN_MS = 1.0;
constexpr int SERVER_END_MS = 20'000;
constexpr int PLAY_CODE = 4;

struct Arm {
    std::string name;
    std::string cycles; // DOSBox's; empty: soundctl
    std::vector<double> roundTrips;
    std::vector<double> roundMedians;
    std::vector<double> reactions; // acknowledgement to the next signal
    std::vector<double> reactionMedians;
};

// The signal file's creations and deletions in a folder, timed as inotify
// reports them, from a thread of its own.
class SignalWatch {
  public:
    explicit SignalWatch(const fs::path& dir) {
        descriptor_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (descriptor_ >= 0 &&
            inotify_add_watch(descriptor_, dir.c_str(), IN_CREATE | IN_DELETE) >= 0)
            thread_ = std::thread([this] { run(); });
    }
    ~SignalWatch() { stop(); }

    void stop() {
        stopping_ = true;
        if (thread_.joinable())
            thread_.join();
        if (descriptor_ >= 0)
            close(descriptor_);
        descriptor_ = -1;
    }

    // Seconds on the steady clock; read once stopped.
    std::vector<double> created;
    std::vector<double> deleted;

  private:
    void run() {
        alignas(inotify_event) char buffer[4096];
        while (!stopping_) {
            pollfd wait{descriptor_, POLLIN, 0};
            if (poll(&wait, 1, 50) <= 0)
                continue;
            const double now = nowSeconds();
            const ssize_t length = read(descriptor_, buffer, sizeof buffer);
            for (ssize_t at = 0; at < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0 && std::string_view(event->name) == "TILVO.QBS")
                    ((event->mask & IN_CREATE) != 0 ? created : deleted).push_back(now);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

    int descriptor_ = -1;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

std::vector<CommandBytes> sessionBlocks(int plays) {
    std::vector<CommandBytes> blocks{CommandBytes(0).put32(2, 44100),
                                     CommandBytes(3).put16(2, 1).putText("TONE.WAV")};
    for (int i = 0; i < plays; ++i)
        blocks.push_back(
            CommandBytes(PLAY_CODE).put16(2, 1).put32(4, 0xFFFFFF).put16(8, 30).put16(10, 100));
    blocks.push_back(CommandBytes(1));
    return blocks;
}

// The blocks as a soundctl script of raw lines: the same bytes, up to the
// last one that is not 0.
void writeScript(const fs::path& path, const std::vector<CommandBytes>& blocks) {
    std::ofstream out(path);
    for (const CommandBytes& block : blocks) {
        std::size_t end = 2;
        for (std::size_t i = 0; i < block.bytes.size(); ++i)
            if (block.bytes[i] != 0)
                end = std::max(end, i + 1);
        out << "raw ";
        char pair[3];
        for (std::size_t i = 0; i < end; ++i) {
            std::snprintf(pair, sizeof pair, "%02X", block.bytes[i]);
            out << pair;
        }
        out << "\n";
    }
}

bool runSoundctl(const fs::path& dir, const fs::path& script) {
    const std::string soundctl = (fs::path(SOUNDSERVER_BINARY).parent_path() / "soundctl").string();
    const pid_t pid = fork();
    if (pid == 0) {
        execl(soundctl.c_str(), soundctl.c_str(), "--dir", dir.c_str(), "--timeout", "30000", "run",
              script.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// The times, in seconds, at which the server took each play.
std::vector<double> playTimes(const fs::path& trace) {
    std::ifstream in(trace);
    std::vector<double> times;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        double seconds = 0.0;
        int code = -1;
        if (line.starts_with('#') || !(words >> seconds >> code))
            continue;
        if (code == PLAY_CODE)
            times.push_back(seconds);
    }
    return times;
}

// One round of one arm; false after saying why it failed.
bool runRound(Arm& arm, const std::vector<CommandBytes>& blocks, int plays) {
    BenchServer server("bench-dosbox");
    ToneSpec tone;
    tone.seconds = 0.05;
    const fs::path trace = server.root() / "round.trace";
    std::vector<std::string> environment = serverEnvironment();
    environment.push_back("SOUNDSERVER_TRACE=" + trace.string());
    if (!writeTone(server.dir() / "TONE.WAV", tone) || !server.start(environment)) {
        std::fprintf(stderr, "dosbox_bench: cannot start a server\n");
        return false;
    }
    SignalWatch watch(server.dir());
    if (arm.cycles.empty()) {
        const fs::path script = server.root() / "session.soundctl";
        writeScript(script, blocks);
        if (!runSoundctl(server.dir(), script)) {
            std::fprintf(stderr, "dosbox_bench: soundctl run failed\n");
            return false;
        }
    } else {
        DosSession session;
        for (const CommandBytes& block : blocks)
            session.command(block);
        DosboxOptions options;
        options.cycles = arm.cycles;
        const DosboxOutcome outcome =
            runDosSession(server.dir(), session, server.root() / "dosbox", options);
        if (!outcome.ran || outcome.result != "OK " + std::to_string(session.commands)) {
            std::fprintf(stderr, "dosbox_bench: %s: %s %s\n", arm.name.c_str(),
                         outcome.result.c_str(), outcome.problem.c_str());
            return false;
        }
    }
    if (server.awaitEnd(SERVER_END_MS) != std::optional<int>(1)) {
        std::fprintf(stderr, "dosbox_bench: the server did not end after quit\n");
        return false;
    }
    watch.stop();
    // Signals 0 and 1 are the opening's and the load's; the plays follow.
    std::vector<double> reactions;
    for (std::size_t i = 2; i + 1 < watch.created.size() && i < watch.deleted.size() &&
                            i < static_cast<std::size_t>(plays) + 1;
         ++i)
        reactions.push_back(1000.0 * (watch.created[i + 1] - watch.deleted[i]));
    if (reactions.size() + 1 != static_cast<std::size_t>(plays)) {
        std::fprintf(stderr, "dosbox_bench: inotify saw %zu signals and %zu acknowledgements\n",
                     watch.created.size(), watch.deleted.size());
        return false;
    }
    arm.reactionMedians.push_back(quantile(reactions, 0.5));
    arm.reactions.insert(arm.reactions.end(), reactions.begin(), reactions.end());
    const std::vector<double> times = playTimes(trace);
    if (times.size() != static_cast<std::size_t>(plays)) {
        std::fprintf(stderr, "dosbox_bench: the trace holds %zu plays, not %d\n", times.size(),
                     plays);
        return false;
    }
    std::vector<double> trips;
    for (std::size_t i = 1; i < times.size(); ++i)
        trips.push_back(1000.0 * (times[i] - times[i - 1]));
    arm.roundMedians.push_back(quantile(trips, 0.5));
    arm.roundTrips.insert(arm.roundTrips.end(), trips.begin(), trips.end());
    return true;
}

} // namespace

int main(int argc, char** argv) {
    const int plays = static_cast<int>(numberOption(argc, argv, "plays", 200));
    const int rounds = static_cast<int>(numberOption(argc, argv, "rounds", 5));
    const std::vector<CommandBytes> blocks = sessionBlocks(plays);
    std::vector<Arm> arms(3);
    arms[0].name = "DOSBox 0.74, cycles=auto (3000)";
    arms[0].cycles = "auto";
    arms[1].name = "DOSBox 0.74, cycles=max";
    arms[1].cycles = "max";
    arms[2].name = "soundctl run";
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t k = 0; k < arms.size(); ++k) {
            Arm& arm = arms[(k + static_cast<std::size_t>(round)) % arms.size()];
            std::fprintf(stderr, "round %d of %d: %s\n", round + 1, rounds, arm.name.c_str());
            if (!runRound(arm, blocks, plays))
                return 1;
        }
    }

    const auto row = [](const std::string& name, const std::vector<double>& values,
                        const std::vector<double>& medians) {
        return std::vector<std::string>{name, fixed(quantile(values, 0.5), 3),
                                        fixed(quantile(values, 0.95), 3), spread(medians, 3),
                                        std::to_string(values.size())};
    };
    const std::string roundsText = "(" + std::to_string(plays) + " plays a round, " +
                                   std::to_string(rounds) + " rounds taking turns)";
    Table trips{"Round trip of a play: one play to the next as the server took them " + roundsText,
                {"client", "median ms", "p95 ms", "round medians ms", "round trips"},
                {}};
    Table parts{"The client's part: acknowledgement (signal deleted) to its next signal " +
                    roundsText,
                {"client", "median ms", "p95 ms", "round medians ms", "cycles"},
                {}};
    for (const Arm& arm : arms) {
        trips.rows.push_back(row(arm.name, arm.roundTrips, arm.roundMedians));
        parts.rows.push_back(row(arm.name, arm.reactions, arm.reactionMedians));
    }
    printTable(trips);
    writeCsv(trips, "dosbox.csv");
    printTable(parts);
    writeCsv(parts, "dosbox_client_part.csv");
    const double reference = quantile(arms.back().roundTrips, 0.5);
    for (std::size_t k = 0; k + 1 < arms.size(); ++k) {
        const double difference = quantile(arms[k].roundTrips, 0.5) - reference;
        std::printf("goal: %s within %.1f ms of soundctl's median: %s (%+.3f ms)\n",
                    arms[k].name.c_str(), GOAL_WITHIN_MS,
                    difference <= GOAL_WITHIN_MS ? "met" : "missed", difference);
    }
    return 0;
}
