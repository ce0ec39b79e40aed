/*
 * Runs a DosSession in DOSBox. It clears the runner's own files from the folder and places
 * PLAYBLK.COM there, either copied from the build or assembled with nasm. It then writes the
 * session's records as SESSION.BLK and a configuration whose autoexec mounts the folder as C: and
 * runs the client. DOSBox is forked and waited for, and killed if it outlasts the timeout.
 * Whatever the client left in RESULT.TXT and REPLIES.BIN is then read, and the runner's files are
 * removed again.
 */
#include "testkit/dosbox_session.h"

#include "client/server_process.h"

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <optional>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A record with this code in place of a command code is a pause, with its milliseconds put at
// offset 2.
constexpr std::uint16_t PAUSE_CODE = 0xFFFF;
constexpr const char* CLIENT_NAME = "PLAYBLK.COM";
// Removed before the run as well as after it, so a result or replies left by an earlier run are
// never read as this run's.
constexpr const char* OWN_FILES[] = {CLIENT_NAME, "SESSION.BLK", "RESULT.TXT", "REPLIES.BIN"};

std::string readText(const fs::path& path) {
    std::ifstream input(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(input), std::istreambuf_iterator<char>()};
}

// The built client, or one assembled here with nasm where the build had no
// nasm.
bool placeClient(const fs::path& folder, const fs::path& scratch, std::string& problem) {
    std::error_code error;
    const fs::path built = SOUNDSERVER_DOS_CLIENT;
    if (fs::exists(built, error)) {
        fs::copy_file(built, folder / CLIENT_NAME, fs::copy_options::overwrite_existing, error);
        if (error)
            problem = "cannot copy " + built.string() + ": " + error.message();
        return !error;
    }
    const fs::path log = scratch / "nasm.log";
    // Paths are single-quoted for the shell. nasm's output goes to scratch/nasm.log, which is
    // quoted whole in the problem when assembly fails.
    const std::string command = "nasm -f bin -o '" + (folder / CLIENT_NAME).string() + "' '" +
                                std::string(SOUNDSERVER_DOS_CLIENT_SOURCE) + "' >'" + log.string() +
                                "' 2>&1";
    if (std::system(command.c_str()) != 0) {
        problem = "the DOS client was not built and nasm cannot assemble it (scripts/install-deps "
                  "installs nasm): " +
                  readText(log);
        return false;
    }
    return true;
}

void writeSession(const fs::path& path, const DosSession& session) {
    std::ofstream out(path, std::ios::binary);
    // Records go back to back with no header, so the file is 1024 bytes times the number of
    // records, pauses included.
    for (const auto& record : session.records)
        out.write(reinterpret_cast<const char*>(record.data()),
                  static_cast<std::streamsize>(record.size()));
}

void writeConfiguration(const fs::path& path, const fs::path& folder,
                        const DosboxOptions& options) {
    std::ofstream out(path);
    // The mixer and every sound device DOSBox offers here are off. The autoexec ends with exit so
    // that DOSBox quits by itself once the client returns.
    out << "[sdl]\nautolock=false\n"
        << "[cpu]\ncycles=" << options.cycles << "\n"
        << "[mixer]\nnosound=true\n"
        << "[speaker]\npcspeaker=false\ntandy=off\ndisney=false\n"
        << "[sblaster]\nsbtype=none\n[gus]\ngus=false\n[midi]\nmpu401=none\nmididevice=none\n"
        << "[autoexec]\nmount c \"" << folder.string() << "\"\nc:\n"
        << CLIENT_NAME << "\nexit\n";
}

