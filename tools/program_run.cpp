/*
 * Runs a program with fork and execvp and waits for it to end. For the duration, soundctl ignores
 * SIGINT and SIGQUIT, while the child restores the earlier handling before exec.
 */
#include "tools/program_run.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int EXIT_NOT_STARTED = 127;
constexpr int SIGNALLED_BASE = 128;

} // namespace

int runProgram(const std::vector<std::string>& words, const std::filesystem::path& dir) {
    std::vector<char*> argv;
    for (const std::string& word : words)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction oldInterrupt {};
    struct sigaction oldQuit {};
    // Installed before fork so that no moment exists where a terminal interrupt could end soundctl
    // after the child has started.
    sigaction(SIGINT, &ignore, &oldInterrupt);
    sigaction(SIGQUIT, &ignore, &oldQuit);
    const pid_t pid = fork();
    if (pid == 0) {
        // Without this, the program would start with both signals ignored, because ignored signals
        // stay ignored across exec.
        sigaction(SIGINT, &oldInterrupt, nullptr);
        sigaction(SIGQUIT, &oldQuit, nullptr);
        if (!dir.empty() && chdir(dir.c_str()) != 0) {
            const int error = errno;
            std::fprintf(stderr, "soundctl: cannot run %s in %s (%s)\n", argv[0], dir.c_str(),
                         std::strerror(error));
            // Using _exit keeps the child from running exit handlers or flushing stdio buffers
            // copied from the parent.
            _exit(EXIT_NOT_STARTED);
        }
        execvp(argv[0], argv.data());
        const int error = errno;
        std::fprintf(stderr, "soundctl: cannot run %s (%s)\n", argv[0], std::strerror(error));
        _exit(EXIT_NOT_STARTED);
    }
    int code = EXIT_NOT_STARTED;
    if (pid < 0) {
        std::fprintf(stderr, "soundctl: cannot start %s (%s)\n", argv[0], std::strerror(errno));
    } else {
        int status = 0;
        pid_t done = -1;
        do
            done = waitpid(pid, &status, 0);
        while (done < 0 && errno == EINTR);
        // If waitpid fails for a reason other than EINTR, the code stays 127.
        if (done == pid)
            code = WIFSIGNALED(status) ? SIGNALLED_BASE + WTERMSIG(status) : WEXITSTATUS(status);
    }
    sigaction(SIGINT, &oldInterrupt, nullptr);
    sigaction(SIGQUIT, &oldQuit, nullptr);
    return code;
}
