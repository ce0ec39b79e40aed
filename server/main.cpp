// The sound server: a windowless process that carries out the commands a
// client leaves in the exchange files of its current directory.
#include "link/stop_request.h"
#include "server/lifecycle.h"
#include "server/process_environment.h"

int main() {
    settleStandardDescriptors();
    ignoreBrokenPipes();
    catchStopSignals();
    const int exitCode = serverMain();
    if (stopRequested())
        endBySignal(stopSignal());
    return exitCode;
}
