/*
 * Starts a private pulseaudio daemon in a child process, drives it through pactl, pacat and parec
 * children that share its environment, and records a sink's monitor for timing checks. pulseStart
 * forks the daemon. openToClients then waits for the control socket, starts a silent pacat keeper
 * and waits until a first MonitorRecording gets samples; only after that does it load the clients'
 * socket. pulseKill reaps both the daemon and the keeper. A MonitorRecording owns one parec child
 * and a reader thread that appends whole stereo frames to a mutex-guarded buffer and keeps the
 * earliest frame-zero estimate; firstSound, awaitSound and heardAgainstClock read that buffer, the
 * last by correlating it against the noise that writeLocatableStream wrote.
 */
#include "testkit/pulse_daemon.h"
#include "testkit/sound_files.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <random>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// One deadline is taken from this when pulseStart begins and shared by every wait in
// openToClients, not one per step.
constexpr auto START_TIMEOUT = std::chrono::seconds(20);
constexpr auto LOOK_EVERY = std::chrono::milliseconds(2);
// Sound is looked for in windows this long.
constexpr std::size_t WINDOW_FRAMES = MonitorRecording::RATE / 50;

// Splits PATH on ':' and reports whether any entry holds an executable named program; with PATH
// unset it searches /usr/bin and /bin. Because the loop runs while begin <= size, a trailing ':'
// yields an empty entry, which checks the bare name against the current directory: "a:" tries
// a/pactl, then pactl.
bool onPath(const char* program) {
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    std::size_t begin = 0;
    while (begin <= dirs.size()) {
        // find gives npos after the last ':', so min clamps end to the string's end and the last
        // entry is still taken.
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

fs::path controlPath(const fs::path& dir) {
    return dir / "control";
}

// The private surroundings of the daemon and its clients, set in a child
// before exec.
void usePrivateSurroundings(const fs::path& dir) {
    // Every path lies under dir, so nothing the daemon or its clients write lands in the user's
    // own home or runtime directory.
    setenv("HOME", (dir / "home").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (dir / "runtime").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir / "home" / ".config").c_str(), 1);
    setenv("PULSE_RUNTIME_PATH", (dir / "runtime").c_str(), 1);
    setenv("PULSE_STATE_PATH", (dir / "state").c_str(), 1);
    // Every client started through startClient talks to the control socket, so pactl and parec
    // work before openToClients loads the clients' socket.
    setenv("PULSE_SERVER", ("unix:" + controlPath(dir).string()).c_str(), 1);
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

// Sends stderr, and stdout unless keepStdout, to the log opened for appending; when the log cannot
// be opened the inherited output is left as it is.
void quietOutput(const fs::path& log, bool keepStdout) {
    const int file = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (file < 0)
        return;
    if (!keepStdout)
        dup2(file, STDOUT_FILENO);
    dup2(file, STDERR_FILENO);
    close(file);
}

// Reports whether something listens at the path by making one connection and closing it at once; a
// missing file or a refused connection gives false.
bool accepts(const fs::path& socket) {
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0)
        return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // At most size-1 bytes go into the zeroed address, so sun_path always stays terminated.
    std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
    const bool connected =
        connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(descriptor);
    return connected;
}

// Kills the child, then waits for it, retrying waitpid when a signal interrupts it, and sets pid
// to -1 so a second call, such as the destructor's after pulseKill, does nothing. Non-positive
// pids are skipped, so a failed fork's -1 never reaches kill.
void reap(pid_t& pid) {
    if (pid <= 0)
        return;
    kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    pid = -1;
}

// Starts a client of the daemon (args[0] the program) on its control
// socket, with its standard output into stdoutTo when that is not -1 and
// everything else into the clients' log; its pid, or -1.
pid_t startClient(const PulseDaemon& daemon, const std::vector<std::string>& args, int stdoutTo) {
    // The parent gets the child's pid, or -1 when fork failed, and returns it; only the child goes
    // on below.
    const pid_t child = fork();
    if (child != 0)
        return child;
    usePrivateSurroundings(daemon.dir);
    // Done before quietOutput so that, with keepStdout set, the pipe stays as stdout and only
    // stderr goes to the log.
    if (stdoutTo >= 0)
        dup2(stdoutTo, STDOUT_FILENO);
    quietOutput(daemon.dir / "clients.log", stdoutTo >= 0);
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    // Reached only when execvp fails; the 127 exit makes pactl report failure.
    _exit(127);
}

// Polls done every LOOK_EVERY until it holds (true) or the deadline has passed at a check (false);
// done is tried at least once even when the deadline is already past.
bool waitUntil(const std::function<bool()>& done, PulseClock::time_point deadline) {
    while (!done()) {
        if (PulseClock::now() > deadline)
            return false;
        std::this_thread::sleep_for(LOOK_EVERY);
    }
    return true;
}

// The order is required: pactl needs the control socket, the recording needs the keeper's stream
// on the sink, and the clients' socket is loaded only after that recording gets samples. On
// failure it returns false with the keeper possibly running; pulseStart then reaps both through
// pulseKill.
bool openToClients(PulseDaemon& daemon, PulseClock::time_point deadline) {
    // A listening socket alone is not enough: pactl info must also succeed before modules are
    // loaded.
    if (!waitUntil([&] { return accepts(controlPath(daemon.dir)); }, deadline) ||
        !waitUntil([&] { return pactl(daemon, {"info"}).has_value(); }, deadline))
        return false;
    // Plays /dev/zero, i.e. silence, at 10 ms latency; the pid is kept so pulseKill can reap it.
    daemon.keeper = startClient(daemon,
                                {"pacat", "--raw", "--format=s16le", "--rate=44100", "--channels=2",
                                 "--latency-msec=10", "/dev/zero"},
                                -1);
    // The sink follows its clients' latency once a recording of it gets
    // sound at all.
    {
        // Scoped so that its destructor stops this parec before the clients' socket is loaded.
        MonitorRecording first;
        if (!first.start(daemon) || !waitUntil([&] { return !first.samples().empty(); }, deadline))
            return false;
    }
    // A second native-protocol module, on the socket that pulseAddress names; this step fails when
    // pactl exits non-zero.
    if (!pactl(daemon, {"load-module", "module-native-protocol-unix", "auth-anonymous=1",
                        "socket=" + socketPath(daemon.dir).string()}))
        return false;
    if (!waitUntil([&] { return accepts(socketPath(daemon.dir)); }, deadline))
        return false;
    daemon.answeredAt = PulseClock::now();
    return true;
}

} // namespace

