// The program that soundctl serve runs beside its server.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

// Runs the program (found on PATH) with its arguments, in soundctl's own
// environment and in the directory given (empty: soundctl's own), and waits
// for it. While it runs, soundctl
// ignores SIGINT and SIGQUIT, as a shell running a command does, so that it
// is still there to see the server end. Returns the program's exit code, 128
// plus the signal that ended it, or 127 when it could not be started.
int runProgram(const std::vector<std::string>& words, const std::filesystem::path& dir = {});
