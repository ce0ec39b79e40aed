// soundctl: a command-line client of the sound server, for people who write
// or debug a client. One subcommand per command code, a raw block, scripts,
// and a way to start a server.
#include "tools/command_line.h"
#include "tools/program_run.h"
#include "tools/replay.h"
#include "tools/reply_decoding.h"
#include "tools/script_runner.h"
#include "tools/session.h"
#include "tools/usage.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// EXIT_USAGE marks a bad command line with nothing sent.
constexpr int EXIT_OK = 0;
constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;
// The server's own exit code after quit; it only happens to equal EXIT_FAILED.
constexpr int EXIT_AFTER_QUIT = 1;
// Our own failure where a program's exit code is expected, as env and nice
// give it: the server could not be started, so the program was not run.
constexpr int EXIT_LAUNCHER_FAILED = 125;
// waitForExit takes a bounded wait; serve waits in rounds of this length.
constexpr int SERVE_WAIT_ROUND_MS = 60'000;
constexpr int QUIT_TIMEOUT_MS = 20'000;
// How long serveProgram waits for the server after quit before killing it.
constexpr int SERVER_END_WAIT_MS = 10'000;

int usageError(const std::string& problem) {
    std::fprintf(stderr, "soundctl: %s\n", problem.c_str());
    return EXIT_USAGE;
}

// Help counts as asked for wherever --help or -h stands among the words, not only right after the
// command.
bool wantsHelp(const std::vector<std::string>& words) {
    return std::find_if(words.begin(), words.end(), [](const std::string& word) {
               return word == "--help" || word == "-h";
           }) != words.end();
}

// Sends one command outside a script, like runStep's command case. The Answer keeps an Unknown
// slot kind, so a track answer is printed with every reading that applies.
int sendOne(const std::vector<std::string>& words, const GlobalOptions& options) {
    PreparedCommand command;
    if (std::string problem = parseCommand(words, command); !problem.empty())
        return usageError(problem);
    // A dry run prints the block and exits 0 without sending.
    if (options.printBlock || options.dryRun)
        std::printf("%s\n%s", command.name().c_str(), blockDump(command).c_str());
    if (options.dryRun)
        return EXIT_OK;
    const SendOutcome outcome = sendCommand(command, options);
    if (!outcome.acknowledged) {
        std::fprintf(stderr, "soundctl: %s: %s\n", command.name().c_str(), outcome.problem.c_str());
        return EXIT_FAILED;
    }
    if (options.verbose)
        std::printf("%s acknowledged in %.2f ms\n", command.name().c_str(), outcome.roundTripMs);
    if (replyKindOf(command) == ReplyKind::None)
        return EXIT_OK;
    if (!outcome.reply) {
        std::fprintf(stderr, "soundctl: %s was acknowledged but the reply file is missing\n",
                     command.name().c_str());
        return EXIT_FAILED;
    }
    const Answer answer = answerOf(command, *outcome.reply);
    std::printf("%s: %s\n", answer.command.c_str(), describeAnswer(answer).c_str());
    return EXIT_OK;
}

// run and replay: one file, and a server to start with --start.
int runFile(std::vector<std::string> words, const GlobalOptions& options) {
    // words[0] is always run or replay, since main calls this only for those.
    const bool replay = words[0] == "replay";
    if (wantsHelp(words)) {
        replay ? printReplayHelp() : printRunHelp();
        return EXIT_OK;
    }
    LaunchOptions launch;
    if (std::string problem = takeLaunchOptions(words, launch); !problem.empty())
        return usageError(problem);
    // Example: "run --start s.txt --env A=1" becomes ["run", "--start", "s.txt"] after
    // takeLaunchOptions, then ["run", "s.txt"]; only the first --start is removed.
    const auto start = std::find(words.begin(), words.end(), "--start");
    const bool startServer = start != words.end();
    if (startServer)
        words.erase(start);
    if (words.size() != 2)
        return usageError(words[0] + " takes one " + (replay ? "trace" : "script") +
                          " file (soundctl " + words[0] + " --help)");
    // --binary and --env are refused without --start, because they only shape a launched server.
    if (!startServer && (!launch.binary.empty() || !launch.environment.empty()))
        return usageError("--binary and --env go with --start");
    const auto server = startServer ? std::optional<LaunchOptions>(launch) : std::nullopt;
    return replay ? replayTrace(words[1], options, server) : runScript(words[1], options, server);
}

// serve -- PROGRAM: the server runs while the program does; then quit, and
// the program's exit code.
int serveProgram(const std::vector<std::string>& program, const GlobalOptions& options,
                 const LaunchOptions& launch, bool inServedDir) {
    std::string problem;
    // If the server cannot start, the program is not run and 125 is returned, so the code cannot
    // be mistaken for one the program gave.
    auto server = launchServer(options.dir, launch, problem);
    if (!server) {
        std::fprintf(stderr, "soundctl: %s; %s was not run\n", problem.c_str(), program[0].c_str());
        return EXIT_LAUNCHER_FAILED;
    }
    const int programCode =
        runProgram(program, inServedDir ? options.dir : std::filesystem::path());
    // The program may have sent quit itself: a server that ended after quit is not reported, any
    // other end is, and either way the program's code is returned.
    std::optional<int> serverCode = waitForExit(*server, 0);
    if (serverCode) {
        if (*serverCode != EXIT_AFTER_QUIT)
            std::fprintf(stderr, "soundctl: the server had ended before the program: %s\n",
                         describeExit(*serverCode).c_str());
        return programCode;
    }
    // A server still waiting for its opening command ends at quit without
    // acknowledging it: the wait stops there, and the signal is taken back.
    GlobalOptions quitOptions = options;
    quitOptions.timeoutMs = QUIT_TIMEOUT_MS;
    PreparedCommand quit;
    quit.bytes = CommandBytes(1);
    // The callback records the server's exit in serverCode as soon as one is seen, which also ends
    // the wait early.
    sendCommand(quit, quitOptions, [&] {
        serverCode = waitForExit(*server, 0);
        return serverCode.has_value();
    });
    // The longer bounded wait is made only when the callback never saw the server end.
    if (!serverCode)
        serverCode = waitForExit(*server, SERVER_END_WAIT_MS);
    if (!serverCode) {
        killServer(*server);
        std::fprintf(stderr, "soundctl: the server did not end after quit; it was killed\n");
    }
    // The program's code is returned whatever happened to the server.
    return programCode;
}

