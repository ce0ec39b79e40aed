// The sound server: a windowless process that carries out the commands a
// client leaves in the exchange files of its current directory.
#include "engine/file_names.h"
#include "link/stop_request.h"
#include "server/lifecycle.h"
#include "server/process_environment.h"

#include <cstdio>
#include <string_view>

namespace {

// "--drive C=DIR" or "--drive=C=DIR", once per drive letter: where the
// client's drive C: lies. False, with a line on standard error, for one
// that is malformed.
bool takeDriveOptions(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        std::string_view mapping;
        if (argument == "--drive" && i + 1 < argc)
            mapping = argv[++i];
        else if (argument.starts_with("--drive="))
            mapping = argument.substr(8);
        else if (argument != "--drive")
            continue;
        if (!setDriveMappingFrom(mapping)) {
            std::fprintf(stderr,
                         "soundserver: --drive wants LETTER=FOLDER, as in C=/home/me/dos\n");
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (!takeDriveOptions(argc, argv))
        return 2;
    settleStandardDescriptors();
    ignoreBrokenPipes();
    catchStopSignals();
    const int exitCode = serverMain();
    if (stopRequested())
        endBySignal(stopSignal());
    return exitCode;
}
