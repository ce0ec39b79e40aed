// How DOS reads one part of a path: the padding it drops and the 8.3 aliases
// that DOS emulators show for long names.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The part as DOS takes it: trailing dots and spaces dropped, and the spaces
// that pad the name field of an 8.3 name before its dot ("TONE    .WAV").
std::string dosTrimPart(std::string_view part);

// Whether the name is already a valid 8.3 name, one that DOS shows as it is
// (in upper case) and that has no alias.
bool dosIsShortName(std::string_view name);

// The aliases of one folder's long names, as DOS emulators make them: the
// first six letters of the name without spaces and dots, "~" and a number
// counted among the folder's names with the same six letters in sorted
// order, then the first three letters of the extension; past ~9 the prefix
// gives up a letter to the number. Pairs of entry name and alias in upper
// case; names that are valid 8.3 names have none.
std::vector<std::pair<std::string, std::string>> dosAliases(std::vector<std::string> names);
