#include "tests/support/server_fixture.h"

#include "server/dispatch.h"

#include <memory>

namespace {

// One record for the whole test program, built anew before each test, as a
// server builds one when it starts.
std::unique_ptr<ServerState> state;

} // namespace

ServerState& serverState() {
    if (!state)
        state = std::make_unique<ServerState>();
    return *state;
}

void resetServerState() {
    if (state)
        trackTableReset(state->tracks);
    state = std::make_unique<ServerState>();
    resetRecorder();
}

int runCommand(const CommandBytes& command) {
    serverState().command.bytes = command.bytes;
    return carryOutCommand(serverState());
}
