// What the engine gave back to the command being carried out: the handles of
// its loads and plays (0: refused), a loaded track's length, whether a call
// that reports success succeeded, whether a reply was written. The operations
// note it where they already keep the engine's answer; nothing in the server
// acts on it, only the trace reads it.
#pragma once

#include <array>
#include <cstdint>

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
};

extern CommandOutcome commandOutcome;

// Forgets the previous command's outcome; the dispatcher calls it before
// each command.
void outcomeClear();
void noteHandle(std::uint32_t handle);
void noteLength(std::uint32_t length);
void noteAccepted(bool accepted);
void noteReplied();
