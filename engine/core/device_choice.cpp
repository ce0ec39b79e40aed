#include "engine/core/device_choice.h"
#include "diagnostics/diagnostics.h"

#include "engine/core/engine_state.h"
#include "engine/core/library_chatter.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace engine {

namespace {

// OpenAL Soft 1.19's backends on this platform, in the order it tries them
// when $ALSOFT_DRIVERS does not say otherwise; one that is not built in
// lists nothing.
constexpr const char* KNOWN_BACKENDS[] = {"jack",  "pulse",     "alsa", "oss",  "solaris",
                                          "sndio", "portaudio", "sdl2", "null", "wave"};
constexpr const char* DRIVERS_VARIABLE = "ALSOFT_DRIVERS";
// A backend that has not answered by then (a sound server that accepts and
// never replies) lists nothing.
constexpr auto PROBE_TIMEOUT = std::chrono::seconds(5);

// The device chosen before BASS_Init. Outside the engine's state on purpose:
// it goes with the ALSOFT_DRIVERS variable that the choice sets for the
// process, and like it is written once, before the engine opens, and only
// read after (by openings with the state lock and without it).
std::string chosen;

// The backends OpenAL Soft tries under $ALSOFT_DRIVERS, in its order: the
// names given (unknown ones and repeats dropped, "-name" excluded), and the
// rest of its own list after them when the list is empty or ends in a comma.
std::vector<std::string> backendsTried() {
    const char* value = std::getenv(DRIVERS_VARIABLE);
    const std::string list = value != nullptr ? value : "";
    std::vector<std::string> tried;
    std::vector<std::string> excluded;
    bool rest = list.empty() || list.back() == ',';
    std::istringstream items(list);
    for (std::string item; std::getline(items, item, ',');) {
        item.erase(0, item.find_first_not_of(" \t"));
        item.erase(item.find_last_not_of(" \t") + 1);
        if (item.empty())
            continue;
        if (item.front() == '-') {
            excluded.push_back(item.substr(1));
            continue;
        }
        if (std::find(tried.begin(), tried.end(), item) == tried.end())
            tried.push_back(item);
    }
    std::erase_if(tried, [&](const std::string& name) {
        return std::find(excluded.begin(), excluded.end(), name) != excluded.end();
    });
    if (rest)
        for (const char* name : KNOWN_BACKENDS)
            if (std::find(tried.begin(), tried.end(), name) == tried.end() &&
                std::find(excluded.begin(), excluded.end(), name) == excluded.end())
                tried.emplace_back(name);
    return tried;
}

struct Probe {
    std::string defaultName;
    std::vector<std::string> names;
};

void writeAll(int descriptor, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t wrote = write(descriptor, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return;
        done += static_cast<std::size_t>(wrote);
    }
}

// The child's side: the default device, then every device, each ended by a
// NUL byte.
[[noreturn]] void answerProbe(int descriptor, const char* drivers) {
    if (drivers != nullptr)
        setenv(DRIVERS_VARIABLE, drivers, 1);
    const int devNull = open("/dev/null", O_WRONLY);
    if (devNull >= 0)
        dup2(devNull, STDERR_FILENO);
    quietSoundLibraries();
    const bool all = alcIsExtensionPresent(nullptr, "ALC_ENUMERATE_ALL_EXT") == ALC_TRUE;
    const ALCchar* fallback = alcGetString(nullptr, all ? ALC_DEFAULT_ALL_DEVICES_SPECIFIER
                                                        : ALC_DEFAULT_DEVICE_SPECIFIER);
    std::string text = fallback != nullptr ? fallback : "";
    text.push_back('\0');
    const ALCchar* list =
        alcGetString(nullptr, all ? ALC_ALL_DEVICES_SPECIFIER : ALC_DEVICE_SPECIFIER);
    for (const ALCchar* name = list; name != nullptr && *name != '\0';
         name += std::char_traits<char>::length(name) + 1) {
        text += name;
        text.push_back('\0');
    }
    writeAll(descriptor, text);
    _exit(0);
}

// What OpenAL Soft lists with $ALSOFT_DRIVERS set to drivers (nullptr: as
// it is), asked in a child process: the backend is chosen once per process.
std::optional<Probe> probe(const char* drivers) {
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
        close(ends[0]);
        answerProbe(ends[1], drivers);
    }
    close(ends[1]);
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + PROBE_TIMEOUT;
    bool ended = false;
    while (!ended) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd waiting{ends[0], POLLIN, 0};
        const int ready = poll(&waiting, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        char chunk[4096];
        const ssize_t got = read(ends[0], chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            ended = true;
        else
            text.append(chunk, static_cast<std::size_t>(got));
    }
    close(ends[0]);
    if (!ended)
        kill(child, SIGKILL);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!ended)
        return std::nullopt;
    Probe found;
    std::size_t at = 0;
    bool first = true;
    while (at < text.size()) {
        const std::size_t end = text.find('\0', at);
        if (end == std::string::npos)
            break;
        std::string name = text.substr(at, end - at);
        at = end + 1;
        if (first)
            found.defaultName = std::move(name);
        else if (!name.empty())
            found.names.push_back(std::move(name));
        first = false;
    }
    return found;
}

} // namespace

