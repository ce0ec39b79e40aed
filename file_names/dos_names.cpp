/*
 * Reads one path part the way DOS does and builds the 8.3 aliases of a folder's long names.
 * dosTrimPart cleans a part before it is matched, and dosIsShortName decides which names need no
 * alias. dosAliases sorts the names and gives each long name its six-letter prefix and a number
 * counted per prefix. splitExtension and aliasLetters are shared by the check and the alias
 * builder.
 */
#include "file_names/dos_names.h"

#include <algorithm>
#include <cctype>
#include <map>

namespace {

constexpr std::size_t SHORT_BASE_CHARS = 8;
constexpr std::size_t SHORT_EXTENSION_CHARS = 3;
// The alias keeps six letters of the name while its number has one digit.
constexpr std::size_t ALIAS_PREFIX_CHARS = 6;

// Control characters and the listed punctuation, space included, are not allowed, so any name with
// a space is never short.
bool forbiddenInShortName(char c) {
    return static_cast<unsigned char>(c) < 0x20 ||
           std::string_view("\"*+,/:;<=>?[\\]| ").find(c) != std::string_view::npos;
}

// Upper case, spaces and dots dropped, characters DOS forbids made '_'.
std::string aliasLetters(std::string_view text) {
    std::string letters;
    for (char c : text) {
        if (c == ' ' || c == '.')
            continue;
        letters += forbiddenInShortName(c)
                       ? '_'
                       : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return letters;
}

// Name and extension split at the last dot; a leading dot starts no
// extension.
std::pair<std::string_view, std::string_view> splitExtension(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    // A dot at index 0, as in ".profile", starts no extension, so the whole name is the base.
    if (dot == std::string_view::npos || dot == 0)
        return {name, {}};
    return {name.substr(0, dot), name.substr(dot + 1)};
}

} // namespace

std::string dosTrimPart(std::string_view part) {
    if (part == "." || part == "..")
        return std::string(part);
    // "X.WAV. " becomes "X.WAV"; "." and ".." were returned above so they keep their dots.
    while (!part.empty() && (part.back() == '.' || part.back() == ' '))
        part.remove_suffix(1);
    auto [base, extension] = splitExtension(part);
    // A name field of nothing but spaces is no padding: it stays.
    const std::size_t lastLetter = base.find_last_not_of(' ');
    // "TONE    .WAV" gives base "TONE    ", lastLetter 3, base "TONE", so the result is
    // "TONE.WAV".
    if (!extension.empty() && lastLetter != std::string_view::npos)
        base = base.substr(0, lastLetter + 1);
    if (extension.empty())
        return std::string(base);
    return std::string(base) + "." + std::string(extension);
}

bool dosIsShortName(std::string_view name) {
    if (name.empty() || name.front() == '.' || std::count(name.begin(), name.end(), '.') > 1 ||
        std::any_of(name.begin(), name.end(), forbiddenInShortName))
        return false;
    const auto [base, extension] = splitExtension(name);
    // "A." splits to base "A" with no extension but still fails on its trailing dot; "ABCDEFGHI"
    // fails at 9 letters.
    return !base.empty() && base.size() <= SHORT_BASE_CHARS &&
           extension.size() <= SHORT_EXTENSION_CHARS && name.back() != '.';
}

std::vector<std::pair<std::string, std::string>> dosAliases(std::vector<std::string> names) {
    // Sorting makes the numbering independent of the order the caller listed the names.
    std::sort(names.begin(), names.end());
    std::vector<std::pair<std::string, std::string>> aliases;
    std::map<std::string, int> countByPrefix;
    for (const std::string& name : names) {
        if (name == "." || name == ".." || dosIsShortName(name))
            continue;
        const auto [base, extension] = splitExtension(name);
        const std::string prefix = aliasLetters(base).substr(0, ALIAS_PREFIX_CHARS);
        // A base of only spaces and dots gives no letters, so that name gets no alias.
        if (prefix.empty())
            continue;
        const std::string number = std::to_string(++countByPrefix[prefix]);
        // Digits take room from the prefix: "LONGFILENAME" gets "LONGFI~1", but its tenth namesake
        // keeps 5 letters, "LONGF~10".
        const std::size_t room =
            number.size() < SHORT_BASE_CHARS - 1 ? SHORT_BASE_CHARS - 1 - number.size() : 0;
        const std::size_t kept = std::min(prefix.size(), room);
        std::string alias = prefix.substr(0, kept) + "~" + number;
        // The extension goes through the same letter rules, cut to three: "page.html" ends in
        // ".HTM".
        const std::string shortExtension = aliasLetters(extension).substr(0, SHORT_EXTENSION_CHARS);
        if (!shortExtension.empty())
            alias += "." + shortExtension;
        aliases.emplace_back(name, std::move(alias));
    }
    return aliases;
}
