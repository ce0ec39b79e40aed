// The command dispatcher: takes one command, routes it by its code and
// acknowledges it.
#pragma once

#include "state/server_state.h"

#include <cstdint>

inline constexpr int DISPATCH_CONTINUE = 0;
inline constexpr int DISPATCH_QUIT = 1;
inline constexpr int DISPATCH_STOPPED = 2;

// Waits for the next command, carries it out and acknowledges it; quit is
// left unacknowledged. Returns DISPATCH_QUIT after quit, DISPATCH_CONTINUE
// after every other code, and DISPATCH_STOPPED when a stop was requested
// before a command came.
int dispatchCommand(ServerState& state);

// Carries out the command now in the state's command block, without waiting
// or acknowledging. Returns what dispatchCommand would.
int carryOutCommand(ServerState& state);

// A handler reads its fields from the command block and acts on the state.
using Handler = void (*)(const CommandBlock& command, ServerState& state);

// One row of the server's routing: a command's code (its name and fields are
// in the protocol's command table) and its handler; for a command whose table
// row routes slot 513 to the CD, the handler that serves the CD channel.
struct Route {
    std::uint16_t code;
    Handler handler;
    Handler onCdSlot = nullptr;
};

// The route of a code, or nullptr for a code that does nothing: a gap, a code
// from COMMAND_CODE_LIMIT on, and the opening, which start-up alone takes.
const Route* routeOf(std::uint32_t code);
