#include "engine/core/capture_file.h"

#include "diagnostics/diagnostics.h"
#include "engine/core/output_periods.h"
#include "file_access/checked_open.h"

#include <cstdlib>
#include <sstream>

namespace engine {

namespace {

constexpr const char* DRIVERS_VARIABLE = "ALSOFT_DRIVERS";
constexpr const char* WAVE_BACKEND = "wave";
constexpr const char* NOWHERE = "/dev/null";

// The capture file opened so far: OpenAL Soft reads its configuration once
// per process, so the name it holds must keep naming this file.
struct OpenCapture {
    std::string path;
    int descriptor = -1;
};

// Outside the engine's state on purpose: it belongs to the process (the
// configuration OpenAL Soft read), not to one opening, and outlives
// BASS_Free. Written under the state lock, by the opening.
OpenCapture opened;

bool waveBackendChosen(const std::vector<std::string>& texts) {
    const char* fromEnvironment = std::getenv(DRIVERS_VARIABLE);
    std::string drivers;
    if (fromEnvironment != nullptr)
        drivers = fromEnvironment;
    else if (const auto configured = configValue(texts, "general", "drivers"))
        drivers = *configured;
    std::istringstream list(drivers);
    for (std::string item; std::getline(list, item, ',');) {
        while (!item.empty() && item.front() == ' ')
            item.erase(item.begin());
        while (!item.empty() && item.back() == ' ')
            item.pop_back();
        if (item == WAVE_BACKEND)
            return true;
    }
    return false;
}

std::string waveFileLine(const std::string& path) {
    return "\n# where the wave backend records, opened by soundserver\n[wave]\nfile = " + path +
           "\n";
}

} // namespace

std::string captureFileConfig(const std::vector<std::string>& texts) {
    if (!waveBackendChosen(texts))
        return {};
    const auto path = configValue(texts, WAVE_BACKEND, "file");
    if (!path || path->empty())
        return {};
    if (opened.descriptor < 0 || opened.path != *path) {
        CheckedFile file = openOwnFileToWrite(*path);
        if (file.descriptor < 0) {
            diagnose("the capture file " + clientText(*path) + " " + refusalText(file) +
                     "; nothing is recorded");
            return waveFileLine(NOWHERE);
        }
        opened.path = *path;
        opened.descriptor = file.descriptor;
    }
    return waveFileLine("/proc/self/fd/" + std::to_string(opened.descriptor));
}

} // namespace engine
