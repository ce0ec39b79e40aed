// Lines on standard error: once per cause, nothing but fatal lines when
// quiet, and a client's text shown safely on a terminal.
#include "diagnostics/diagnostics.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <string>
#include <unistd.h>

namespace {

// What `body` wrote to standard error.
std::string standardErrorOf(const std::function<void()>& body) {
    // Standard error is pointed at an unlinked temporary file while body runs, then restored from
    // a saved duplicate. The file's text is read back from its start. Unlinking straight after
    // mkstemp leaves the file reachable only through the open descriptor, so nothing stays behind
    // once it is closed.
    char path[] = "/tmp/diagnostics-test-XXXXXX";
    const int file = mkstemp(path);
    EXPECT_GE(file, 0);
    unlink(path);
    const int saved = dup(STDERR_FILENO);
    dup2(file, STDERR_FILENO);
    body();
    dup2(saved, STDERR_FILENO);
    close(saved);
    std::string text;
    char chunk[4096];
    // The writes left the offset at the end, so reading must rewind first.
    lseek(file, 0, SEEK_SET);
    for (ssize_t got; (got = read(file, chunk, sizeof chunk)) > 0;)
        text.append(chunk, static_cast<std::size_t>(got));
    close(file);
    return text;
}

// Each printed line carries the "soundserver: " prefix. A thousand calls under one cause print
// once. Quiet suppresses plain and once-only lines but still records cause C, so the call after
// quiet ends prints nothing. A fatal line prints regardless of quiet.
TEST(Diagnostics, ACauseIsSaidOnceAndQuietKeepsOnlyFatalLines) {
    const std::string said = standardErrorOf([] {
        for (int k = 0; k < 1000; ++k)
            diagnoseOnce("test cause A", "cause A happened");
        diagnoseOnce("test cause B", "cause B happened");
        diagnose("a plain line");
        diagnosticsSetQuiet(true);
        diagnose("not shown");
        diagnoseOnce("test cause C", "not shown either");
        diagnoseFatal("shown however quiet");
        diagnosticsSetQuiet(false);
        diagnoseOnce("test cause C", "remembered while quiet, so not shown now");
    });
    EXPECT_EQ(said, "soundserver: cause A happened\n"
                    "soundserver: cause B happened\n"
                    "soundserver: a plain line\n"
                    "soundserver: shown however quiet\n");
}

// Control bytes, DEL and any byte that is not part of valid UTF-8 become uppercase \xHH; a lone
// code page byte, a C1 control encoded in UTF-8 and an overlong form all count here. Valid
// printable UTF-8 passes unchanged. Text over 200 bytes is cut to 200 and gets its full length
// appended, while exactly 200 bytes is left whole.
TEST(Diagnostics, ClientTextIsCutAndEscaped) {
    struct Case {
        const char* what;
        std::string text;
        std::string shown;
    };
    const std::string longName(100000, 'a');
    const Case cases[] = {
        {"plain DOS name", "C:\\GAMES\\BLAST\\TONE.WAV", "C:\\GAMES\\BLAST\\TONE.WAV"},
        {"terminal escape", "x\x1b]0;owned\x07.wav", "x\\x1B]0;owned\\x07.wav"},
        {"newline and delete", "a\nb\x7f", "a\\x0Ab\\x7F"},
        {"UTF-8 kept", "m\xc3\xbasica.ogg", "m\xc3\xbasica.ogg"},
        {"code page 437 byte", "M\x82NU.WAV", "M\\x82NU.WAV"},
        {"C1 control in UTF-8",
         "a\xc2\x9b"
         "2J",
         "a\\xC2\\x9B2J"},
        {"overlong encoding", "\xc0\xaf", "\\xC0\\xAF"},
        {"long name", longName, std::string(200, 'a') + "...[cut, 100000 bytes in all]"},
        {"exactly the limit", std::string(200, 'b'), std::string(200, 'b')},
    };
    for (const Case& c : cases)
        EXPECT_EQ(clientText(c.text), c.shown) << c.what;
    // A character that would straddle the limit is left out whole.
    const std::string straddling = std::string(199, 'c') + "\xc3\xba";
    EXPECT_EQ(clientText(straddling), std::string(199, 'c') + "...[cut, 201 bytes in all]");
}

} // namespace
