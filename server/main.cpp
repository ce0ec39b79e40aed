// The sound server: a windowless process that carries out the commands a
// client leaves in the exchange files of its directory.
#include "diagnostics/diagnostics.h"
#include "file_names/file_names.h"
#include "link/stop_request.h"
#include "memory_budget/memory_budget.h"
#include "server/lifecycle.h"
#include "server/options.h"
#include "server/process_environment.h"
#include "server/trace.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

constexpr int EXIT_INFORMED = 0;
constexpr const char* TRACE_VARIABLE = "SOUNDSERVER_TRACE";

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
    if (!options.dir.empty() && chdir(options.dir.c_str()) != 0) {
        diagnoseFatal("cannot serve in " + options.dir + " (" + std::strerror(errno) + ")");
        return false;
    }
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
    if (options.help) {
        printServerUsage(stdout);
        return EXIT_INFORMED;
    }
    if (options.version) {
        std::printf("%s\n", serverVersion());
        return EXIT_INFORMED;
    }
    if (!prepare(options))
        return EXIT_USAGE;
    ignoreBrokenPipes();
    catchStopSignals();
    const int exitCode = serverMain();
    if (stopRequested())
        endBySignal(stopSignal());
    return exitCode;
}
