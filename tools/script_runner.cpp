/*
 * Reads a script into steps and then carries them out in order against the exchange directory.
 * parseScript checks every line before runSteps sends anything, so a bad line late in the file
 * stops the run before it starts. runStep handles one step at a time and shares a RunState across
 * the run. That state holds the schedule's start, the last answer, what acknowledged loads and
 * frees left in each track slot, and whether any command and a quit were acknowledged.
 * finishServer reads those flags to end a server the run launched. The first failing step stops
 * the loop, but a launched server is still seen to its end.
 */
#include "tools/script_runner.h"

#include "protocol/commands.h"
#include "protocol/flags.h"
#include "protocol/payload.h"
#include "tools/field_values.h"
#include "tools/reply_decoding.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <thread>

// The caller's ifstream owns the opened file, so the returned pointer stays good only while that
// stream lives; standard input is never opened or closed here.
std::istream* openScriptInput(const std::filesystem::path& path, std::ifstream& file) {
    if (path == "-")
        return &std::cin;
    file.open(path);
    return file ? &file : nullptr;
}

std::string where(const std::filesystem::path& file, int line) {
    return (file == "-" ? std::string("(standard input)") : file.string()) + ":" +
           std::to_string(line) + ": ";
}

namespace {

using std::chrono::microseconds;

// The bound for one sleep, which also gives parseSleepTime its limit of 3,600,000 for a bare
// millisecond count.
constexpr microseconds SLEEP_LIMIT = std::chrono::hours(1);
constexpr int QUIT_TIMEOUT_MS = 20'000;
constexpr int EXIT_WAIT_MS = 10'000;
// The exit code a server gives after quit; any other code at the end of a run fails it.
constexpr int EXIT_AFTER_QUIT = 1;
// Slots outside 1..512 are never remembered and always read back as Unknown.
constexpr std::uint32_t TRACK_SLOTS = 512;
constexpr std::size_t LOAD_KIND_OFFSET = payload::load_track::KIND;

// Parses every line first, so that a mistake late in the script is found
// before any command reaches the server.
bool parseScript(const std::filesystem::path& file, const GlobalOptions& base,
                 std::vector<ScriptStep>& steps) {
    std::ifstream opened;
    std::istream* input = openScriptInput(file, opened);
    if (input == nullptr) {
        std::fprintf(stderr, "soundctl: cannot read the script '%s'\n", file.c_str());
        return false;
    }
    std::string text;
    int line = 0;
    // Every line read is counted, blank and comment lines included, so messages point at the
    // file's own line numbers.
    while (std::getline(*input, text)) {
        ++line;
        std::vector<std::string> words;
        std::string problem = splitScriptLine(text, words);
        // parseScript never makes an Until step: a line becomes a Command, Sleep or Expect step.
        ScriptStep step;
        step.line = line;
        // Each step starts from the run's options and then takes the global options written on its
        // own line, so an option on one line does not carry over to the next.
        step.options = base;
        if (problem.empty() && !words.empty())
            problem = takeGlobalOptions(words, step.options);
        // A line holding nothing but options yields no step, the same as a blank or comment line,
        // and its options are dropped.
        if (problem.empty() && words.empty())
            continue;
        if (problem.empty() && words[0] == "sleep") {
            step.kind = StepKind::Sleep;
            // Exactly one word must follow sleep; a bare "sleep" and "sleep 1 2" both fail with
            // the same message.
            const auto time = words.size() == 2 ? parseSleepTime(words[1]) : std::nullopt;
            if (!time)
                problem = "sleep takes one time: milliseconds (300 or 300ms) or seconds (0.3s), "
                          "at most an hour";
            else
                step.time = *time;
        } else if (problem.empty() && words[0] == "expect") {
            step.kind = StepKind::Expect;
            step.words.assign(words.begin() + 1, words.end());
            problem = checkExpectationForm(step.words);
        } else if (problem.empty() && (words[0] == "run" || words[0] == "serve")) {
            problem = words[0] + " cannot be used inside a script";
        } else if (problem.empty()) {
            problem = parseCommand(words, step.command);
        }
        if (!problem.empty()) {
            std::fprintf(stderr, "%s%s\n", where(file, line).c_str(), problem.c_str());
            return false;
        }
        steps.push_back(std::move(step));
    }
    return true;
}

// Shared by every runStep call of one run. began anchors Until steps, lastAnswer is what the next
// expect checks, and the two flags tell finishServer whether to kill the server or send it quit.
struct RunState {
    std::chrono::steady_clock::time_point began = std::chrono::steady_clock::now();
    std::optional<Answer> lastAnswer;
    bool anyAcknowledged = false;
    bool quitAcknowledged = false;
    // Index 0 is unused: track slots count from 1.
    std::array<SlotKind, TRACK_SLOTS + 1> slotKinds{};
};

// What an acknowledged load or free leaves in its track slot. A load of any
// kind but stream or music empties the slot.
void rememberSlotKind(const PreparedCommand& command, RunState& state) {
    const std::uint32_t slot = command.slot();
    if (slot == 0 || slot > TRACK_SLOTS)
        return;
    // Freeing forgets the slot's kind, so a later track query on it is printed with every reading.
    if (command.code() == CODE_FREE_TRACK) {
        state.slotKinds[slot] = SlotKind::Unknown;
    } else if (command.code() == CODE_LOAD_TRACK) {
        const auto& bytes = command.bytes.bytes;
        // The kind is a 16-bit little-endian field of the load block, low byte first; << binds
        // tighter than |, so this is low | (high << 8).
        const std::uint32_t kind = bytes[LOAD_KIND_OFFSET] | bytes[LOAD_KIND_OFFSET + 1] << 8;
        state.slotKinds[slot] = kind == TRACK_KIND_STREAM  ? SlotKind::Stream
                                : kind == TRACK_KIND_MUSIC ? SlotKind::Music
                                                           : SlotKind::Unknown;
    }
}

SlotKind slotKindOf(const PreparedCommand& command, const RunState& state) {
    const std::uint32_t slot = command.slot();
    // The same 1..512 bound as rememberSlotKind, so slot 0 and slots past 512 read as Unknown.
    return slot >= 1 && slot <= TRACK_SLOTS ? state.slotKinds[slot] : SlotKind::Unknown;
}

bool runStep(const std::filesystem::path& file, const ScriptStep& step, RunState& state,
             const std::optional<ServerProcess>& server) {
    const std::string at = where(file, step.line);
    switch (step.kind) {
    case StepKind::Sleep:
        std::this_thread::sleep_for(step.time);
        return true;
    case StepKind::Until: {
        // A step that comes late (a slow exchange before it) moves the rest
        // of the schedule with it, so that the pauses after it are kept.
        const auto due = state.began + step.time;
        // Example: with began at t0 and a due time of 5 s, a step reached at t0+5.2 s moves began
        // to t0+0.2 s, so a following step due at 6 s waits until t0+6.2 s.
        const auto now = std::chrono::steady_clock::now();
        if (now > due)
            state.began += now - due;
        else
            std::this_thread::sleep_until(due);
        return true;
    }
    case StepKind::Expect: {
        // lastAnswer holds the most recent command that had a reply. Commands without a reply, and
        // sleeps, leave it as it was, so an expect can check an answer from several lines back.
        if (!state.lastAnswer) {
            std::fprintf(stderr, "%sexpect: no command has answered yet\n", at.c_str());
            return false;
        }
        const std::string problem = checkExpectation(*state.lastAnswer, step.words);
        if (!problem.empty()) {
            std::fprintf(stderr, "%s%s\n", at.c_str(), problem.c_str());
            return false;
        }
        if (step.options.verbose)
            std::printf("%sexpectation held\n", at.c_str());
        return true;
    }
    case StepKind::Command:
        break;
    }
    const PreparedCommand& command = step.command;
    // A dry run prints the block and counts as passed without sending anything.
    if (step.options.printBlock || step.options.dryRun)
        std::printf("%s%s\n%s", at.c_str(), command.name().c_str(), blockDump(command).c_str());
    if (step.options.dryRun)
        return true;
    const SendOutcome outcome = sendCommand(command, step.options);
    if (!outcome.acknowledged) {
        std::string problem = outcome.problem;
        if (server) {
            ServerProcess copy = *server;
            // A zero wait only asks whether the launched server has already ended; when it has,
            // its exit replaces the time-out message.
            if (const auto code = waitForExit(copy, 0))
                problem = command.name() + " was not acknowledged: " + describeExit(*code);
        }
        std::fprintf(stderr, "%s%s\n", at.c_str(), problem.c_str());
        return false;
    }
    state.anyAcknowledged = true;
    if (command.code() == CODE_QUIT)
        state.quitAcknowledged = true;
    // Slot kinds change only after an acknowledgement, so a load the server never took does not
    // change how later answers are read.
    rememberSlotKind(command, state);
    if (step.options.verbose)
        std::printf("%s%s acknowledged in %.2f ms\n", at.c_str(), command.name().c_str(),
                    outcome.roundTripMs);
    // Commands without a reply end here and leave lastAnswer untouched.
    if (replyKindOf(command) == ReplyKind::None)
        return true;
    if (!outcome.reply) {
        std::fprintf(stderr, "%s%s was acknowledged but the reply file is missing or short\n",
                     at.c_str(), command.name().c_str());
        return false;
    }
    state.lastAnswer = answerOf(command, *outcome.reply);
    // Only track length and position answers take the slot's kind, which lets describeAnswer print
    // them in one unit.
    if (state.lastAnswer->kind == ReplyKind::TrackLength ||
        state.lastAnswer->kind == ReplyKind::TrackPosition)
        state.lastAnswer->slotKind = slotKindOf(command, state);
    std::printf("%s%s: %s\n", at.c_str(), state.lastAnswer->command.c_str(),
                describeAnswer(*state.lastAnswer).c_str());
    return true;
}

// Sees a server that the run started to its end: quit when the script did
// not, then wait for the process. A server that never took a command is
// still waiting for its opening command, which quit cannot be: it is ended.
bool finishServer(ServerProcess& server, const GlobalOptions& options, const RunState& state) {
    // With no command acknowledged, the server is still in its opening wait, so it is killed, and
    // the run is not failed for that.
    if (!state.anyAcknowledged) {
        killServer(server);
        return true;
    }
    // Quit is sent only when the script did not send one and the server has not ended yet. Its
    // outcome is ignored, because the exit wait below decides the result.
    if (!state.quitAcknowledged && !waitForExit(server, 0)) {
        GlobalOptions quitOptions = options;
        quitOptions.timeoutMs = QUIT_TIMEOUT_MS;
        PreparedCommand quit;
        quit.bytes = CommandBytes(CODE_QUIT);
        sendCommand(quit, quitOptions);
    }
    // The server gets 10 s to end; after that it is killed and the run fails.
    const auto code = waitForExit(server, EXIT_WAIT_MS);
    if (!code) {
        killServer(server);
        std::fprintf(stderr, "soundctl: the server did not end after quit; it was killed\n");
        return false;
    }
    // Any exit code other than the after-quit one fails the run, even when every step passed.
    if (*code != EXIT_AFTER_QUIT) {
        std::fprintf(stderr, "soundctl: %s\n", describeExit(*code).c_str());
        return false;
    }
    if (options.verbose)
        std::printf("%s\n", describeExit(*code).c_str());
    return true;
}

} // namespace

