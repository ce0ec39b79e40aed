// Client file names. A client written for DOS names its files with drive
// letters, backslashes, in any letter case, padded as 8.3 fields or by their
// 8.3 aliases; on a case-sensitive file system the name is matched part by
// part.
#pragma once

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The path of an existing regular file for a client's name: the name as it
// stands when such a file exists, otherwise the DOS reading of it.
// Backslashes and slashes separate folders; each part matches a file or
// folder of any letter case, with trailing dots and spaces dropped, or by
// its 8.3 alias. Relative names start at the current directory. A drive
// letter ("C:\GAMES\X.WAV", "C:X.WAV") or a rooted name ("\SOUNDS\X.WAV") is
// looked for under the drive's mapped folder first (setDriveMapping, else
// SOUNDSERVER_DRIVE_<letter>), then under the ancestor of the current
// directory whose path lines up with the name's folders, then as the name's
// trailing parts under the current directory, longest first. Nothing when no
// regular file matches: a FIFO, a device or a folder is never handed out.
std::optional<std::string> resolveClientFileName(const char* name);

// The same lookup, with where it looked: the name as it stands, then each
// folder the DOS reading started from (the drive's mapped folder, the
// lined-up ancestor, the name's trailing parts here).
struct ClientFileLookup {
    std::optional<std::string> path;
    std::vector<std::string> tried;
    // The first match that is there but is no regular file (a FIFO, a device).
    std::string notRegular;
};
ClientFileLookup lookUpClientFileName(const char* name);

// How many of the places tried a failure's line names.
inline constexpr std::size_t MAX_TRIED_SHOWN = 6;

// Why the lookup found nothing, for a player: "not found (looked for ...)",
// or that the file there is not a regular file.
std::string lookupFailureText(const ClientFileLookup& lookup);

// Maps a drive letter to a folder; an empty folder removes the mapping.
// A relative folder is taken from the current directory now. False for a
// letter that is not A to Z (either case).
bool setDriveMapping(char letter, const std::string& folder);

// Applies a drive mapping written "C=/home/me/dos"; false when the text is
// not of that form.
bool setDriveMappingFrom(std::string_view letterAndFolder);

// Opens a regular file for reading without ever blocking on the open: a FIFO
// or device that took the place of a resolved name is refused. Null on
// failure.
std::FILE* openRegularFile(const std::string& path);
