// An episode of retrying: the attempts on one exchange file from its first
// failure to the next success. The client learns nothing of a wait, so a
// wait that lasts is said on standard error, once, and its end once more;
// however many attempts fail, an episode prints at most these two lines.
#pragma once

#include <cerrno>
#include <cstdint>
#include <string>

// Short waits are part of normal work (a client still writing its command
// file) and say nothing; one that outlasts this is worth a line.
inline constexpr std::int64_t RETRY_REPORT_AFTER_MS = 1000;

// The errno a failed attempt left, or EIO where the call set none, so that a
// line about the wait always names an error.
inline int errorOrIo(int error) {
    return error != 0 ? error : EIO;
}

// Failures that are no errno: the file is refused for what it is.
inline constexpr int REFUSED_LINK = -1;
inline constexpr int REFUSED_NOT_REGULAR = -2;

// The errno's text, or the refusal's.
std::string attemptProblem(int error);

struct RetryEpisode {
    const char* action; // the verb that failed: "read", "write", "delete"
    std::string file;
    bool failing = false;
    bool reported = false;
    std::int64_t firstFailureMs = 0;
};

// One failed attempt at nowMs on a monotonic clock, with the errno it saw
// (or a refusal).
// Returns the line to print (ending in a newline) or an empty string.
std::string retryFailedAt(RetryEpisode& episode, int errorNumber, std::int64_t nowMs);

// A successful attempt, which ends the episode. Returns the recovery line
// when the wait was reported, otherwise an empty string.
std::string retrySucceededAt(RetryEpisode& episode, std::int64_t nowMs);

// The same steps on the monotonic clock, printing to standard error. The
// success step reads no clock unless an attempt before it failed.
void retryFailed(RetryEpisode& episode, int errorNumber);
void retrySucceeded(RetryEpisode& episode);
