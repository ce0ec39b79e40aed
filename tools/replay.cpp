#include "tools/replay.h"

#include "protocol/command_decoding.h"
#include "tools/script_runner.h"

#include <charconv>
#include <cstdio>
#include <fstream>

namespace {

constexpr const char* BLOCK_MARK = " | ";

// A trace line: the time first, the block's hex digits last, after " | ".
bool parseTraceLine(const std::string& text, double& seconds, PreparedCommand& command) {
    const std::size_t mark = text.rfind(BLOCK_MARK);
    if (mark == std::string::npos)
        return false;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, seconds);
    if (error != std::errc() || *stop != ' ' || !(seconds >= 0.0))
        return false;
    std::string_view hex =
        std::string_view(text).substr(mark + std::string_view(BLOCK_MARK).size());
    while (!hex.empty() && (hex.back() == '\r' || hex.back() == ' '))
        hex.remove_suffix(1);
    if (!blockFromHex(hex, command.bytes.bytes))
        return false;
    command.size = COMMAND_BLOCK_BYTES;
    command.layout = findCommandByCode(command.code());
    return true;
}

} // namespace

int replayTrace(const std::filesystem::path& trace, const GlobalOptions& options,
                const std::optional<LaunchOptions>& launch) {
    std::ifstream opened;
    std::istream* input = openScriptInput(trace, opened);
    if (input == nullptr) {
        std::fprintf(stderr, "soundctl: cannot read the trace '%s'\n", trace.c_str());
        return 2;
    }
    std::vector<ScriptStep> steps;
    std::optional<double> first;
    std::string text;
    int line = 0;
    while (std::getline(*input, text)) {
        ++line;
        if (text.empty() || text.starts_with('#'))
            continue;
        ScriptStep step;
        step.line = line;
        step.options = options;
        double seconds = 0.0;
        if (!parseTraceLine(text, seconds, step.command)) {
            std::fprintf(stderr,
                         "%snot a trace line (TIME ... | HEX, as soundserver --trace writes "
                         "them)\n",
                         where(trace, line).c_str());
            return 2;
        }
        if (!first)
            first = seconds;
        // Each command goes at its own time from the first one's, so that the
        // time the exchanges take does not add up along the replay; one that
        // could only go late (a slower opening) moves the later ones with it.
        ScriptStep wait = step;
        wait.kind = StepKind::Until;
        wait.time = std::chrono::microseconds(
            static_cast<std::int64_t>(std::max(0.0, seconds - *first) * 1e6));
        steps.push_back(std::move(wait));
        steps.push_back(std::move(step));
    }
    return runSteps(trace, steps, options, launch);
}
