/*
 * Starts a server binary as a child process with a chosen directory, environment, user,
 * address-space limit, standard error and standard output, then waits for, signals or kills it by
 * pid. Everything the child needs is prepared before fork; the child redirects its output, changes
 * credentials and limits, enters the directory and execs, exiting with 127 if any step fails.
 * ServerProcess holds the pid, set to -1 once the child is reaped, after which the wait, signal
 * and kill calls on it do nothing.
 */
#include "client/server_process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// In the child, before exec: only async-signal-safe calls.
void redirectStandardError(ErrorOutput errorOutput, const char* errorFile, int pipeWriteEnd) {
    switch (errorOutput) {
    case ErrorOutput::Inherited:
        return;
    case ErrorOutput::File: {
        const int file = open(errorFile, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (file < 0 || dup2(file, STDERR_FILENO) < 0)
            _exit(127);
        // The original descriptor is closed once duplicated, leaving standard error as its only
        // handle.
        close(file);
        return;
    }
    case ErrorOutput::PipeWithoutReader:
        if (dup2(pipeWriteEnd, STDERR_FILENO) < 0)
            _exit(127);
        return;
    case ErrorOutput::Closed:
        close(STDERR_FILENO);
        return;
    }
}

// In the child, before exec: the user first, as a change of credentials
// clears the parent-death signal.
void takeOnStart(const ServerStart& start, pid_t starter) {
    if (start.uid >= 0 || start.gid >= 0) {
        // A negative id keeps the current one; groups are set before the user, since dropping to
        // another user can take away the right to change groups.
        const auto gid = static_cast<gid_t>(start.gid >= 0 ? start.gid : getgid());
        const auto uid = static_cast<uid_t>(start.uid >= 0 ? start.uid : getuid());
        if (setgroups(0, nullptr) != 0 || setresgid(gid, gid, gid) != 0 ||
            setresuid(uid, uid, uid) != 0)
            _exit(127);
    }
    if (start.addressSpaceBytes != 0) {
        // Soft and hard limits are set alike, so the server cannot raise its own.
        const rlimit limit{start.addressSpaceBytes, start.addressSpaceBytes};
        if (setrlimit(RLIMIT_AS, &limit) != 0)
            _exit(127);
    }
    if (start.endWithStarter) {
        if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0)
            _exit(127);
        // The starter may have ended before the request was made.
        if (getppid() != starter)
            _exit(127);
    }
}

} // namespace

bool directoryServed(const std::filesystem::path& dir) {
    const int descriptor = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    // A shared lock is refused only while a server holds its exclusive one.
    const bool served = flock(descriptor, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    close(descriptor);
    return served;
}

std::optional<ServerProcess> startServer(const std::filesystem::path& binary,
                                         const std::filesystem::path& dir,
                                         const ServerStart& start) {
    // The binary path is made absolute because the child execs it only after changing into dir.
    const std::string binaryPath = std::filesystem::absolute(binary).string();
    const std::string errorPath = start.errorOutput == ErrorOutput::File
                                      ? std::filesystem::absolute(start.errorFile).string()
                                      : "";
    const std::string outputPath =
        start.outputFile.empty() ? "" : std::filesystem::absolute(start.outputFile).string();
    // argv points into binaryPath and start.arguments, which the child's copy of memory keeps
    // alive until exec.
    std::vector<char*> argv{const_cast<char*>(binaryPath.c_str())};
    for (const std::string& argument : start.arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    int pipeEnds[2] = {-1, -1};
    if (start.errorOutput == ErrorOutput::PipeWithoutReader && pipe2(pipeEnds, O_CLOEXEC) != 0)
        return std::nullopt;
    const pid_t starter = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        // The output files are the starter's, made before the user changes.
        redirectStandardError(start.errorOutput, errorPath.c_str(), pipeEnds[1]);
        if (!outputPath.empty()) {
            const int file = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (file < 0 || dup2(file, STDOUT_FILENO) < 0)
                _exit(127);
            close(file);
        }
        // Credentials change before chdir, so entering dir is checked against the new user's
        // permissions.
        takeOnStart(start, starter);
        if (chdir(dir.c_str()) != 0)
            _exit(127);
        for (const std::string& entry : start.environment)
            putenv(const_cast<char*>(entry.c_str()));
        execv(binaryPath.c_str(), argv.data());
        // Reached only when execv fails; 127 is the status every failed child step uses.
        _exit(127);
    }
    // Both ends close here and the child's copies close at exec: nobody is
    // left to read.
    for (const int end : pipeEnds)
        if (end >= 0)
            close(end);
    if (pid < 0)
        return std::nullopt;
    return ServerProcess{pid};
}

// Fills only environment, error output, error file and arguments; the user, limits, output file
// and parent-death setting keep ServerStart's defaults.
std::optional<ServerProcess> startServer(const std::filesystem::path& binary,
                                         const std::filesystem::path& dir,
                                         const std::vector<std::string>& environment,
                                         ErrorOutput errorOutput,
                                         const std::filesystem::path& errorFile,
                                         const std::vector<std::string>& args) {
    ServerStart start;
    start.environment = environment;
    start.errorOutput = errorOutput;
    start.errorFile = errorFile;
    start.arguments = args;
    return startServer(binary, dir, start);
}

std::optional<ProcessEnd> waitForEnd(ServerProcess& server, int timeoutMs) {
    if (server.pid <= 0)
        return std::nullopt;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(server.pid, &status, WNOHANG);
        if (done == server.pid) {
            // The pid is cleared once reaped, so no later kill or wait can reach a process that
            // reuses the number.
            server.pid = -1;
            if (WIFSIGNALED(status))
                return ProcessEnd{-1, WTERMSIG(status)};
            return ProcessEnd{WEXITSTATUS(status), 0};
        }
        // An interrupted wait is retried; any other error, such as the child having been reaped
        // elsewhere, gives up.
        if (done < 0 && errno != EINTR)
            return std::nullopt;
        if (std::chrono::steady_clock::now() > deadline)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

std::optional<int> waitForExit(ServerProcess& server, int timeoutMs) {
    const std::optional<ProcessEnd> end = waitForEnd(server, timeoutMs);
    if (!end)
        return std::nullopt;
    // Signal deaths map as a shell reports them: ended by SIGTERM (15) gives 143.
    return end->signal != 0 ? 128 + end->signal : end->exitCode;
}

bool signalServer(const ServerProcess& server, int signalNumber) {
    return server.pid > 0 && kill(server.pid, signalNumber) == 0;
}

void killServer(ServerProcess& server) {
    if (server.pid <= 0)
        return;
    // The blocking waitpid reaps the killed child so it leaves no zombie.
    kill(server.pid, SIGKILL);
    int status = 0;
    waitpid(server.pid, &status, 0);
    server.pid = -1;
}
