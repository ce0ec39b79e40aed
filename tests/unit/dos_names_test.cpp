/*
 * Tests DOS-style name handling, each driven from a table of cases. It covers trimming one part of
 * a path the way DOS reads it, telling 8.3 short names from long ones, and giving each long name
 * in a folder listing a numbered ~N alias.
 */
#include "file_names/dos_names.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// The cases show the rules: trailing spaces and dots go, as do spaces before the extension dot.
// "." and ".." stay, "..." trims to empty, and a leading space is kept.
TEST(DosNames, TrimsAsDosReadsAPart) {
    const std::pair<const char*, const char*> cases[] = {
        {"TONE.WAV", "TONE.WAV"},
        {"TONE.WAV.", "TONE.WAV"},
        {"TONE.WAV  ", "TONE.WAV"},
        {"TONE.WAV . ", "TONE.WAV"},
        {"TONE    .WAV", "TONE.WAV"},
        {"TONE .WAV ", "TONE.WAV"},
        {"SOUNDS.", "SOUNDS"},
        {"A B.WAV", "A B.WAV"},
        {".", "."},
        {"..", ".."},
        {"...", ""},
        {" .WAV", " .WAV"},
    };
    for (const auto& [part, trimmed] : cases)
        EXPECT_EQ(dosTrimPart(part), trimmed) << "part \"" << part << "\"";
}

// A short name has at most eight characters before one dot and at most three after. Lowercase
// passes. A space, '+', a leading dot, a second dot, an empty name or a dot with nothing after it
// all make a name long.
TEST(DosNames, TellsShortNamesFromLongOnes) {
    const std::pair<const char*, bool> cases[] = {
        {"TONE.WAV", true},       {"tone.wav", true},    {"SOUNDS", true}, {"ABCDEFGH.ABC", true},
        {"ABCDEFGHI.WAV", false}, {"TONE.WAVE", false},  {"A.B.C", false}, {".hidden", false},
        {"A B.WAV", false},       {"TONE+1.WAV", false}, {"", false},      {"TONE.", false},
    };
    for (const auto& [name, isShort] : cases)
        EXPECT_EQ(dosIsShortName(name), isShort) << "name \"" << name << "\"";
}

// An alias uppercases the first six usable characters and turns characters such as '+' and ';'
// into '_'. It drops a leading dot and inner dots, and cuts the extension to three letters.
// "LongFileName.voc" takes ~1 because uppercase 'L' sorts before lowercase 'l'. "longfile two.wav"
// precedes "longfilename.wav" because a space sorts before 'n'.
TEST(DosNames, NumbersAliasesOverTheFolderInSortedOrder) {
    // Listed out of order: the numbers follow the sorted names, and count
    // only the names that share the six letters.
    std::vector<std::string> names = {"longfilename.wav", "TONE.WAV",         "longfile two.wav",
                                      "Sound Effects",    "my.long.name.ogg", "LongFileName.voc",
                                      "odd+name;x.wave",  ".config"};
    for (int i = 0; i < 10; ++i)
        names.push_back("samples collection " + std::to_string(i) + ".wav");
    const std::map<std::string, std::string> expected = {
        {"LongFileName.voc", "LONGFI~1.VOC"},
        {"longfile two.wav", "LONGFI~2.WAV"},
        {"longfilename.wav", "LONGFI~3.WAV"},
        {"Sound Effects", "SOUNDE~1"},
        {"my.long.name.ogg", "MYLONG~1.OGG"},
        {"odd+name;x.wave", "ODD_NA~1.WAV"},
        {".config", "CONFIG~1"},
        {"samples collection 0.wav", "SAMPLE~1.WAV"},
        {"samples collection 8.wav", "SAMPLE~9.WAV"},
        {"samples collection 9.wav", "SAMPL~10.WAV"},
    };
    std::map<std::string, std::string> aliases;
    for (const auto& [name, alias] : dosAliases(names))
        aliases[name] = alias;
    EXPECT_EQ(aliases.count("TONE.WAV"), 0u) << "a short name has no alias";
    // Every name except the one short name gets exactly one alias.
    EXPECT_EQ(aliases.size(), names.size() - 1);
    for (const auto& [name, alias] : expected)
        EXPECT_EQ(aliases[name], alias) << "name \"" << name << "\"";
}

} // namespace
