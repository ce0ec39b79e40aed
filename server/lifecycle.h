// The server's life: the opening handshake, the main loop, shutdown.
#pragma once

#include "state/server_state.h"

inline constexpr int EXIT_AFTER_QUIT = 1;
inline constexpr int EXIT_HANDSHAKE_FAILED = 0;
// Another server already serves the directory: ending at once is what a
// failed start looks like to a client, and the other server goes on.
inline constexpr int EXIT_DIRECTORY_TAKEN = 0;

// Takes and carries out the opening command. 0: the engine runs and the
// command was acknowledged; anything else: the handshake failed, or a stop
// was requested before the opening came, and nothing was acknowledged.
int startUp(ServerState& state);

// Releases every sample and track slot, then the CD and the engine.
void shutDown(ServerState& state);

// Process entry, from claiming the directory to the exit code; owns the
// server's state record for as long as it serves. A stop
// requested while serving shuts down as quit does but acknowledges nothing;
// one requested before the opening command ends without touching the
// engine. Either way the caller then ends the process by that signal.
int serverMain();