std::string splitScriptLine(const std::string& line, std::vector<std::string>& words) {
    words.clear();
    std::size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
            continue;
        }
        // '#' starts a comment only where a word would begin: in "a#b" it stays part of the word.
        if (c == '#')
            break;
        std::string word;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') {
            const char quote = line[i];
            if (quote != '"' && quote != '\'') {
                word += line[i++];
                continue;
            }
            // A quote may open anywhere inside a word, and its contents join that word: a"b c"d
            // gives the single word "ab cd", and "" gives an empty word.
            const std::size_t close = line.find(quote, i + 1);
            // With no closing quote on this line, the words gathered so far stay in words, but the
            // message makes the caller stop.
            if (close == std::string::npos)
                return std::string("unterminated ") + quote + " quote";
            word += line.substr(i + 1, close - i - 1);
            i = close + 1;
        }
        words.push_back(std::move(word));
    }
    return {};
}

std::optional<microseconds> parseSleepTime(std::string_view word) {
    double scale = 1000.0;
    // "ms" is tested before "s", since "300ms" also ends with s.
    if (word.ends_with("ms")) {
        word.remove_suffix(2);
    } else if (word.ends_with('s')) {
        word.remove_suffix(1);
        scale = 1'000'000.0;
    } else if (const auto ms = parseUnsigned(word, SLEEP_LIMIT.count() / 1000)) {
        // A bare number, hex included, as scripts have always written it.
        return microseconds(*ms * 1000);
    }
    double value = -1.0;
    const char* end = word.data() + word.size();
    const auto [stop, error] = std::from_chars(word.data(), end, value);
    // Rejects an empty number, trailing text, negatives and NaN (through !(value >= 0.0)), and
    // anything over an hour, e.g. "3601s".
    if (word.empty() || error != std::errc() || stop != end || !(value >= 0.0) ||
        value * scale > static_cast<double>(SLEEP_LIMIT.count()))
        return std::nullopt;
    // Rounds to the nearest microsecond: "0.0000005s" gives 0.5 + 0.5, which is 1 µs.
    return microseconds(static_cast<std::int64_t>(value * scale + 0.5));
}

