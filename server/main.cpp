// The sound server: a windowless process that carries out the commands a
// client leaves in the exchange files of its directory.
#include "diagnostics/diagnostics.h"
#include "engine/engine.h"
#include "file_names/file_names.h"
#include "link/stop_request.h"
#include "server/drive_folders.h"
#include "memory_budget/memory_budget.h"
#include "server/lifecycle.h"
#include "server/options.h"
#include "server/process_environment.h"
#include "server/trace.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

constexpr int EXIT_INFORMED = 0;
constexpr const char* TRACE_VARIABLE = "SOUNDSERVER_TRACE";
constexpr const char* DEVICE_VARIABLE = "SOUNDSERVER_DEVICE";

// The output device asked for, on the command line or else in the
// environment; chosen before anything else starts, as choosing may ask each
// of OpenAL Soft's backends in a child process of its own.
void chooseDevice(const ServerOptions& options) {
    const char* fromEnvironment = std::getenv(DEVICE_VARIABLE);
    if (!options.device.empty())
        engineChooseOutputDevice(options.device.c_str());
    else if (fromEnvironment != nullptr && *fromEnvironment != '\0')
        engineChooseOutputDevice(fromEnvironment);
}

constexpr const char* VOICES_VARIABLE = "SOUNDSERVER_VOICES";

// The option, else the variable, else the engine's default.
void chooseVoices(const ServerOptions& options) {
    int voices = options.voices;
    const char* fromEnvironment = std::getenv(VOICES_VARIABLE);
    if (voices == 0 && fromEnvironment != nullptr && *fromEnvironment != '\0' &&
        !parseVoiceCount(fromEnvironment, voices))
        // The client that started the server cannot be told: serve all the same.
        diagnose(std::string(VOICES_VARIABLE) + "=" + clientText(fromEnvironment) +
                 " is not a number from 1 to " + std::to_string(ENGINE_VOICES_MAX) +
                 "; mixing at most " + std::to_string(ENGINE_VOICES_DEFAULT) + " voices");
    if (voices != 0)
        engineSetMixedVoices(voices);
}

constexpr const char* HEADPHONES_VARIABLE = "SOUNDSERVER_HEADPHONES";

// The option, else the variable set to 1.
void chooseHeadphones(const ServerOptions& options) {
    const char* fromEnvironment = std::getenv(HEADPHONES_VARIABLE);
    engineUseHeadphones(options.headphones ||
                        (fromEnvironment != nullptr && std::strcmp(fromEnvironment, "1") == 0));
}

// Opens the trace and enters the directory; false after saying why not. The
// trace's name is taken relative to where the server was started.
bool prepare(const ServerOptions& options) {
    std::string problem;
    if (!options.trace.empty() && !traceOpen(options.trace, problem)) {
        diagnoseFatal(problem);
        return false;
    }
    const char* fromEnvironment = std::getenv(TRACE_VARIABLE);
    if (options.trace.empty() && fromEnvironment != nullptr && *fromEnvironment != '\0' &&
        !traceOpen(fromEnvironment, problem))
        // The client that started the server cannot be told: serve untraced.
        diagnose(std::string(TRACE_VARIABLE) + "=" + clientText(fromEnvironment) + ": " + problem +
                 "; serving without a trace");
    traceSetMaxBytes(options.traceMaxBytes);
    if (options.memoryLimitBytes != 0)
        memoryBudgetSetLimit(options.memoryLimitBytes);
    for (const std::string& mapping : options.drives) {
        if (!setDriveMappingFrom(mapping)) {
            diagnoseFatal("--drive wants LETTER=FOLDER, as in C=/home/me/dos");
            return false;
        }
    }
    reportMissingOptionDrives(options.drives);
    chooseVoices(options);
    chooseHeadphones(options);
    if (!options.dir.empty() && chdir(options.dir.c_str()) != 0) {
        diagnoseFatal("cannot serve in " + options.dir + " (" + std::strerror(errno) + ")");
        return false;
    }
    reportMissingVariableDrives(options.drives);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    settleStandardDescriptors();
    ServerOptions options;
    if (std::string problem = parseServerOptions(argc, argv, options); !problem.empty()) {
        diagnoseFatal(problem + " (soundserver --help shows the options)");
        return EXIT_USAGE;
    }
    diagnosticsSetQuiet(options.quiet);
    if (options.help) {
        printServerUsage(stdout);
        return EXIT_INFORMED;
    }
    if (options.version) {
        std::printf("%s\n", serverVersion());
        return EXIT_INFORMED;
    }
    if (options.listDevices) {
        engineListOutputDevices(stdout);
        return EXIT_INFORMED;
    }
    chooseDevice(options);
    if (!prepare(options))
        return EXIT_USAGE;
    ignoreBrokenPipes();
    catchStopSignals();
    const int exitCode = serverMain();
    if (stopRequested())
        endBySignal(stopSignal());
    return exitCode;
}
