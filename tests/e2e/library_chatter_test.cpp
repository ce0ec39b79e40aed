// A machine without speakers: every backend OpenAL Soft tries fails to open,
// ALSA because its configuration names no device. Standard error must hold the
// server's one line about playing silently and nothing of the libraries'
// own, unless the user asked OpenAL Soft for its log.
#include "tests/support/e2e_fixture.h"

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The server's line, naming the backends tried.
std::string silentLine(const std::string& backends) {
    return "soundserver: no audio output device could be opened (tried the default device of "
           "OpenAL Soft's backends " +
           backends +
           "); playing silently and trying again every half second; soundserver --list-devices "
           "lists the devices";
}

class LibraryChatter : public RealServer {
  protected:
    // The server's standard error after the opening and quit, with the
    // backends given and ALSA reading an empty configuration.
    std::vector<std::string> linesWith(const std::string& drivers, const std::string& logLevel) {
        const fs::path noDevices = root / "asound-empty.conf";
        std::ofstream{noDevices};
        errorPath = root / ("stderr-" + std::to_string(++runs) + ".txt");
        start({"ALSOFT_DRIVERS=" + drivers, "ALSA_CONFIG_PATH=" + noDevices.string(),
               "ALSOFT_LOGLEVEL=" + logLevel},
              ErrorOutput::File);
        EXPECT_TRUE(open().acknowledged);
        EXPECT_EQ(quit(), 1);
        return errorLines();
    }

  private:
    int runs = 0;
};

TEST_F(LibraryChatter, NoDeviceLeavesOnlyTheServersLine) {
    const std::pair<const char*, const char*> cases[] = {{"alsa", "alsa"},
                                                         {"pulse,alsa,oss", "pulse, alsa, oss"}};
    for (const auto& [drivers, named] : cases) {
        SCOPED_TRACE(drivers);
        EXPECT_EQ(linesWith(drivers, ""), std::vector<std::string>{silentLine(named)});
    }
}

TEST_F(LibraryChatter, ALogLevelGivenByTheUserLetsTheLibrariesSpeak) {
    const std::vector<std::string> lines = linesWith("alsa", "1");
    ASSERT_GE(lines.size(), 3u) << "ALSA's and OpenAL Soft's lines are missing";
    // Attempts to open the output again may speak after it.
    EXPECT_NE(std::find(lines.begin(), lines.end(), silentLine("alsa")), lines.end());
    EXPECT_EQ(lines.front().rfind("ALSA lib ", 0), 0u) << lines.front();
}

} // namespace
