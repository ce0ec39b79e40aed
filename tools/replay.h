// soundctl replay: the commands of a server's trace (soundserver --trace)
// sent again, block for block, with the pauses between them that the trace
// shows, so that a maintainer hears what a user's program did.
#pragma once

#include "tools/command_line.h"
#include "tools/session.h"

#include <filesystem>
#include <optional>

// Returns the process exit code, as soundctl run does.
int replayTrace(const std::filesystem::path& trace, const GlobalOptions& options,
                const std::optional<LaunchOptions>& launch);