int serve(std::vector<std::string> words, const GlobalOptions& options,
          const std::optional<std::vector<std::string>>& program) {
    if (wantsHelp(words)) {
        printServeHelp();
        return EXIT_OK;
    }
    LaunchOptions launch;
    if (std::string problem = takeLaunchOptions(words, launch); !problem.empty())
        return usageError(problem);
    // --chdir is taken out before the word count is checked, and it is accepted only together with
    // a program.
    const auto chdirWord = std::find(words.begin(), words.end(), "--chdir");
    const bool inServedDir = chdirWord != words.end();
    if (inServedDir)
        words.erase(chdirWord);
    if (program) {
        if (program->empty())
            return usageError("serve: no program after -- (soundctl serve --help)");
        // With a program, only the word "serve" may remain, after the launch options and --chdir
        // are removed.
        if (words.size() != 1)
            return usageError("unexpected '" + words[1] + "' (soundctl serve --help)");
        return serveProgram(*program, options, launch, inServedDir);
    }
    if (inServedDir)
        return usageError("--chdir goes with -- PROGRAM (soundctl serve --help)");
    const auto detachWord = std::find(words.begin(), words.end(), "--detach");
    const bool detach = detachWord != words.end();
    if (detach)
        words.erase(detachWord);
    if (words.size() != 1)
        return usageError("unexpected '" + words[1] + "' (soundctl serve --help)");
    // A detached server is started with endWithSoundctl false, so it stays running after soundctl
    // exits.
    launch.endWithSoundctl = !detach;
    std::string problem;
    auto server = launchServer(options.dir, launch, problem);
    if (!server) {
        std::fprintf(stderr, "soundctl: %s\n", problem.c_str());
        return EXIT_FAILED;
    }
    if (detach) {
        // Only the process id is printed, so a caller can capture it.
        std::printf("%d\n", static_cast<int>(server->pid));
        return EXIT_OK;
    }
    std::fprintf(stderr,
                 "soundctl: the server runs in '%s' (process %d); end it with: soundctl --dir "
                 "'%s' quit\n",
                 options.dir.c_str(), static_cast<int>(server->pid), options.dir.c_str());
    for (;;) {
        if (const auto code = waitForExit(*server, SERVE_WAIT_ROUND_MS)) {
            std::fprintf(stderr, "soundctl: %s\n", describeExit(*code).c_str());
            // Exit 0 only when the server ended with the after-quit code; any other end is a
            // failure.
            return *code == EXIT_AFTER_QUIT ? EXIT_OK : EXIT_FAILED;
        }
        // A process id that is not positive leaves nothing to wait for, so the loop ends as a
        // failure.
        if (server->pid <= 0)
            return EXIT_FAILED;
    }
}

} // namespace

int main(int argc, char** argv) {
    // A script's lines are reported as they happen, also into a pipe or a log.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::vector<std::string> words(argv + 1, argv + argc);
    // After "--" comes serve's program with its own options, none of ours.
    const auto mark = std::find(words.begin(), words.end(), "--");
    std::optional<std::vector<std::string>> program;
    if (mark != words.end()) {
        program.emplace(mark + 1, words.end());
        words.erase(mark, words.end());
    }
    GlobalOptions options;
    // Global options are taken out before the command name is read, so words[0] below is the
    // command.
    if (std::string problem = takeGlobalOptions(words, options); !problem.empty())
        return usageError(problem);
    if (words.empty()) {
        printUsageLines(stderr);
        return usageError("no command given (soundctl --help lists the commands)");
    }
    const std::string& name = words[0];
    if (name == "--version" || name == "-V") {
        std::printf("soundctl %s\n", SOUNDSERVER_VERSION);
        return EXIT_OK;
    }
    if (name == "--help" || name == "-h" || name == "help") {
        // "help NAME" prints that command's help; an unknown NAME falls back to the general help.
        if (words.size() > 1 && findCommand(words[1]) != nullptr)
            printCommandHelp(*findCommand(words[1]));
        else
            printGeneralHelp();
        return EXIT_OK;
    }
    // run, replay and serve are dispatched before the check that refuses "--", and only serve
    // receives the program.
    if (name == "run" || name == "replay")
        return runFile(words, options);
    if (name == "serve")
        return serve(words, options, program);
    if (program)
        return usageError("-- and a program go with serve (soundctl serve --help)");
    if (wantsHelp(words)) {
        // raw has its own help page because findCommand does not look it up here.
        if (name == "raw") {
            printRawHelp();
            return EXIT_OK;
        }
        const CommandSpec* command = findCommand(name);
        if (command == nullptr)
            return usageError("unknown command '" + name + "' (soundctl --help lists them)");
        printCommandHelp(*command);
        return EXIT_OK;
    }
    // Anything else is taken as a single command to send.
    return sendOne(words, options);
}
