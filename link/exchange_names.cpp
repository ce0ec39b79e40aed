#include "link/exchange_names.h"

#include "diagnostics/diagnostics.h"
#include "link/exchange_files.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <ctime>
#include <dirent.h>

namespace {

constexpr std::size_t FILE_COUNT = 3;
constexpr std::array<const char*, FILE_COUNT> UPPER_NAMES{SIGNAL_FILE, COMMAND_FILE, REPLY_FILE};

// What the server does with each file present in several letter cases, for
// the line that says so.
constexpr std::array<const char*, FILE_COUNT> SEVERAL_MEANS{
    "each counts as the signal, and the server deletes them all",
    "the server reads the one written last",
    "the server writes its answers into each",
};

// File systems that keep modification times to the second or two (FAT) can
// hide a change made in the same tick as the last reading of the directory:
// where a time has no fraction of a second, the directory is read again at
// every look within this many seconds of its change.
constexpr std::time_t COARSE_TIMESTAMP_S = 2;

struct Learnt {
    bool known = false;
    dev_t device = 0;
    ino_t inode = 0;
    timespec modified{};
    std::time_t learntAt = 0;
    std::array<std::vector<std::string>, FILE_COUNT> present;
};

// A process serves one directory: what it learnt of that directory's names
// belongs to the directory, not to any command, and only the main thread
// reads and writes it.
Learnt learnt;

std::size_t indexOf(ExchangeFile file) {
    return static_cast<std::size_t>(file);
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

void sayWhenSeveral(std::size_t file) {
    const std::vector<std::string>& names = learnt.present[file];
    if (names.size() < 2)
        return;
    std::string list;
    for (const std::string& name : names)
        list += (list.empty() ? "" : ", ") + clientText(name);
    diagnoseOnce(std::string("case variants of ") + UPPER_NAMES[file],
                 std::string(UPPER_NAMES[file]) + " is here in several letter cases (" + list +
                     "): " + SEVERAL_MEANS[file]);
}

void add(std::size_t file, std::string_view name) {
    std::vector<std::string>& names = learnt.present[file];
    const auto at = std::lower_bound(names.begin(), names.end(), name);
    if (at != names.end() && *at == name)
        return;
    names.insert(at, std::string(name));
    sayWhenSeveral(file);
}

bool modifiedSince(const struct stat& here) {
    return here.st_mtim.tv_sec != learnt.modified.tv_sec ||
           here.st_mtim.tv_nsec != learnt.modified.tv_nsec ||
           (here.st_mtim.tv_nsec == 0 &&
            here.st_mtim.tv_sec + COARSE_TIMESTAMP_S >= learnt.learntAt);
}

} // namespace

const std::vector<std::string>& exchangeNames(ExchangeFile file) {
    static const std::array<std::vector<std::string>, FILE_COUNT> upperOnly{
        std::vector<std::string>{SIGNAL_FILE}, std::vector<std::string>{COMMAND_FILE},
        std::vector<std::string>{REPLY_FILE}};
    const std::size_t index = indexOf(file);
    return learnt.present[index].empty() ? upperOnly[index] : learnt.present[index];
}

std::optional<ExchangeFile> exchangeFileOf(std::string_view name) {
    for (std::size_t file = 0; file < FILE_COUNT; ++file)
        if (equalIgnoringCase(name, UPPER_NAMES[file]))
            return static_cast<ExchangeFile>(file);
    return std::nullopt;
}

void exchangeNamesLearn() {
    struct stat here {};
    const bool located = stat(".", &here) == 0;
    learnt = Learnt{};
    learnt.known = located;
    learnt.device = here.st_dev;
    learnt.inode = here.st_ino;
    learnt.modified = here.st_mtim;
    learnt.learntAt = std::time(nullptr);
    DIR* dir = opendir(".");
    if (dir == nullptr)
        return;
    while (const dirent* entry = readdir(dir))
        if (const auto file = exchangeFileOf(entry->d_name))
            add(indexOf(*file), entry->d_name);
    closedir(dir);
}

void exchangeNamesFollow(const struct stat& here, bool orModified) {
    const bool another =
        !learnt.known || here.st_dev != learnt.device || here.st_ino != learnt.inode;
    if (another || (orModified && modifiedSince(here)))
        exchangeNamesLearn();
}

void exchangeNamesNoteCreated(std::string_view name) {
    if (const auto file = exchangeFileOf(name))
        add(indexOf(*file), name);
}

void exchangeNamesNoteRemoved(std::string_view name) {
    if (const auto file = exchangeFileOf(name)) {
        std::vector<std::string>& names = learnt.present[indexOf(*file)];
        names.erase(std::remove(names.begin(), names.end(), name), names.end());
    }
}
