#include "link/command_outcome.h"

CommandOutcome commandOutcome;

void outcomeClear() {
    commandOutcome = CommandOutcome{};
}

void noteHandle(std::uint32_t handle) {
    if (commandOutcome.handleCount < OUTCOME_HANDLES)
        commandOutcome.handles[commandOutcome.handleCount++] = handle;
}

void noteLength(std::uint32_t length) {
    commandOutcome.hasLength = true;
    commandOutcome.length = length;
}

void noteAccepted(bool accepted) {
    commandOutcome.hasAcceptance = true;
    commandOutcome.accepted = accepted;
}

void noteReplied() {
    commandOutcome.replied = true;
}
