// An episode of retrying on a clock the test sets: a wait is said once it
// has lasted a second, its end once more, and nothing else however many
// attempts fail.
#include "link/retry_episode.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// One step of a timeline: whether the attempt fails, its time on the test clock in ms, the errno
// it failed with, and the line the episode should return, empty when nothing is to be said.
struct Attempt {
    bool fails;
    std::int64_t atMs;
    int error;
    std::string expectedLine;
};

constexpr const char* WAITING_EISDIR =
    "soundserver: cannot write TILVO.VCW: Is a directory; retrying\n";

// Traced from the cases: the first failure starts the clock. The waiting line comes at the first
// failure at least one second later (0 then 1000 ms, or 5000 then 6000 ms), using that attempt's
// errno. Once the line has been said, a success reports the time since the first failure, 61.5 s
// for 0 to 61500 ms. A success before the line has been said returns nothing and resets the clock.
TEST(RetryEpisode, TimelinesSayOneLineEachWayPerEpisode) {
    struct Case {
        const char* what;
        std::vector<Attempt> attempts;
    };
    const std::vector<Case> cases = {
        {"first attempt succeeds", {{false, 0, 0, ""}}},
        {"short wait says nothing",
         {{true, 0, EISDIR, ""},
          {true, 500, EISDIR, ""},
          {true, 999, EISDIR, ""},
          {false, 1004, 0, ""}}},
        {"said at one second, once, then recovered",
         {{true, 0, EISDIR, ""},
          {true, 999, EISDIR, ""},
          {true, 1000, EISDIR, WAITING_EISDIR},
          {true, 1005, EISDIR, ""},
          {true, 60000, EISDIR, ""},
          {false, 61500, 0, "soundserver: TILVO.VCW: recovered after 61.5 s of retrying\n"}}},
        {"the second counts from the first failure",
         {{true, 5000, EISDIR, ""},
          {true, 5999, EISDIR, ""},
          {true, 6000, EISDIR, WAITING_EISDIR}}},
        {"the error said is the one seen when saying it",
         {{true, 0, ENOENT, ""},
          {true, 1200, EACCES,
           "soundserver: cannot write TILVO.VCW: Permission denied; retrying\n"}}},
        {"a new episode after recovery starts afresh",
         {{true, 0, EISDIR, ""},
          {true, 1000, EISDIR, WAITING_EISDIR},
          {false, 1200, 0, "soundserver: TILVO.VCW: recovered after 1.2 s of retrying\n"},
          {false, 1300, 0, ""},
          {true, 2000, EISDIR, ""},
          {true, 2999, EISDIR, ""},
          {true, 3000, EISDIR, WAITING_EISDIR},
          {false, 3100, 0, "soundserver: TILVO.VCW: recovered after 1.1 s of retrying\n"}}},
        {"a recovery before the second says nothing, and restarts the count",
         {{true, 0, EISDIR, ""},
          {false, 900, 0, ""},
          {true, 950, EISDIR, ""},
          {true, 1900, EISDIR, ""},
          {true, 1950, EISDIR, WAITING_EISDIR}}},
    };
    for (const Case& c : cases) {
        // A fresh episode per case, so no case inherits another's first-failure time or its
        // waiting state.
        RetryEpisode episode{"write", "TILVO.VCW"};
        for (std::size_t i = 0; i < c.attempts.size(); ++i) {
            const Attempt& a = c.attempts[i];
            // Failures and successes go through separate calls, each returning the line to print
            // or an empty string.
            const std::string line = a.fails ? retryFailedAt(episode, a.error, a.atMs)
                                             : retrySucceededAt(episode, a.atMs);
            EXPECT_EQ(line, a.expectedLine)
                << c.what << ", attempt " << i << " at " << a.atMs << " ms";
        }
    }
}

} // namespace
