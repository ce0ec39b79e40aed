// Starting the server binary in an exchange directory and waiting for it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

struct ServerProcess {
    pid_t pid = -1;
};

// Where the server's standard error goes.
enum class ErrorOutput {
    Inherited,
    // Created or cut to length 0 at the path given.
    File,
    // A pipe whose read end is closed before the server runs.
    PipeWithoutReader,
    // Descriptor 2 closed.
    Closed,
};

// Whether a server already serves the directory: every server holds a lock
// on its exchange directory while it runs, and a second one there would end
// at once, leaving the first to take what was meant for the second.
bool directoryServed(const std::filesystem::path& dir);

// How a server is started, beyond its binary and directory.
struct ServerStart {
    std::vector<std::string> environment; // NAME=value, added to our own
    std::vector<std::string> arguments;   // after the program's name
    ErrorOutput errorOutput = ErrorOutput::Inherited;
    std::filesystem::path errorFile;
    // Standard output into this file (made or cut to length 0); empty: inherited.
    std::filesystem::path outputFile;
    // The server is sent SIGTERM when the process that started it ends,
    // however it ends, so that it never outlives its launcher and keeps
    // the directory's lock.
    bool endWithStarter = false;
    // Run as this user and group, with no supplementary group (the starter
    // must be root); -1: as the starter.
    long uid = -1;
    long gid = -1;
    // A limit on the server's address space (RLIMIT_AS) in bytes; 0: none.
    std::uint64_t addressSpaceBytes = 0;
};

std::optional<ServerProcess> startServer(const std::filesystem::path& binary,
                                         const std::filesystem::path& dir,
                                         const ServerStart& start);

// Starts the binary with the directory as its current directory, with the
// extra environment variables given (NAME=value) added to its own, and the
// arguments given.
std::optional<ServerProcess> startServer(const std::filesystem::path& binary,
                                         const std::filesystem::path& dir,
                                         const std::vector<std::string>& environment = {},
                                         ErrorOutput errorOutput = ErrorOutput::Inherited,
                                         const std::filesystem::path& errorFile = {},
                                         const std::vector<std::string>& args = {});

// How the process ended: its exit code, or the signal that ended it.
struct ProcessEnd {
    int exitCode = -1;
    int signal = 0; // not 0: ended by this signal, and exitCode is -1
};

std::optional<ProcessEnd> waitForEnd(ServerProcess& server, int timeoutMs);

// The exit code once the process has ended (128 + the signal for one ended
// by a signal), or nothing after the time-out.
std::optional<int> waitForExit(ServerProcess& server, int timeoutMs);

// Sends the signal to the running process; false when there is none.
bool signalServer(const ServerProcess& server, int signalNumber);

// Ends the process if it is still running.
void killServer(ServerProcess& server);