int runScript(const std::filesystem::path& file, const GlobalOptions& options,
              const std::optional<LaunchOptions>& launch) {
    std::vector<ScriptStep> steps;
    // A script that fails to parse returns 2, kept apart from the 1 of a failed run; nothing has
    // been sent at that point.
    if (!parseScript(file, options, steps))
        return 2;
    return runSteps(file, steps, options, launch);
}

int runSteps(const std::filesystem::path& file, const std::vector<ScriptStep>& steps,
             const GlobalOptions& options, const std::optional<LaunchOptions>& launch) {
    std::optional<ServerProcess> server;
    // A dry run starts no server, since it sends no command.
    if (launch && !options.dryRun) {
        std::string problem;
        server = launchServer(options.dir, *launch, problem);
        if (!server) {
            std::fprintf(stderr, "soundctl: %s\n", problem.c_str());
            return 1;
        }
    }
    RunState state;
    // Until times count from here, after any server launch.
    state.began = std::chrono::steady_clock::now();
    bool passed = true;
    for (const ScriptStep& step : steps) {
        if (!runStep(file, step, state, server)) {
            passed = false;
            break;
        }
    }
    // finishServer still runs after a failing step, so a launched server is never left behind by
    // the run.
    if (server && !finishServer(*server, options, state))
        passed = false;
    return passed ? 0 : 1;
}
