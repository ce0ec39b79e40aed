// One exchange with the client: wait for a pending command, read it, and
// acknowledge it when it is done.
#pragma once

#include "link/command_block.h"
#include "link/signal_mode.h"

#include <cstddef>

// Blocks until a command is pending, then fills the command block from the
// command file. A command file that cannot be read yet is retried, the signal
// still pending: no command is skipped. Returns false, with no command taken,
// once a stop is requested (link/stop_request.h), also when it was requested
// before the call.
bool awaitCommand(CommandBlock& block, SignalMode mode);

// How many bytes the command file held when the latest command was read: 1024
// unless it was short, when the rest of the block is the previous command's.
std::size_t commandFileBytes();

// Signals that the command is done: deletes the signal file (file
// signalling) or writes 0 to port 0 twice (port signalling). A command whose
// answer could not be written before a stop was requested is left
// unacknowledged.
void acknowledge(SignalMode mode);
