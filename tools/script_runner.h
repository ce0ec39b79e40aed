// soundctl run: a text script of commands, one a line, in the same words as
// the command line, with "sleep 300", "sleep 300ms", "sleep 0.3s", "expect ..."
// lines that check the last reply, and "#" comments. The first line that fails
// ends the run. soundctl replay runs the steps it reads from a trace the same
// way.
#pragma once

#include "tools/command_line.h"
#include "tools/session.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <istream>
#include <optional>
#include <string>
#include <vector>

enum class StepKind {
    Command,
    Sleep,
    // Waits until the given time has passed since the run began; a step
    // reached late moves the run's beginning on by its lateness.
    Until,
    Expect,
};

struct ScriptStep {
    int line = 0;
    StepKind kind = StepKind::Command;
    PreparedCommand command;
    GlobalOptions options;
    std::chrono::microseconds time{0}; // of a sleep or an until
    std::vector<std::string> words;    // of an expect line, after "expect"
};

// "300" and "300ms" are milliseconds, "0.3s" seconds; at most an hour.
std::optional<std::chrono::microseconds> parseSleepTime(std::string_view word);

// Splits a script line into words: blanks separate, "..." and '...' keep
// blanks inside a word, and a '#' that begins a word ends the line.
// Returns a message or "".
std::string splitScriptLine(const std::string& line, std::vector<std::string>& words);

// The file to read a script or trace from; "-" is standard input. Null when
// the file cannot be read; `file` holds it open.
std::istream* openScriptInput(const std::filesystem::path& path, std::ifstream& file);

// "FILE:LINE: ", or "(standard input):LINE: " for "-".
std::string where(const std::filesystem::path& file, int line);

// Runs the script; with a launch, starts the server first and sees it end.
// Returns the process exit code: 0 when every command was acknowledged and
// every expectation held.
int runScript(const std::filesystem::path& file, const GlobalOptions& options,
              const std::optional<LaunchOptions>& launch);

// Runs steps read from the file, as runScript does once it has read them.
int runSteps(const std::filesystem::path& file, const std::vector<ScriptStep>& steps,
             const GlobalOptions& options, const std::optional<LaunchOptions>& launch);
