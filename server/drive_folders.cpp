/*
 * Warns through the diagnostics about drive mappings whose target is not a folder. It checks
 * mappings given with --drive and those taken from SOUNDSERVER_DRIVE_ variables. A letter that an
 * option maps is not checked through its variable.
 */
#include "server/drive_folders.h"
#include "diagnostics/diagnostics.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>

namespace {

char driveLetterOf(const std::string& mapping) {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(mapping[0])));
}

void reportIfNotAFolder(char letter, const std::string& folder, const std::string& givenBy) {
    // With an error code the check does not throw, and a path that cannot be examined counts as
    // not a folder.
    std::error_code error;
    if (std::filesystem::is_directory(folder, error))
        return;
    diagnose("drive " + std::string(1, letter) + ": is mapped to " + clientText(folder) + " (" +
             givenBy +
             "), which is not a folder; its names are looked for as if it were not "
             "mapped");
}

} // namespace

void reportMissingOptionDrives(const std::vector<std::string>& mappings) {
    for (const std::string& mapping : mappings)
        if (mapping.size() > 2)
            reportIfNotAFolder(driveLetterOf(mapping), mapping.substr(2), "--drive");
}

void reportMissingVariableDrives(const std::vector<std::string>& mappings) {
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        bool overridden = false;
        for (const std::string& mapping : mappings)
            overridden = overridden || (!mapping.empty() && driveLetterOf(mapping) == letter);
        const std::string variable = std::string("SOUNDSERVER_DRIVE_") + letter;
        const char* folder = std::getenv(variable.c_str());
        // An unset or empty variable maps nothing and is not reported.
        if (!overridden && folder != nullptr && *folder != '\0')
            reportIfNotAFolder(letter, folder, variable);
    }
}
