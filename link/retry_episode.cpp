/*
 * Times each retry episode on the steady clock. The start and recovery lines are built whole, with
 * the program's prefix and a trailing newline. The printing wrappers strip both and pass the rest
 * to diagnose.
 */
#include "link/retry_episode.h"
#include "diagnostics/diagnostics.h"

#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

// The steady clock keeps changes to the wall clock from shortening or stretching a measured wait.
std::int64_t monotonicMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The episode's lines are built whole, with the program's name, so that a
// test can state them; here they go out without either.
void say(const std::string& line) {
    constexpr std::string_view PREFIX = "soundserver: ";
    // An empty line means nothing to report, and is what most calls produce.
    if (line.empty())
        return;
    std::string_view text(line);
    if (text.starts_with(PREFIX))
        text.remove_prefix(PREFIX.size());
    if (text.ends_with('\n'))
        text.remove_suffix(1);
    diagnose(text);
}

} // namespace

std::string attemptProblem(int error) {
    switch (error) {
    // The negative refusal codes are no errno, so they get their own text before strerror is used.
    case REFUSED_LINK:
        return "it is a symbolic link, which the server does not follow";
    case REFUSED_NOT_REGULAR:
        return "it is not a regular file";
    default:
        return std::strerror(error);
    }
}

std::string retryFailedAt(RetryEpisode& episode, int errorNumber, std::int64_t nowMs) {
    // Only the first failure sets the start time, so the wait is measured from it.
    if (!episode.failing) {
        episode.failing = true;
        episode.firstFailureMs = nowMs;
    }
    // With a first failure at 5000 ms, a failure at 5900 returns empty and one at 6000 reports.
    // Every failure after that returns empty because reported is set.
    if (episode.reported || nowMs - episode.firstFailureMs < RETRY_REPORT_AFTER_MS)
        return {};
    episode.reported = true;
    return std::string("soundserver: cannot ") + episode.action + " " + clientText(episode.file) +
           ": " + attemptProblem(errorNumber) + "; retrying\n";
}

std::string retrySucceededAt(RetryEpisode& episode, std::int64_t nowMs) {
    const bool wasReported = episode.reported;
    // The duration is taken before the flags are reset.
    const std::int64_t lastedMs = nowMs - episode.firstFailureMs;
    episode.failing = false;
    episode.reported = false;
    if (!wasReported)
        return {};
    char seconds[32];
    // A wait of 1500 ms prints as "1.5".
    std::snprintf(seconds, sizeof seconds, "%.1f", static_cast<double>(lastedMs) / 1000.0);
    return std::string("soundserver: ") + clientText(episode.file) + ": recovered after " +
           seconds + " s of retrying\n";
}

void retryFailed(RetryEpisode& episode, int errorNumber) {
    say(retryFailedAt(episode, errorNumber, monotonicMs()));
}

void retrySucceeded(RetryEpisode& episode) {
    // Returning here means no clock is read when no attempt failed.
    if (!episode.failing)
        return;
    say(retrySucceededAt(episode, monotonicMs()));
}
