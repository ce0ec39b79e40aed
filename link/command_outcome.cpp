/*
 * Collects the engine's answers for one command: outcomeClear empties it before the command, and
 * the note functions fill it as the operations run.
 */
#include "link/command_outcome.h"

void outcomeClear(CommandOutcome& outcome) {
    // Field by field, so that the reason's storage is kept for the next one.
    CommandOutcome& o = outcome;
    o.handleCount = 0;
    o.hasLength = false;
    o.length = 0;
    o.hasAcceptance = false;
    o.accepted = false;
    o.replied = false;
    o.refusal.clear();
}

void noteHandle(CommandOutcome& outcome, std::uint32_t handle) {
    // Handles past OUTCOME_HANDLES are dropped, so handleCount never exceeds 72.
    if (outcome.handleCount < OUTCOME_HANDLES)
        outcome.handles[outcome.handleCount++] = handle;
}

void noteLength(CommandOutcome& outcome, std::uint32_t length) {
    // The has-flag tells a noted length of 0 apart from no length at all.
    outcome.hasLength = true;
    outcome.length = length;
}

void noteAccepted(CommandOutcome& outcome, bool accepted) {
    outcome.hasAcceptance = true;
    outcome.accepted = accepted;
}

void noteReplied(CommandOutcome& outcome) {
    outcome.replied = true;
}

void noteRefusal(CommandOutcome& outcome, const std::string& reason) {
    if (outcome.refusal.empty())
        outcome.refusal = reason;
}
