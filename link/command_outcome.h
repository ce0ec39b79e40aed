// What the engine gave back to the command being carried out: the handles of
// its loads and plays (0: refused), a loaded track's length, whether a call
// that reports success succeeded, whether a reply was written. The operations
// note it where they already keep the engine's answer; nothing in the server
// acts on it: the trace reads it, and the dispatcher says why a load was
// refused.
#pragma once

#include "engine/engine.h"

#include <array>
#include <cstdint>
#include <string>

// The longest batch, play sample batch, plays 72 entries.
inline constexpr std::size_t OUTCOME_HANDLES = 72;

struct CommandOutcome {
    std::array<std::uint32_t, OUTCOME_HANDLES> handles{};
    std::uint32_t handleCount = 0;
    bool hasLength = false;
    std::uint32_t length = 0;
    bool hasAcceptance = false;
    bool accepted = false;
    bool replied = false;
    // Why a load was refused, in words that follow the file's name; empty
    // when nothing was refused or the engine gave no reason.
    std::string refusal;
};

// Forgets the previous command's outcome; the dispatcher calls it before
// each command.
void outcomeClear(CommandOutcome& outcome);
void noteHandle(CommandOutcome& outcome, std::uint32_t handle);
void noteLength(CommandOutcome& outcome, std::uint32_t length);
void noteAccepted(CommandOutcome& outcome, bool accepted);
void noteReplied(CommandOutcome& outcome);
// The first reason given for the command stands.
void noteRefusal(CommandOutcome& outcome, const std::string& reason);
// A load the engine returned 0 for: the engine's reason.
inline void noteLoadRefused(CommandOutcome& outcome) {
    const char* reason = engineLoadFailure();
    noteRefusal(outcome,
                reason != nullptr && *reason != '\0' ? reason : "was refused by the engine");
}
