#include "testkit/pulse_daemon.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr auto START_TIMEOUT = std::chrono::seconds(20);
constexpr auto LOOK_EVERY = std::chrono::milliseconds(2);
// Sound is looked for in windows this long.
constexpr std::size_t WINDOW_FRAMES = MonitorRecording::RATE / 50;

bool onPath(const char* program) {
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    std::size_t begin = 0;
    while (begin <= dirs.size()) {
        const std::size_t end = std::min(dirs.find(':', begin), dirs.size());
        const fs::path candidate = fs::path(dirs.substr(begin, end - begin)) / program;
        if (access(candidate.c_str(), X_OK) == 0)
            return true;
        begin = end + 1;
    }
    return false;
}

fs::path socketPath(const fs::path& dir) {
    return dir / "socket";
}

// The private surroundings of the daemon and its clients, set in a child
// before exec.
void usePrivateSurroundings(const fs::path& dir) {
    setenv("HOME", (dir / "home").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (dir / "runtime").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir / "home" / ".config").c_str(), 1);
    setenv("PULSE_RUNTIME_PATH", (dir / "runtime").c_str(), 1);
    setenv("PULSE_STATE_PATH", (dir / "state").c_str(), 1);
    setenv("PULSE_SERVER", pulseAddress(dir).c_str(), 1);
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

void quietOutput(const fs::path& log, bool keepStdout) {
    const int file = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (file < 0)
        return;
    if (!keepStdout)
        dup2(file, STDOUT_FILENO);
    dup2(file, STDERR_FILENO);
    close(file);
}

bool accepts(const fs::path& socket) {
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0)
        return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
    const bool connected =
        connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(descriptor);
    return connected;
}

void reap(pid_t& pid) {
    if (pid <= 0)
        return;
    kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    pid = -1;
}

} // namespace

bool pulseToolsInstalled() {
    return onPath("pulseaudio") && onPath("pactl") && onPath("parec");
}

std::string pulseAddress(const fs::path& dir) {
    return "unix:" + socketPath(dir).string();
}

bool pulseStart(PulseDaemon& daemon, const fs::path& dir) {
    daemon.dir = dir;
    for (const char* sub : {"home", "runtime", "state"}) {
        fs::create_directories(dir / sub);
        fs::permissions(dir / sub, fs::perms::owner_all, fs::perm_options::replace);
    }
    const std::string protocol =
        "module-native-protocol-unix auth-anonymous=1 socket=" + socketPath(dir).string();
    daemon.pid = fork();
    if (daemon.pid < 0)
        return false;
    if (daemon.pid == 0) {
        usePrivateSurroundings(dir);
        quietOutput(dir / "daemon.log", false);
        execlp("pulseaudio", "pulseaudio", "--system=false", "--daemonize=no", "-n",
               "--exit-idle-time=-1", "--disallow-exit", "--use-pid-file=false",
               "--load=module-null-sink sink_name=null", ("--load=" + protocol).c_str(),
               "--log-target=stderr", static_cast<char*>(nullptr));
        _exit(127);
    }
    const auto deadline = PulseClock::now() + START_TIMEOUT;
    while (!accepts(socketPath(dir))) {
        int status = 0;
        if (PulseClock::now() > deadline || waitpid(daemon.pid, &status, WNOHANG) == daemon.pid) {
            reap(daemon.pid);
            return false;
        }
        std::this_thread::sleep_for(LOOK_EVERY);
    }
    daemon.answeredAt = PulseClock::now();
    // The socket accepts before the daemon has finished starting: a client's
    // answer says it has.
    while (!pactl(daemon, {"info"})) {
        if (PulseClock::now() > deadline) {
            reap(daemon.pid);
            return false;
        }
        std::this_thread::sleep_for(LOOK_EVERY);
    }
    return true;
}

void pulseKill(PulseDaemon& daemon) {
    reap(daemon.pid);
}

