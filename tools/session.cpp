/*
 * Carries one prepared command through the exchange directory, turns a failure into a message, and
 * starts server processes for soundctl. sendCommand first waits for any earlier signal file to go
 * away, then hands the block to exchange. When no acknowledgement comes, it removes its own signal
 * again so the command does not linger. launchServer picks the binary (from --binary, else
 * defaultServerBinary), makes the directory, refuses one that is already served, and starts the
 * process. describeExit turns the server's exit codes, including 128 plus a signal number, into
 * words.
 */
#include "tools/session.h"

#include <chrono>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The signal file in the exchange directory; while it exists, a command is pending there.
constexpr const char* SIGNAL_FILE = "TILVO.QBS";
// Exit codes of the server process.
constexpr int EXIT_AFTER_QUIT = 1;
constexpr int EXIT_HANDSHAKE_FAILED = 0;

// Polls once a millisecond until the path is gone. An error while checking counts as gone, since
// exists with an error code returns false then. With timeoutMs 0, a file that is present fails at
// the second check.
bool waitUntilGone(const fs::path& path, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::error_code error;
    while (fs::exists(path, error)) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

std::string dirText(const fs::path& dir) {
    std::string text(1, '\'');
    text += dir.string();
    text += '\'';
    return text;
}

} // namespace

SendOutcome sendCommand(const PreparedCommand& command, const GlobalOptions& options,
                        const std::function<bool()>& giveUp) {
    SendOutcome outcome;
    std::error_code error;
    // is_directory is also false on an error, so an unreadable path gets the same message.
    if (!fs::is_directory(options.dir, error)) {
        outcome.problem = "the exchange directory " + dirText(options.dir) + " does not exist";
        return outcome;
    }
    const fs::path signal = options.dir / SIGNAL_FILE;
    // A pending signal belongs to a command still being carried out, or to a
    // client that gave up while no server was running: never overwrite it.
    if (!waitUntilGone(signal, options.timeoutMs)) {
        outcome.problem = "a command is still pending in " + dirText(options.dir) + " (" +
                          SIGNAL_FILE + " stayed for " + std::to_string(options.timeoutMs) +
                          " ms): no server is taking commands there; a signal file left by an "
                          "earlier client can be deleted";
        return outcome;
    }
    // Only the directory, timing, giveUp and block size pass to the exchange; the block goes out
    // at command.size bytes.
    ExchangeOptions exchangeOptions;
    exchangeOptions.dir = options.dir;
    exchangeOptions.timeoutMs = options.timeoutMs;
    exchangeOptions.pollMicroseconds = options.pollMicroseconds;
    exchangeOptions.commandFileBytes = command.size;
    exchangeOptions.giveUp = giveUp;
    const ExchangeResult result = exchange(command.bytes, exchangeOptions);
    outcome.roundTripMs = result.roundTripMs;
    if (!result.acknowledged) {
        // Withdraw the command, so that a server started later does not carry
        // out a command whose sender has given up on it.
        fs::remove(signal, error);
        outcome.problem = "no server answered in " + dirText(options.dir) + " within " +
                          std::to_string(options.timeoutMs) +
                          " ms (is one running there? start one with: soundctl serve --dir " +
                          options.dir.string() + ")";
        return outcome;
    }
    outcome.acknowledged = true;
    // reply may still be empty here; each caller decides whether its command needed one.
    outcome.reply = result.reply;
    return outcome;
}

fs::path defaultServerBinary() {
    std::error_code error;
    // /proc/self/exe names soundctl's own executable on Linux. On an error, or when no soundserver
    // lies beside it, the relative build path is returned, which resolves against the current
    // directory.
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (!error) {
        const fs::path beside = self.parent_path() / "soundserver";
        if (fs::exists(beside, error))
            return beside;
    }
    return "build/soundserver";
}

std::string takeLaunchOptions(std::vector<std::string>& words, LaunchOptions& launch) {
    std::vector<std::string> rest;
    // Other words keep their order. A later --binary replaces an earlier one, each --env adds one
    // entry, and on a failure words is left unchanged.
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (word != "--binary" && word != "--env") {
            rest.push_back(word);
            continue;
        }
        if (i + 1 >= words.size())
            return word + " needs a value";
        const std::string& value = words[++i];
        if (word == "--binary") {
            launch.binary = value;
        } else {
            // The value needs a name before an '=': "A=" is taken with an empty value, while "=1"
            // and "A" are refused.
            if (value.find('=') == std::string::npos || value.starts_with('='))
                return "--env " + value + ": expected NAME=VALUE";
            launch.environment.push_back(value);
        }
    }
    words = std::move(rest);
    return {};
}

std::optional<ServerProcess> launchServer(const fs::path& dir, const LaunchOptions& launch,
                                          std::string& problem) {
    const fs::path binary = launch.binary.empty() ? defaultServerBinary() : launch.binary;
    std::error_code error;
    // The binary is checked before the directory is made, so a bad binary leaves no new directory
    // behind.
    if (access(binary.c_str(), X_OK) != 0) {
        problem = "cannot run the server binary '" + binary.string() + "' (give it with --binary)";
        return std::nullopt;
    }
    // The error from create_directories is ignored; is_directory below decides, which also covers
    // a directory that already existed.
    fs::create_directories(dir, error);
    if (!fs::is_directory(dir, error)) {
        problem = "cannot make the exchange directory " + dirText(dir);
        return std::nullopt;
    }
    // Refused before anything is sent: the commands and the quit meant for
    // our server would reach the one already there.
    if (directoryServed(dir)) {
        problem = dirText(dir) + " is already served by another soundserver";
        return std::nullopt;
    }
    ServerStart start;
    start.environment = launch.environment;
    start.endWithStarter = launch.endWithSoundctl;
    auto server = startServer(binary, dir, start);
    if (!server)
        problem = "cannot start " + binary.string();
    return server;
}

std::string describeExit(int code) {
    if (code == EXIT_AFTER_QUIT)
        return "the server ended after quit (exit code 1)";
    if (code == EXIT_HANDSHAKE_FAILED)
        return "the server ended with exit code 0: the opening handshake failed, or another "
               "server already serves the directory (its standard error says which)";
    if (code == 127)
        return "the server could not be started (exit code 127)";
    // Codes above 128 are read as 128 plus a signal number, so 137 gives signal 9; 128 itself gets
    // the plain message.
    if (code > 128)
        return "the server was ended by signal " + std::to_string(code - 128);
    return "the server ended with exit code " + std::to_string(code);
}
