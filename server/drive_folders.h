// The folders a user maps the client's drives to, looked at once at start: a
// mapping to a folder that is not there resolves none of the client's names,
// and the client cannot say so.
#pragma once

#include <string>
#include <vector>

// One line on standard error for each drive of --drive (given as "C=DIR",
// relative to where the server was started) whose folder is not a folder.
// Call before the server enters the directory it serves.
void reportMissingOptionDrives(const std::vector<std::string>& mappings);

// The same for each SOUNDSERVER_DRIVE_<letter> that no --drive overrides;
// their folders are relative to the served directory, so call after
// entering it.
void reportMissingVariableDrives(const std::vector<std::string>& mappings);
