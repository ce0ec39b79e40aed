// A PulseAudio daemon of a test's or a benchmark's own, and recordings of its
// sinks' monitors: a user's desktop sound server, started, killed and started
// again at will, without touching any other.
//
// The daemon runs in a private directory (its sockets, runtime directory,
// home and state), loads nothing but a null sink named "null" and the native
// protocol (anonymous clients allowed), never exits by itself, and runs as
// root as well (as CI does) with --system=false.
//
// A null sink renders its first two seconds ahead at once and only then
// follows the latency its clients ask for, where a sound card's sink starts
// at once: a client connected in those seconds is held up until they pass.
// So the daemon starts with the native protocol on a control socket only
// (for pactl, parec and a silent low-latency stream that keeps the sink
// going), and opens the socket clients are told of once the sink follows.
#pragma once

#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

using PulseClock = std::chrono::steady_clock;

// Whether pulseaudio, pactl and parec are installed (scripts/install-deps).
bool pulseToolsInstalled();

// Killed, if still running, when it goes out of scope.
struct PulseDaemon {
    PulseDaemon() = default;
    ~PulseDaemon();
    PulseDaemon(const PulseDaemon&) = delete;
    PulseDaemon& operator=(const PulseDaemon&) = delete;

    std::filesystem::path dir;
    pid_t pid = -1;
    pid_t keeper = -1; // the silent stream
    // When its socket first accepted a connection: the moment a client can
    // reach it.
    PulseClock::time_point answeredAt{};
};

// The daemon's address for clients: "unix:DIR/socket".
std::string pulseAddress(const std::filesystem::path& dir);

// Starts a daemon in dir (made if missing), waits until its sink follows its
// clients' latency, and opens the clients' socket; false (and the daemon
// killed) when that does not happen within 20 s.
bool pulseStart(PulseDaemon& daemon, const std::filesystem::path& dir);
// Kills the daemon at once (SIGKILL), as a crash would, and reaps it.
void pulseKill(PulseDaemon& daemon);

// Runs pactl on the daemon: its standard output, or nothing when it failed.
std::optional<std::string> pactl(const PulseDaemon& daemon, const std::vector<std::string>& args);

// The index of the sink input that a program of that binary name plays on,
// as pactl move-sink-input takes it; nothing when it has none.
std::optional<std::string> pulseSinkInputOf(const PulseDaemon& daemon, const std::string& binary);

// A sink's monitor recorded with parec as 44.1 kHz float stereo, every
// chunk stamped with the time it arrived.
class MonitorRecording {
  public:
    MonitorRecording() = default;
    ~MonitorRecording();
    MonitorRecording(const MonitorRecording&) = delete;
    MonitorRecording& operator=(const MonitorRecording&) = delete;

    static constexpr int RATE = 44100;

    bool start(const PulseDaemon& daemon, const std::string& source = "null.monitor");
    void stop();

    // Interleaved stereo frames recorded so far.
    std::vector<float> samples() const;
    // When frame 0 was heard at the latest: chunks may arrive late but never
    // early, so the earliest (arrival - frames before it) bounds it from above.
    PulseClock::time_point frameZeroAt() const;
    PulseClock::time_point frameTime(std::size_t frame) const;

    // The first frame from `from` on where both sides (or the side given:
    // 0 left, 1 right) hold sound above the level, within 20 ms windows;
    // nothing if none yet.
    std::optional<std::size_t> firstSound(int side, std::size_t from = 0,
                                          float level = 0.01f) const;

  private:
    void read();

    pid_t pid = -1;
    int pipeEnd = -1;
    std::thread reader;
    mutable std::mutex mutex;
    std::vector<float> recorded;
    bool stamped = false;
    PulseClock::time_point zeroAt{};
};

// Waits up to `timeout` for sound on the side (see firstSound) from `from`
// on; its frame, or nothing.
std::optional<std::size_t> awaitSound(const MonitorRecording& recording, int side,
                                      std::chrono::milliseconds timeout, std::size_t from = 0);

// A stream file whose right side is noise, the same in every run, and whose
// left side is silent: the reference a recording of it is located in. False
// when it cannot be written.
bool writeLocatableStream(const std::filesystem::path& path, double seconds,
                          std::vector<float>& reference);

// Where a stretch of the recorded side lies in a reference signal: the
// reference frame that best matches `frames` recorded frames from `at`,
// searched within [lowest, highest]; its normalised correlation goes into
// match (1 = the same sound).
std::optional<long> locateInReference(const std::vector<float>& recorded, int side, std::size_t at,
                                      std::size_t frames, const std::vector<float>& reference,
                                      long lowest, long highest, double& match);

// A stream's position in frames as the server reported it, and when.
struct ClockReading {
    double frame = 0.0;
    PulseClock::time_point at{};
};

// How far, in seconds, the stream heard on the right side at recorded frame
// `at` is from where the reading says it should be by then (real time on
// from the reading); positive when ahead. Waits up to 3 s for the frames to
// be recorded; nothing when the stretch is not found within 2 s of there or
// matches the reference worse than 0.8.
std::optional<double> heardAgainstClock(const MonitorRecording& recording, std::size_t at,
                                        const ClockReading& clock,
                                        const std::vector<float>& reference);