bool pulseToolsInstalled() {
    return onPath("pulseaudio") && onPath("pactl") && onPath("parec") && onPath("pacat");
}

// Names socketPath, not controlPath, so clients given this address reach the daemon only once
// openToClients has loaded that socket.
std::string pulseAddress(const fs::path& dir) {
    return "unix:" + socketPath(dir).string();
}

bool pulseStart(PulseDaemon& daemon, const fs::path& dir) {
    daemon.dir = dir;
    // Each subdirectory is created if missing and set to owner-only access (0700), replacing
    // whatever mode it had.
    for (const char* sub : {"home", "runtime", "state"}) {
        fs::create_directories(dir / sub);
        fs::permissions(dir / sub, fs::perms::owner_all, fs::perm_options::replace);
    }
    std::error_code ignored;
    // Clears a socket file left in dir by an earlier daemon before this one loads the module that
    // creates it; a missing file is not an error.
    fs::remove(socketPath(dir), ignored);
    const std::string control =
        "--load=module-native-protocol-unix auth-anonymous=1 socket=" + controlPath(dir).string();
    daemon.pid = fork();
    if (daemon.pid < 0)
        return false;
    // In the child: environment and log are set, then exec; _exit(127) runs only when exec fails.
    if (daemon.pid == 0) {
        usePrivateSurroundings(dir);
        quietOutput(dir / "daemon.log", false);
        execlp("pulseaudio", "pulseaudio", "--system=false", "--daemonize=no", "-n",
               "--exit-idle-time=-1", "--disallow-exit", "--use-pid-file=false",
               "--load=module-null-sink sink_name=null", control.c_str(), "--log-target=stderr",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    // On timeout the daemon and any keeper already started are killed and reaped before false is
    // returned.
    if (!openToClients(daemon, PulseClock::now() + START_TIMEOUT)) {
        pulseKill(daemon);
        return false;
    }
    return true;
}

PulseDaemon::~PulseDaemon() {
    pulseKill(*this);
}

void pulseKill(PulseDaemon& daemon) {
    reap(daemon.pid);
    reap(daemon.keeper);
}

// Runs pactl with args as a client, collects its stdout through a pipe until end of file, then
// waits for it. Output is returned only after a normal exit with status 0; a signal, a non-zero
// exit or a failed exec (127) gives nothing, while empty output is still a success.
std::optional<std::string> pactl(const PulseDaemon& daemon, const std::vector<std::string>& args) {
    int ends[2];
    // O_CLOEXEC keeps both ends out of exec'd programs; the child's dup2 makes an inheritable copy
    // on stdout only.
    if (pipe2(ends, O_CLOEXEC) != 0)
        return std::nullopt;
    std::vector<std::string> command{"pactl"};
    command.insert(command.end(), args.begin(), args.end());
    const pid_t child = startClient(daemon, command, ends[1]);
    if (child < 0) {
        close(ends[0]);
        close(ends[1]);
        return std::nullopt;
    }
    // The parent must close its write end, or read would never see end of file after pactl exits.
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

// Goes line by line, remembering the text after each heading: "Sink Input #42" gives "42". The
// first property line naming binary that comes after some heading returns the index last seen. The
// match is a substring search, so indentation does not matter.
std::optional<std::string> pulseSinkInputOf(const PulseDaemon& daemon, const std::string& binary) {
    const auto listed = pactl(daemon, {"list", "sink-inputs"});
    if (!listed)
        return std::nullopt;
    const std::string heading = "Sink Input #";
    const std::string property = "application.process.binary = \"" + binary + "\"";
    std::string current;
    std::size_t begin = 0;
    while (begin < listed->size()) {
        const std::size_t end = std::min(listed->find('\n', begin), listed->size());
        const std::string line = listed->substr(begin, end - begin);
        begin = end + 1;
        if (line.rfind(heading, 0) == 0)
            current = line.substr(heading.size());
        else if (line.find(property) != std::string::npos && !current.empty())
            return current;
    }
    return std::nullopt;
}

MonitorRecording::~MonitorRecording() {
    stop();
}

// Stops any earlier recording first, so one object can be restarted; the samples and the
// frame-zero stamp are reset before the reader starts, so two runs never mix.
bool MonitorRecording::start(const PulseDaemon& daemon, const std::string& source) {
    stop();
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return false;
    pid = startClient(daemon,
                      {"parec", "--device=" + source, "--raw", "--format=float32le",
                       "--rate=" + std::to_string(RATE), "--channels=2", "--latency-msec=10"},
                      ends[1]);
    if (pid < 0) {
        close(ends[0]);
        close(ends[1]);
        return false;
    }
    // Closed here so the reader sees end of file once parec exits.
    close(ends[1]);
    pipeEnd = ends[0];
    {
        std::lock_guard<std::mutex> lock(mutex);
        recorded.clear();
        stamped = false;
    }
    // Started only after pipeEnd is set, since read uses it.
    reader = std::thread([this] { read(); });
    return true;
}

// Killing parec first makes the reader's read hit end of file, so join returns; the descriptor is
// closed only once no thread reads it. A repeated call finds pid and pipeEnd at -1 and does
// nothing more.
void MonitorRecording::stop() {
    reap(pid);
    if (reader.joinable())
        reader.join();
    if (pipeEnd >= 0)
        close(pipeEnd);
    pipeEnd = -1;
}

void MonitorRecording::read() {
    // Bytes that do not yet make a whole stereo frame stay in partial until the rest arrives.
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
        // Rounds down to whole 8-byte frames of two floats: 20 bytes give 16 (two frames, four
        // floats), and 4 are kept.
        const std::size_t whole = partial.size() / (2 * sizeof(float)) * (2 * sizeof(float));
        std::lock_guard<std::mutex> lock(mutex);
        const std::size_t before = recorded.size();
        recorded.resize(before + whole / sizeof(float));
        std::memcpy(recorded.data() + before, partial.data(), whole);
        partial.erase(0, whole);
        // The playing time of all frames recorded so far: with 44100 frames recorded, a chunk
        // arriving at t puts frame zero at t - 1 s.
        const auto framesBefore = std::chrono::duration_cast<PulseClock::duration>(
            std::chrono::duration<double>(static_cast<double>(recorded.size() / 2) / RATE));
        const auto zero = arrived - framesBefore;
        // Only the earliest estimate is kept, since late arrival can only push an estimate later.
        if (!stamped || zero < zeroAt)
            zeroAt = zero;
        stamped = true;
    }
}

// A copy taken under the lock, so the caller's vector never changes while the reader appends.
std::vector<float> MonitorRecording::samples() const {
    std::lock_guard<std::mutex> lock(mutex);
    return recorded;
}

PulseClock::time_point MonitorRecording::frameZeroAt() const {
    std::lock_guard<std::mutex> lock(mutex);
    return zeroAt;
}

// Adds frame/RATE seconds to frameZeroAt: frame 22050 lies 0.5 s after it.
PulseClock::time_point MonitorRecording::frameTime(std::size_t frame) const {
    return frameZeroAt() + std::chrono::duration_cast<PulseClock::duration>(
                               std::chrono::duration<double>(static_cast<double>(frame) / RATE));
}

// Walks whole 882-frame windows (RATE/50) from `from`; a window not yet fully recorded is skipped
// until it fills. For both sides, each channel must peak above level somewhere in the same window,
// and the result is the first frame there where either channel does.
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

// Checks, then sleeps 5 ms, until a frame is found or a check made after the deadline still finds
// none.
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

// The fixed seed 21 makes the noise identical in every run and every process. Frames are seconds ×
// RATE, rounded down: 2.5 s gives 110250. Left samples stay 0; right samples take the reference.
bool writeLocatableStream(const fs::path& path, double seconds, std::vector<float>& reference) {
    std::mt19937 generator(21);
    std::uniform_real_distribution<float> noise(-0.33f, 0.33f);
    reference.assign(static_cast<std::size_t>(seconds * MonitorRecording::RATE), 0.0f);
    for (float& value : reference)
        value = noise(generator);
    std::vector<float> stereo(reference.size() * 2, 0.0f);
    for (std::size_t k = 0; k < reference.size(); ++k)
        stereo[2 * k + 1] = reference[k];
    return writeWav16(path, stereo, 2, MonitorRecording::RATE);
}

// Scores each offset in the clamped range by normalised correlation, dot / sqrt(reference energy ×
// piece energy), in [-1, 1], and keeps the first highest. Returns nothing when the recording lacks
// at + frames frames, the piece is silent, or the range lies outside the reference.
std::optional<long> locateInReference(const std::vector<float>& recorded, int side, std::size_t at,
                                      std::size_t frames, const std::vector<float>& reference,
                                      long lowest, long highest, double& match) {
    // Doubled because recorded holds interleaved stereo floats.
    if ((at + frames) * 2 > recorded.size())
        return std::nullopt;
    std::vector<double> piece(frames);
    double pieceEnergy = 0.0;
    for (std::size_t k = 0; k < frames; ++k) {
        piece[k] = recorded[2 * (at + k) + static_cast<std::size_t>(side)];
        pieceEnergy += piece[k] * piece[k];
    }
    lowest = std::max(lowest, 0L);
    // The last offset at which a whole piece still fits in the reference.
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
        // A silent reference stretch scores 0, with no division by zero.
        const double score = energy > 0.0 ? dot / std::sqrt(energy * pieceEnergy) : 0.0;
        if (score > bestScore) {
            bestScore = score;
            best = offset;
        }
    }
    match = bestScore;
    return best;
}

// Predicts which reference frame should be heard at recorded frame at, from the server's reading
// plus the real time since it, then finds where it really is. For example, a reading of frame 1000
// at T, with frame at heard 0.5 s after T, expects 23050; if it is found at 23491, the result is
// 441/44100 = +0.01 s.
std::optional<double> heardAgainstClock(const MonitorRecording& recording, std::size_t at,
                                        const ClockReading& clock,
                                        const std::vector<float>& reference) {
    constexpr std::size_t PIECE = 2048;
    // Search half-width: 88200 frames, 2 s either way.
    constexpr long SEARCHED = 2 * MonitorRecording::RATE;
    constexpr double LEAST_MATCH = 0.8;
    // writeLocatableStream puts the noise on channel 1.
    constexpr int RIGHT = 1;
    const auto enough = PulseClock::now() + std::chrono::seconds(3);
    // If the 3 s run out first, locateInReference finds too few frames and nothing is returned.
    while (recording.samples().size() < (at + PIECE) * 2 && PulseClock::now() < enough)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const double since = std::chrono::duration<double>(recording.frameTime(at) - clock.at).count();
    const double expected = clock.frame + since * MonitorRecording::RATE;
    double match = 0.0;
    const auto found = locateInReference(recording.samples(), RIGHT, at, PIECE, reference,
                                         static_cast<long>(expected) - SEARCHED,
                                         static_cast<long>(expected) + SEARCHED, match);
    if (!found || match < LEAST_MATCH)
        return std::nullopt;
    return (static_cast<double>(*found) - expected) / MonitorRecording::RATE;
}
