#include "file_names/file_names.h"

#include "diagnostics/diagnostics.h"
#include "file_access/checked_open.h"
#include "file_names/dos_names.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <span>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr std::size_t DRIVE_LETTERS = 26;
// Mappings given on the command line; they come before the environment's.
std::array<std::string, DRIVE_LETTERS> driveMappings;

enum class Kind { Folder, RegularFile };

// Where the lookup under way on this thread has looked, when its caller
// wants to know (lookUpClientFileName); null otherwise.
thread_local ClientFileLookup* trail = nullptr;
// How the walk under way came to its starting folder, for the trail.
thread_local const char* trailReason = "";

bool isKind(const std::string& path, Kind kind) {
    struct stat info;
    if (stat(path.empty() ? "." : path.c_str(), &info) != 0)
        return false;
    switch (kind) {
    case Kind::Folder:
        return S_ISDIR(info.st_mode);
    case Kind::RegularFile:
        if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode) && trail != nullptr &&
            trail->notRegular.empty())
            trail->notRegular = path;
        return S_ISREG(info.st_mode);
    }
    return false;
}

void noteTried(const std::string& folder, std::span<const std::string_view> parts) {
    if (trail == nullptr)
        return;
    std::string path = folder.empty() ? "./" : folder;
    for (std::size_t i = 0; i < parts.size(); ++i)
        path += std::string(parts[i]) + (i + 1 < parts.size() ? "/" : "");
    trail->tried.push_back(*trailReason != 0 ? path + " (" + trailReason + ")" : path);
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string upperCase(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// A folder as the prefix of the paths below it: "" is the current directory.
std::string asFolder(std::string path) {
    if (!path.empty() && path.back() != '/')
        path += '/';
    return path;
}

// The folder's entries in name order, so that a match in any letter case and
// the numbering of aliases do not depend on the order the folder lists them.
std::vector<std::string> folderEntries(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr)
        return names;
    while (const dirent* entry = readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

// The entry of the folder of the kind wanted that the part names: the part as
// sent, then as DOS trims it, each exactly (so that of two names differing
// only in case the one asked for wins) and then in any letter case; last as
// the 8.3 alias of a long name.
std::optional<std::string> matchInFolder(const std::string& folder, std::string_view part,
                                         Kind kind) {
    const std::string trimmed = dosTrimPart(part);
    const std::string candidates[] = {std::string(part), trimmed};
    for (const std::string& candidate : candidates) {
        if (!candidate.empty() && isKind(folder + candidate, kind))
            return folder + candidate;
    }
    const std::vector<std::string> entries = folderEntries(folder);
    for (const std::string& candidate : candidates) {
        for (const std::string& entry : entries) {
            if (equalIgnoringCase(entry, candidate) && isKind(folder + entry, kind))
                return folder + entry;
        }
    }
    if (trimmed.find('~') == std::string::npos)
        return std::nullopt;
    const std::string alias = upperCase(trimmed);
    for (const auto& [entry, entryAlias] : dosAliases(entries)) {
        if (entryAlias == alias && isKind(folder + entry, kind))
            return folder + entry;
    }
    return std::nullopt;
}

// The regular file the parts name, folder by folder from the folder given.
std::optional<std::string> walk(std::string folder, std::span<const std::string_view> parts) {
    noteTried(folder, parts);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const bool last = i + 1 == parts.size();
        if (parts[i] == "." || parts[i] == "..") {
            if (last)
                return std::nullopt;
            folder += std::string(parts[i]) + "/";
            continue;
        }
        const auto matched =
            matchInFolder(folder, parts[i], last ? Kind::RegularFile : Kind::Folder);
        if (!matched || last)
            return matched;
        folder = *matched + "/";
    }
    return std::nullopt;
}

struct DosName {
    char drive = 0; // upper case; 0 for none
    bool rooted = false;
    std::vector<std::string_view> parts;
};

DosName readDosName(std::string_view name) {
    DosName dos;
    if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]))) {
        dos.drive = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
        name.remove_prefix(2);
    }
    dos.rooted = !name.empty() && (name.front() == '\\' || name.front() == '/');
    std::size_t start = 0;
    for (std::size_t i = 0; i <= name.size(); ++i) {
        if (i == name.size() || name[i] == '\\' || name[i] == '/') {
            if (i > start)
                dos.parts.push_back(name.substr(start, i - start));
            start = i + 1;
        }
    }
    return dos;
}

