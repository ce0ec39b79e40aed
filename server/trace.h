// The trace: one line per command taken, for a user to send to a maintainer,
// who can replay it (soundctl replay). Each line holds the time since the
// server started, the code, the command's name, every field in soundctl's
// words, what the engine gave back, and the whole block in hex:
//
//   1.250731 4 play-sample slot=1 frequency=default volume=80 pan=100 loop=once
//       -> channel 0x00020001 | 040001000000FFFF5000640000
//
// (one line in the file). Lines are kept in memory and written by a thread of
// their own, so that a command never waits on the disk; they reach the file
// within a tenth of a second, and all of them at shutdown. Without a trace
// every call here does nothing.
#pragma once

#include "state/server_state.h"

#include <chrono>
#include <cstdint>
#include <string>

// The trace's name for standard output.
inline constexpr const char* TRACE_TO_STANDARD_OUTPUT = "-";
inline constexpr std::uint64_t DEFAULT_TRACE_MAX_BYTES = 64ull << 20;

// Opens the file for the trace, created when missing (mode 0600) but not yet
// cut to length 0: a server that finds its directory taken must not empty
// the trace of the server that holds it. A link, a file that is not regular,
// has other names or belongs to another user is left untouched. False, with
// the reason, when it cannot.
bool traceOpen(const std::string& path, std::string& problem);

// Past this many bytes of lines the trace says so in one last line and
// stops; DEFAULT_TRACE_MAX_BYTES until set.
void traceSetMaxBytes(std::uint64_t bytes);

// Cuts the trace file to length 0, writes its heading and starts the writer.
void traceBegin();

// The command in the command block has just been read: its time.
void traceCommandTaken();

// The line of the command in the command block, with the engine's answer as
// the operation noted it (link/command_outcome.h).
void traceCommandDone(const ServerState& state);

// The line of the opening command, with what became of it.
void traceOpeningDone(const CommandBlock& command, const char* result);

// The line of an opening that started the engine, with the moment its
// output began on the trace's clock: a capture of the output starts there.
void traceEngineStarted(const CommandBlock& command,
                        std::chrono::steady_clock::time_point outputBegan);

// Writes every line still in memory, stops the writer and closes the file.
void traceEnd();
