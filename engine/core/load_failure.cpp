/*
 * Keeps the latest load's refusal reason in a per-thread string; a clear empties it, and only the
 * first reason set after that is kept.
 */
#include "engine/core/load_failure.h"

#include "engine/engine.h"

namespace engine {

namespace {

thread_local std::string reasonText;

} // namespace

void loadFailureClear() {
    reasonText.clear();
}

void loadFailureSet(const std::string& reason) {
    if (reasonText.empty())
        reasonText = reason;
}

const std::string& loadFailure() {
    return reasonText;
}

} // namespace engine

const char* engineLoadFailure() {
    return engine::loadFailure().c_str();
}