bool isDriveLetter(char letter) {
    return (letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z');
}

// The folder a drive is mapped to, or "" when it is not.
std::string driveRoot(char drive) {
    const std::string& given = driveMappings[static_cast<std::size_t>(drive - 'A')];
    if (!given.empty())
        return given;
    const std::string variable = std::string("SOUNDSERVER_DRIVE_") + drive;
    const char* value = std::getenv(variable.c_str());
    return value != nullptr ? value : "";
}

bool holds(const std::string& folder, const fs::path& directory) {
    std::error_code error;
    const fs::path root = fs::canonical(folder, error);
    if (error || directory.empty())
        return false;
    return std::mismatch(root.begin(), root.end(), directory.begin(), directory.end()).first ==
           root.end();
}

// The mapped drive the current directory lies on: a rooted name without a
// letter is on it, as on DOS's current drive. 0 when none holds it.
char mappedDriveHolding(const fs::path& directory) {
    for (char drive = 'A'; drive <= 'Z'; ++drive) {
        const std::string root = driveRoot(drive);
        if (!root.empty() && holds(root, directory))
            return drive;
    }
    return 0;
}

// Whether the folder's entry is what the part names.
bool partNames(const std::string& folder, std::string_view part, const std::string& entry) {
    if (part == "." || part == "..")
        return false;
    if (equalIgnoringCase(part, entry) || equalIgnoringCase(dosTrimPart(part), entry))
        return true;
    return part.find('~') != std::string_view::npos &&
           matchInFolder(folder, part, Kind::Folder) == folder + entry;
}

// The ancestors of the current directory that can be the root of a drive for
// this name: those below which the current directory's path runs through the
// name's first folders. The longest run first, of equal runs the nearest.
std::vector<std::string> linedUpRoots(const fs::path& directory,
                                      std::span<const std::string_view> parts) {
    std::vector<std::string> components;
    for (const fs::path& component : directory.relative_path())
        components.push_back(component.string());
    const std::size_t folders = parts.size() - 1;
    struct Candidate {
        std::string root;
        std::size_t depth;
        std::size_t linedUp;
    };
    std::vector<Candidate> candidates;
    std::string ancestor = "/";
    for (std::size_t depth = 0; depth < components.size(); ++depth) {
        std::string folder = ancestor;
        std::size_t linedUp = 0;
        while (linedUp < folders && depth + linedUp < components.size() &&
               partNames(folder, parts[linedUp], components[depth + linedUp])) {
            folder += components[depth + linedUp] + "/";
            ++linedUp;
        }
        if (linedUp > 0)
            candidates.push_back({ancestor, depth, linedUp});
        ancestor += components[depth] + "/";
    }
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        return a.linedUp != b.linedUp ? a.linedUp > b.linedUp : a.depth > b.depth;
    });
    std::vector<std::string> roots;
    for (const Candidate& candidate : candidates)
        roots.push_back(candidate.root);
    return roots;
}

// A name with a drive letter or rooted at a drive's top: the drive's mapped
// folder, the lined-up ancestor, then the name's trailing parts here.
std::optional<std::string> resolveOnDrive(const DosName& dos) {
    std::error_code error;
    const fs::path directory = fs::current_path(error);
    const char drive = dos.drive != 0 ? dos.drive : mappedDriveHolding(directory);
    if (drive != 0) {
        const std::string root = driveRoot(drive);
        // A drive-relative name is relative to the current directory when the
        // server works on that drive, otherwise to the drive's top.
        if (!root.empty()) {
            const bool fromTop = dos.rooted || !holds(root, directory);
            trailReason = "the drive's folder";
            if (auto found = walk(fromTop ? asFolder(root) : "", dos.parts))
                return found;
        }
    }
    trailReason = "in any letter case";
    if (!dos.rooted)
        return walk("", dos.parts);
    if (!error) {
        trailReason = "the lined-up ancestor";
        for (const std::string& root : linedUpRoots(directory, dos.parts)) {
            if (auto found = walk(root, dos.parts))
                return found;
        }
    }
    trailReason = "the name's trailing parts";
    const std::span<const std::string_view> parts(dos.parts);
    for (std::size_t first = 0; first < parts.size(); ++first) {
        if (auto found = walk("", parts.subspan(first)))
            return found;
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> resolveClientFileName(const char* name) {
    if (name == nullptr || *name == '\0')
        return std::nullopt;
    const std::string asGiven(name);
    if (trail != nullptr)
        trail->tried.push_back(asGiven);
    trailReason = "";
    if (isKind(asGiven, Kind::RegularFile))
        return asGiven;
    const DosName dos = readDosName(asGiven);
    if (dos.parts.empty())
        return std::nullopt;
    trailReason = "in any letter case";
    if (dos.drive == 0 && !dos.rooted)
        return walk("", dos.parts);
    // A rooted name may be a path of this system in another letter case.
    if (dos.drive == 0) {
        if (auto found = walk("/", dos.parts))
            return found;
    }
    return resolveOnDrive(dos);
}

bool setDriveMapping(char letter, const std::string& folder) {
    if (!isDriveLetter(letter))
        return false;
    const auto index =
        static_cast<std::size_t>(std::toupper(static_cast<unsigned char>(letter)) - 'A');
    if (folder.empty()) {
        driveMappings[index].clear();
        return true;
    }
    std::error_code error;
    const fs::path absolute = fs::absolute(folder, error);
    driveMappings[index] = error ? folder : absolute.string();
    return true;
}

bool setDriveMappingFrom(std::string_view letterAndFolder) {
    if (letterAndFolder.size() < 3 || letterAndFolder[1] != '=')
        return false;
    return setDriveMapping(letterAndFolder[0], std::string(letterAndFolder.substr(2)));
}

ClientFileLookup lookUpClientFileName(const char* name) {
    ClientFileLookup lookup;
    trail = &lookup;
    try {
        lookup.path = resolveClientFileName(name);
    } catch (...) {
        trail = nullptr;
        throw;
    }
    trail = nullptr;
    trailReason = "";
    return lookup;
}

std::string lookupFailureText(const ClientFileLookup& lookup) {
    if (!lookup.notRegular.empty())
        return "names " + clientText(lookup.notRegular) + ", which is not a regular file";
    if (lookup.tried.empty())
        return "no file name was given";
    std::string text = "not found (looked for ";
    for (std::size_t i = 0; i < lookup.tried.size() && i < MAX_TRIED_SHOWN; ++i)
        text += (i == 0 ? "" : ", ") + clientText(lookup.tried[i]);
    if (lookup.tried.size() > MAX_TRIED_SHOWN)
        text += " and " + std::to_string(lookup.tried.size() - MAX_TRIED_SHOWN) + " more places";
    return text + ")";
}

std::FILE* openRegularFile(const std::string& path) {
    CheckedFile checked = openClientFile(path);
    if (checked.descriptor < 0)
        return nullptr;
    std::FILE* file = fdopen(checked.descriptor, "rb");
    if (file == nullptr)
        checkedClose(checked);
    return file;
}
