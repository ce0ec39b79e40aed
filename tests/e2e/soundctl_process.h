// Running the soundctl binary from a test, its output caught in files, in a
// scratch folder of the test's own.
#pragma once

#include "testkit/scratch_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace soundctl_test {

namespace fs = std::filesystem;

// soundctl is built beside the server binary.
inline fs::path soundctlBinary() {
    return fs::path(SOUNDSERVER_BINARY).parent_path() / "soundctl";
}

struct Finished {
    int exitCode = -1;
    std::string out;
    std::string err;
};

struct Running {
    pid_t pid = -1;
    fs::path out;
    fs::path err;
};

inline std::string readText(const fs::path& path) {
    std::ifstream input(path);
    std::stringstream text;
    text << input.rdbuf();
    return text.str();
}

// Starts the binary with the arguments, NAME=value pairs added to the
// environment; its output goes to files STEM.out and STEM.err in scratch, its
// standard input comes from the file input.
inline Running startBinary(const fs::path& program, const std::vector<std::string>& args,
                           const fs::path& scratch, const std::string& stem,
                           const std::vector<std::string>& environment = {},
                           const fs::path& input = "/dev/null") {
    Running running{-1, scratch / (stem + ".out"), scratch / (stem + ".err")};
    const std::string binary = program.string();
    std::vector<char*> envp;
    // First, so that they win over the same names in our own environment.
    for (const std::string& entry : environment)
        envp.push_back(const_cast<char*>(entry.c_str()));
    for (char** entry = environ; *entry != nullptr; ++entry)
        envp.push_back(*entry);
    envp.push_back(nullptr);
    std::vector<char*> argv{const_cast<char*>(binary.c_str())};
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, running.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, running.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
    if (posix_spawn(&running.pid, binary.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
        running.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return running;
}

// Starts soundctl with the arguments; its output goes to files in scratch.
inline Running startSoundctl(const std::vector<std::string>& args, const fs::path& scratch,
                             const fs::path& input = "/dev/null") {
    return startBinary(soundctlBinary(), args, scratch, "soundctl", {}, input);
}

// Whether the process has ended, without waiting.
inline std::optional<int> exitedAlready(Running& running) {
    int status = 0;
    if (running.pid <= 0 || waitpid(running.pid, &status, WNOHANG) != running.pid)
        return std::nullopt;
    running.pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

inline Finished finishSoundctl(Running& running) {
    Finished finished;
    if (running.pid > 0) {
        int status = 0;
        waitpid(running.pid, &status, 0);
        finished.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        running.pid = -1;
    }
    finished.out = readText(running.out);
    finished.err = readText(running.err);
    return finished;
}

inline Finished runSoundctl(const std::vector<std::string>& args, const fs::path& scratch) {
    Running running = startSoundctl(args, scratch);
    EXPECT_GT(running.pid, 0) << "cannot start " << soundctlBinary();
    return finishSoundctl(running);
}

inline void writeText(const fs::path& path, const std::string& text) {
    std::ofstream output(path);
    output << text;
}

// A test with a fresh scratch folder, root, removed with everything in it at
// the end; dir, its work/ folder, is the exchange directory, made at the
// start unless the test wants to see it made.
class ScratchExchangeTest : public ::testing::Test {
  protected:
    ScratchExchangeTest(std::string stem, bool makeDir)
        : stem_(std::move(stem)), makeDir_(makeDir) {}

    fs::path root;
    fs::path dir;

    void SetUp() override {
        root = makeScratchDir(stem_);
        dir = root / "work";
        if (makeDir_)
            fs::create_directories(dir);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

  private:
    std::string stem_;
    bool makeDir_;
};

} // namespace soundctl_test
