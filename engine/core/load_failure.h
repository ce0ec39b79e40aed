// Why the latest load refused, kept per thread for the caller that asks
// (engineLoadFailure in engine/engine.h): engine calls never throw, and a
// handle of 0 alone cannot tell a player whether the file was missing, was no
// sound, or would not fit.
#pragma once

#include <string>

namespace engine {

// A load begins: nothing has failed yet.
void loadFailureClear();
// The reason, in words that follow the file's name ("is not a sound file the
// engine reads"); the first reason given since the clear stands.
void loadFailureSet(const std::string& reason);
const std::string& loadFailure();

} // namespace engine