std::vector<OutputDeviceEntry> outputDevicesListed() {
    std::vector<OutputDeviceEntry> entries;
    for (const std::string& backend : backendsTried()) {
        const auto found = probe(backend.c_str());
        if (!found)
            continue;
        for (const std::string& name : found->names)
            entries.push_back({backend, name, false});
    }
    // The default is the default device of the first backend that starts,
    // which lists it first among the backends.
    const auto overall = probe(nullptr);
    if (overall && !overall->defaultName.empty())
        for (OutputDeviceEntry& entry : entries)
            if (entry.name == overall->defaultName) {
                entry.isDefault = true;
                break;
            }
    return entries;
}

void outputChooseDevice(const std::string& name) {
    chosen.clear();
    if (name.empty())
        return;
    const std::vector<OutputDeviceEntry> entries = outputDevicesListed();
    const auto found = std::find_if(entries.begin(), entries.end(),
                                    [&](const OutputDeviceEntry& e) { return e.name == name; });
    if (found == entries.end()) {
        diagnose("no output device is called " + clientText(name) +
                 " (soundserver --list-devices lists them); using the default device");
        return;
    }
    chosen = name;
    // The backend OpenAL Soft would take is the one of the default device,
    // or the first that lists anything.
    const auto taken = std::find_if(entries.begin(), entries.end(),
                                    [](const OutputDeviceEntry& e) { return e.isDefault; });
    const std::string& first = taken != entries.end() ? taken->backend : entries.front().backend;
    if (found->backend == first)
        return;
    const char* before = std::getenv(DRIVERS_VARIABLE);
    const std::string drivers = found->backend + "," + (before != nullptr ? before : "");
    setenv(DRIVERS_VARIABLE, drivers.c_str(), 1);
}

const char* outputChosenDevice() {
    return chosen.empty() ? nullptr : chosen.c_str();
}

std::string outputNoDeviceLine() {
    std::string tried;
    if (!chosen.empty())
        tried = clientText(chosen) + ", then ";
    tried += "the default device of OpenAL Soft's backends";
    const std::vector<std::string> backends = backendsTried();
    for (std::size_t k = 0; k < backends.size(); ++k)
        tried += (k > 0 ? ", " : " ") + backends[k];
    return "no audio output device could be opened (tried " + tried +
           "); playing silently and trying again every half second; soundserver --list-devices "
           "lists the devices";
}

} // namespace engine

void engineChooseOutputDevice(const char* name) {
    engine::outputChooseDevice(name != nullptr ? name : "");
}

int engineListOutputDevices(std::FILE* to) {
    const auto entries = engine::outputDevicesListed();
    std::size_t width = 0;
    for (const auto& entry : entries)
        width = std::max(width, entry.backend.size());
    std::fputs("Output devices by backend, in the order OpenAL Soft tries them (* the default):\n",
               to);
    for (const auto& entry : entries)
        std::fprintf(to, "%c %-*s  %s\n", entry.isDefault ? '*' : ' ', static_cast<int>(width),
                     entry.backend.c_str(), entry.name.c_str());
    if (entries.empty())
        std::fputs("  (none: no backend of OpenAL Soft lists a device)\n", to);
    return static_cast<int>(entries.size());
}