// DOSBox off the display and the sound card (SDL's dummy drivers), with a
// home of its own for the configuration it writes there, its output in
// scratch/dosbox.log.
std::optional<ServerProcess> startDosbox(const fs::path& conf, const fs::path& scratch) {
    const std::string log = (scratch / "dosbox.log").string();
    const std::string home = "HOME=" + scratch.string();
    const std::string confPath = conf.string();
    const pid_t pid = fork();
    // In the child, any failure before exec, and exec's own failure, ends it with 127, which
    // runDosSession reports as dosbox perhaps not being installed.
    if (pid == 0) {
        if (chdir(scratch.c_str()) != 0)
            _exit(127);
        putenv(const_cast<char*>("SDL_VIDEODRIVER=dummy"));
        putenv(const_cast<char*>("SDL_AUDIODRIVER=dummy"));
        putenv(const_cast<char*>(home.c_str()));
        const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
        // The originals carry O_CLOEXEC and close at exec, but the dup2 copies on 0, 1 and 2 do
        // not, so DOSBox inherits the log and /dev/null.
        if (out < 0 || in < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0 || dup2(in, 0) < 0)
            _exit(127);
        execlp("dosbox", "dosbox", "-conf", confPath.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    if (pid < 0)
        return std::nullopt;
    return ServerProcess{pid};
}

std::vector<std::uint32_t> readAnswers(const fs::path& path) {
    const std::string bytes = readText(path);
    std::vector<std::uint32_t> answers;
    // Each four bytes form one little-endian value, the last byte ending highest: 01 00 00 00
    // gives 1. A tail shorter than four bytes is dropped, and a missing file gives no answers.
    for (std::size_t at = 0; at + 4 <= bytes.size(); at += 4) {
        std::uint32_t value = 0;
        for (int i = 3; i >= 0; --i)
            value =
                value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
        answers.push_back(value);
    }
    return answers;
}

} // namespace

void DosSession::command(const CommandBytes& block) {
    records.push_back(block.bytes);
    ++commands;
}

void DosSession::pause(int milliseconds) {
    records.push_back(
        CommandBytes(PAUSE_CODE).put16(2, static_cast<std::uint32_t>(milliseconds)).bytes);
}

DosboxOutcome runDosSession(const fs::path& folder, const DosSession& session,
                            const fs::path& scratch, const DosboxOptions& options) {
    DosboxOutcome outcome;
    std::error_code error;
    fs::create_directories(scratch, error);
    for (const char* name : OWN_FILES)
        fs::remove(folder / name, error);
    if (!placeClient(folder, scratch, outcome.problem))
        return outcome;
    writeSession(folder / "SESSION.BLK", session);
    const fs::path conf = scratch / "dosbox.conf";
    writeConfiguration(conf, fs::absolute(folder), options);

    const auto dosbox = startDosbox(conf, scratch);
    if (!dosbox) {
        outcome.problem = "cannot start dosbox";
        return outcome;
    }
    ServerProcess process = *dosbox;
    // No exit code is taken as a hang: DOSBox is killed and its log put into the problem.
    const std::optional<int> code = waitForExit(process, options.timeoutMs);
    if (!code) {
        killServer(process);
        outcome.problem = "dosbox did not end within " + std::to_string(options.timeoutMs) +
                          " ms; its output: " + readText(scratch / "dosbox.log");
    } else if (*code != 0) {
        outcome.problem =
            "dosbox ended with exit code " + std::to_string(*code) +
            (*code == 127 ? " (is it installed? scripts/install-deps installs it)" : "") +
            "; its output: " + readText(scratch / "dosbox.log");
    }
    // Read even after a failure, so the outcome still carries what the client managed to write.
    // Trailing CR and LF are stripped, turning "OK 3\r\n" into "OK 3".
    outcome.result = readText(folder / "RESULT.TXT");
    while (!outcome.result.empty() &&
           (outcome.result.back() == '\n' || outcome.result.back() == '\r'))
        outcome.result.pop_back();
    outcome.answers = readAnswers(folder / "REPLIES.BIN");
    // A clean exit with no result still counts as not run, and it gets a problem of its own.
    outcome.ran = code && *code == 0 && !outcome.result.empty();
    if (code && *code == 0 && outcome.result.empty())
        outcome.problem =
            "the client wrote no result; DOSBox's output: " + readText(scratch / "dosbox.log");
    // Only the runner's files go; the exchange files stay as the server left them.
    for (const char* name : OWN_FILES)
        fs::remove(folder / name, error);
    return outcome;
}