std::optional<std::string> pactl(const PulseDaemon& daemon, const std::vector<std::string>& args) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return std::nullopt;
    const pid_t child = fork();
    if (child < 0) {
        close(ends[0]);
        close(ends[1]);
        return std::nullopt;
    }
    if (child == 0) {
        usePrivateSurroundings(daemon.dir);
        dup2(ends[1], STDOUT_FILENO);
        quietOutput(daemon.dir / "clients.log", true);
        std::vector<char*> argv{const_cast<char*>("pactl")};
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execvp("pactl", argv.data());
        _exit(127);
    }
    close(ends[1]);
    std::string output;
    char chunk[4096];
    for (;;) {
        const ssize_t got = read(ends[0], chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        output.append(chunk, static_cast<std::size_t>(got));
    }
    close(ends[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return output;
}

MonitorRecording::~MonitorRecording() {
    stop();
}

bool MonitorRecording::start(const PulseDaemon& daemon, const std::string& source) {
    stop();
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return false;
    pid = fork();
    if (pid < 0) {
        close(ends[0]);
        close(ends[1]);
        return false;
    }
    if (pid == 0) {
        usePrivateSurroundings(daemon.dir);
        dup2(ends[1], STDOUT_FILENO);
        quietOutput(daemon.dir / "clients.log", true);
        const std::string device = "--device=" + source;
        const std::string rate = "--rate=" + std::to_string(RATE);
        execlp("parec", "parec", device.c_str(), "--raw", "--format=float32le", rate.c_str(),
               "--channels=2", "--latency-msec=10", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(ends[1]);
    pipeEnd = ends[0];
    {
        std::lock_guard<std::mutex> lock(mutex);
        recorded.clear();
        stamped = false;
    }
    reader = std::thread([this] { read(); });
    return true;
}

void MonitorRecording::stop() {
    reap(pid);
    if (reader.joinable())
        reader.join();
    if (pipeEnd >= 0)
        close(pipeEnd);
    pipeEnd = -1;
}

void MonitorRecording::read() {
    std::vector<char> chunk(1 << 14);
    std::string partial;
    for (;;) {
        const ssize_t got = ::read(pipeEnd, chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return;
        const auto arrived = PulseClock::now();
        partial.append(chunk.data(), static_cast<std::size_t>(got));
        const std::size_t whole = partial.size() / (2 * sizeof(float)) * (2 * sizeof(float));
        std::lock_guard<std::mutex> lock(mutex);
        const std::size_t before = recorded.size();
        recorded.resize(before + whole / sizeof(float));
        std::memcpy(recorded.data() + before, partial.data(), whole);
        partial.erase(0, whole);
        const auto framesBefore = std::chrono::duration_cast<PulseClock::duration>(
            std::chrono::duration<double>(static_cast<double>(recorded.size() / 2) / RATE));
        const auto zero = arrived - framesBefore;
        if (!stamped || zero < zeroAt)
            zeroAt = zero;
        stamped = true;
    }
}

std::vector<float> MonitorRecording::samples() const {
    std::lock_guard<std::mutex> lock(mutex);
    return recorded;
}

PulseClock::time_point MonitorRecording::frameZeroAt() const {
    std::lock_guard<std::mutex> lock(mutex);
    return zeroAt;
}

PulseClock::time_point MonitorRecording::frameTime(std::size_t frame) const {
    return frameZeroAt() + std::chrono::duration_cast<PulseClock::duration>(
                               std::chrono::duration<double>(static_cast<double>(frame) / RATE));
}

std::optional<std::size_t> MonitorRecording::firstSound(int side, std::size_t from,
                                                        float level) const {
    std::lock_guard<std::mutex> lock(mutex);
    const std::size_t frames = recorded.size() / 2;
    for (std::size_t start = from; start + WINDOW_FRAMES <= frames; start += WINDOW_FRAMES) {
        float loudest[2] = {0.0f, 0.0f};
        for (std::size_t k = start; k < start + WINDOW_FRAMES; ++k)
            for (int c = 0; c < 2; ++c)
                loudest[c] =
                    std::max(loudest[c], std::fabs(recorded[2 * k + static_cast<std::size_t>(c)]));
        const bool heard = side == 0 || side == 1 ? loudest[side] > level
                                                  : loudest[0] > level && loudest[1] > level;
        if (heard) {
            // The frame within the window where it starts.
            for (std::size_t k = start; k < start + WINDOW_FRAMES; ++k)
                for (int c = 0; c < 2; ++c)
                    if ((side == c || (side != 0 && side != 1)) &&
                        std::fabs(recorded[2 * k + static_cast<std::size_t>(c)]) > level)
                        return k;
            return start;
        }
    }
    return std::nullopt;
}

std::optional<std::size_t> awaitSound(const MonitorRecording& recording, int side,
                                      std::chrono::milliseconds timeout, std::size_t from) {
    const auto deadline = PulseClock::now() + timeout;
    for (;;) {
        if (const auto found = recording.firstSound(side, from))
            return found;
        if (PulseClock::now() > deadline)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::optional<long> locateInReference(const std::vector<float>& recorded, int side, std::size_t at,
                                      std::size_t frames, const std::vector<float>& reference,
                                      long lowest, long highest, double& match) {
    if ((at + frames) * 2 > recorded.size())
        return std::nullopt;
    std::vector<double> piece(frames);
    double pieceEnergy = 0.0;
    for (std::size_t k = 0; k < frames; ++k) {
        piece[k] = recorded[2 * (at + k) + static_cast<std::size_t>(side)];
        pieceEnergy += piece[k] * piece[k];
    }
    lowest = std::max(lowest, 0L);
    highest = std::min(highest, static_cast<long>(reference.size()) - static_cast<long>(frames));
    if (highest < lowest || pieceEnergy <= 0.0)
        return std::nullopt;
    long best = -1;
    double bestScore = -1.0;
    for (long offset = lowest; offset <= highest; ++offset) {
        double dot = 0.0;
        double energy = 0.0;
        const float* r = reference.data() + offset;
        for (std::size_t k = 0; k < frames; ++k) {
            dot += piece[k] * r[k];
            energy += static_cast<double>(r[k]) * r[k];
        }
        const double score = energy > 0.0 ? dot / std::sqrt(energy * pieceEnergy) : 0.0;
        if (score > bestScore) {
            bestScore = score;
            best = offset;
        }
    }
    match = bestScore;
    return best;
}
