#include "link/command_outcome.h"

CommandOutcome commandOutcome;

void outcomeClear() {
    // Field by field, so that the reason's storage is kept for the next one.
    CommandOutcome& o = commandOutcome;
    o.handleCount = 0;
    o.hasLength = false;
    o.length = 0;
    o.hasAcceptance = false;
    o.accepted = false;
    o.replied = false;
    o.refusal.clear();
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

void noteRefusal(const std::string& reason) {
    if (commandOutcome.refusal.empty())
        commandOutcome.refusal = reason;
}
