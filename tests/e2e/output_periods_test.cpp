// The server asks OpenAL Soft for short periods unless the user's own
// configuration sets a period size, wherever OpenAL Soft would read it; the
// rest of the user's configuration still applies.
#include "tests/support/e2e_fixture.h"

#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// The period OpenAL Soft settled on, from its own log: "... 256 update size".
int loggedPeriodFrames(const fs::path& log) {
    std::ifstream in(log);
    const std::string marker = " update size";
    int frames = 0;
    for (std::string line; std::getline(in, line);) {
        const std::size_t end = line.find(marker);
        if (line.find("Post-reset:") == std::string::npos || end == std::string::npos)
            continue;
        const std::size_t begin = line.rfind(' ', end - 1);
        frames = std::stoi(line.substr(begin + 1, end - begin - 1));
    }
    return frames;
}

class OutputPeriods : public RealServer {};

TEST_F(OutputPeriods, ShortUnlessTheUsersConfigurationSaysOtherwise) {
    struct Case {
        const char* what;
        const char* alsoftConf; // the text of the user's $ALSOFT_CONF
        const char* alsoftrc;   // the text of ~/.alsoftrc, or nullptr for none
        const char* xdgConf;    // the text of ~/.config/alsoft.conf, or nullptr
        int frames;
    };
    const Case cases[] = {
        {"nothing set", "[general]\nhrtf = false\n", nullptr, nullptr, 256},
        {"$ALSOFT_CONF sets it", "[general]\nperiod_size = 1024\n", nullptr, nullptr, 1024},
        {"set before any section", "period_size = 2048\n", nullptr, nullptr, 2048},
        {"~/.alsoftrc sets it", "[general]\nhrtf = false\n", "[general]\nperiod_size = 512\n",
         nullptr, 512},
        {"~/.config/alsoft.conf sets it", "", nullptr, "period_size=768 # comment\n", 768},
        {"set in another section only", "[wave]\nperiod_size = 1024\n", nullptr, nullptr, 256},
        // An empty value is OpenAL Soft's way back to its own default.
        {"set, then emptied by a later file", "[general]\nperiod_size =\n",
         "[general]\nperiod_size = 512\n", nullptr, 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path home = root / "home";
        fs::remove_all(home);
        fs::create_directories(home / ".config");
        if (c.alsoftrc != nullptr)
            std::ofstream(home / ".alsoftrc") << c.alsoftrc;
        if (c.xdgConf != nullptr)
            std::ofstream(home / ".config" / "alsoft.conf") << c.xdgConf;
        const fs::path conf = root / "user.conf";
        std::ofstream(conf) << c.alsoftConf;
        const fs::path log = root / "openal.log";
        fs::remove(log);
        start({"ALSOFT_CONF=" + conf.string(), "HOME=" + home.string(),
               "XDG_CONFIG_HOME=", "ALSOFT_LOGLEVEL=3", "ALSOFT_LOGFILE=" + log.string()});
        ASSERT_TRUE(open().acknowledged);
        EXPECT_EQ(quit(), 1);
        EXPECT_EQ(loggedPeriodFrames(log), c.frames);
    }
}

TEST_F(OutputPeriods, TheRestOfTheUsersConfigurationStillApplies) {
    // The user's $ALSOFT_CONF sends the output to a file: with short periods
    // asked for beside it, the file is still written.
    const fs::path capture = root / "capture.wav";
    const fs::path log = root / "openal.log";
    std::vector<std::string> environment = waveCapture(capture);
    environment.insert(environment.end(), {"HOME=" + (root / "nohome").string(),
                                           "ALSOFT_LOGLEVEL=3", "ALSOFT_LOGFILE=" + log.string()});
    start(environment);
    ASSERT_TRUE(open().acknowledged);
    EXPECT_EQ(quit(), 1);
    EXPECT_EQ(loggedPeriodFrames(log), 256);
    std::error_code error;
    EXPECT_GT(fs::file_size(capture, error), 44u) << "nothing captured";
}

} // namespace
