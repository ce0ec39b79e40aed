/*
 * Builds the OpenAL Soft configuration the engine wants. It lists the files OpenAL Soft reads, in
 * its order, and reads their texts. It looks up keys the way OpenAL Soft settles them, with the
 * last setting winning. ShortPeriodRequest uses these lookups to decide whether to ask for short
 * periods, PulseAudio moves or a capture file. It writes the resulting text to an in-memory file
 * and points ALSOFT_CONF at that file's /proc path while it lives, then puts the earlier value
 * back.
 */
#include "engine/core/output_periods.h"

#include "engine/core/capture_file.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <strings.h>
#include <sys/mman.h>
#include <unistd.h>

namespace engine {

namespace {

namespace fs = std::filesystem;

constexpr const char* CONF_VARIABLE = "ALSOFT_CONF";
constexpr const char* PERIOD_KEY = "period_size";
constexpr const char* PULSE_SECTION = "pulse";
constexpr const char* MOVES_KEY = "allow-moves";

std::string environmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

std::string trimmed(const std::string& text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    // Each char is cast to unsigned char because isspace is undefined for negative values other
    // than EOF.
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin])))
        ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1])))
        --end;
    return text.substr(begin, end - begin);
}

// A file that cannot be opened still gives an empty text, so the texts stay in step with the file
// list.
std::string readWhole(const fs::path& path, bool& readable) {
    std::ifstream in(path, std::ios::binary);
    readable = in.is_open();
    std::ostringstream text;
    if (readable)
        text << in.rdbuf();
    return text.str();
}

// Loops over short writes; a write that returns 0 or fails gives false.
bool writeAll(int descriptor, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t written = write(descriptor, text.data() + done, text.size() - done);
        if (written <= 0)
            return false;
        done += static_cast<std::size_t>(written);
    }
    return true;
}

} // namespace

std::vector<fs::path> alsoftConfigFiles() {
    std::vector<fs::path> files{"/etc/openal/alsoft.conf"};
    std::string dirs = environmentValue("XDG_CONFIG_DIRS");
    if (dirs.empty())
        dirs = "/etc/xdg";
    // The first directory listed matters most, so it is read last.
    std::vector<fs::path> listed;
    std::istringstream parts(dirs);
    // Empty and relative entries are skipped.
    for (std::string dir; std::getline(parts, dir, ':');)
        if (!dir.empty() && dir.front() == '/')
            listed.emplace_back(fs::path(dir) / "alsoft.conf");
    // For example, XDG_CONFIG_DIRS=/a:/b adds /b/alsoft.conf, then /a/alsoft.conf.
    files.insert(files.end(), listed.rbegin(), listed.rend());
    const std::string home = environmentValue("HOME");
    if (!home.empty())
        files.emplace_back(fs::path(home) / ".alsoftrc");
    const std::string configHome = environmentValue("XDG_CONFIG_HOME");
    if (!configHome.empty())
        files.emplace_back(fs::path(configHome) / "alsoft.conf");
    else if (!home.empty())
        files.emplace_back(fs::path(home) / ".config" / "alsoft.conf");
    std::error_code error;
    // The directory of the running executable, found through /proc; skipped when the link cannot
    // be read.
    const fs::path executable = fs::read_symlink("/proc/self/exe", error);
    if (!error)
        files.emplace_back(executable.parent_path() / "alsoft.conf");
    const std::string conf = environmentValue(CONF_VARIABLE);
    // Last, so ShortPeriodRequest can take texts.back() as this file's text.
    if (!conf.empty())
        files.emplace_back(conf);
    return files;
}

std::vector<std::string> alsoftConfigTexts() {
    std::vector<std::string> texts;
    for (const fs::path& file : alsoftConfigFiles()) {
        bool readable = false;
        texts.push_back(readWhole(file, readable));
    }
    return texts;
}

std::optional<std::string> configValue(const std::vector<std::string>& texts,
                                       const std::string& section, const std::string& key) {
    std::optional<std::string> value;
    for (const std::string& text : texts) {
        // Each text starts over in general, so keys before any header count as general.
        bool inSection = strcasecmp(section.c_str(), "general") == 0;
        std::istringstream lines(text);
        for (std::string raw; std::getline(lines, raw);) {
            // Drops a carriage return, so files with CRLF line endings read the same.
            if (!raw.empty() && raw.back() == '\r')
                raw.pop_back();
            std::string line = trimmed(raw);
            if (line.empty())
                continue;
            if (line.front() == '[') {
                const std::size_t close = line.find(']');
                // A header with no ']' or nothing between the brackets leaves the section
                // unchanged.
                if (close != std::string::npos && close > 1)
                    inSection = strcasecmp(line.substr(1, close - 1).c_str(), section.c_str()) == 0;
                continue;
            }
            // Strips a '#' comment before looking for '='.
            line = trimmed(line.substr(0, line.find('#')));
            const std::size_t equals = line.find('=');
            if (!inSection || equals == std::string::npos)
                continue;
            // Names compare without regard to case, and each later match overwrites the one
            // before: period_size = 512, then = 1024, gives 1024.
            if (strcasecmp(trimmed(line.substr(0, equals)).c_str(), key.c_str()) == 0)
                value = trimmed(line.substr(equals + 1));
        }
    }
    return value;
}

bool configSetsPeriodSize(const std::vector<std::string>& texts) {
    return configValue(texts, "general", PERIOD_KEY).has_value();
}

std::string engineConfig(bool shortPeriods, bool pulseMoves, const std::string& userConfText) {
    std::string text;
    if (shortPeriods)
        text += "[general]\n" + std::string(PERIOD_KEY) + " = " +
                std::to_string(SHORT_PERIOD_FRAMES) + "\n";
    if (pulseMoves)
        text += "[" + std::string(PULSE_SECTION) + "]\n" + MOVES_KEY + " = true\n";
    // The user's text follows its own [general] header, so keys above its first header still land
    // in general.
    if (!userConfText.empty())
        text += "# the user's own configuration follows\n[general]\n" + userConfText + "\n";
    return text;
}

ShortPeriodRequest::ShortPeriodRequest() {
    const std::vector<std::string> texts = alsoftConfigTexts();
    // $ALSOFT_CONF, when set, is the last file OpenAL Soft reads.
    const std::string userText = !environmentValue(CONF_VARIABLE).empty() ? texts.back() : "";
    const bool shortPeriods = !configSetsPeriodSize(texts);
    const bool pulseMoves = !configValue(texts, PULSE_SECTION, MOVES_KEY).has_value();
    const std::string capture = captureFileConfig(texts);
    // Nothing to hand over: ALSOFT_CONF is left alone and descriptor stays -1.
    if (!shortPeriods && !pulseMoves && capture.empty())
        return;
    // In memory, so that nothing is left on disk whatever becomes of the
    // process; OpenAL Soft opens it by its /proc name.
    const int made = memfd_create("soundserver-alsoft.conf", MFD_CLOEXEC);
    // If the in-memory file cannot be made, everything is left as it was.
    if (made < 0)
        return;
    // The whole text, capture part included, is written before the environment changes; on failure
    // the file is closed and ALSOFT_CONF is left untouched.
    if (!writeAll(made, engineConfig(shortPeriods, pulseMoves, userText) + capture)) {
        close(made);
        return;
    }
    const char* before = std::getenv(CONF_VARIABLE);
    // Records whether ALSOFT_CONF existed at all, so the destructor can unset it rather than set
    // it empty.
    hadUserConf = before != nullptr;
    userConf = hadUserConf ? before : "";
    const std::string path = "/proc/self/fd/" + std::to_string(made);
    if (setenv(CONF_VARIABLE, path.c_str(), 1) != 0) {
        close(made);
        return;
    }
    // Set last: the destructor puts the environment back only when a descriptor was kept.
    descriptor = made;
}

ShortPeriodRequest::~ShortPeriodRequest() {
    // The constructor gave up or had nothing to do, so there is nothing to put back.
    if (descriptor < 0)
        return;
    if (hadUserConf)
        setenv(CONF_VARIABLE, userConf.c_str(), 1);
    else
        unsetenv(CONF_VARIABLE);
    close(descriptor);
}

} // namespace engine
