/*
 * Feeds cue-sheet text to parseCueSheet and checks either the parsed sheet or the error it gives.
 * Sheets that parse are compared file name by file name and track by track. Each track is
 * flattened into TrackSeen, so a case can be written as a brace list and compared with ==. Times
 * are written mm:ss:ff and become frame counts at 75 frames per second. Refused sheets are checked
 * only on the start of their error, which begins with "line N:" when a particular line is at
 * fault.
 */
#include "engine/cd/cue_sheet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using engine::CueFileType;
using engine::parseCueSheet;

// One parsed track, reduced to the fields the cases compare. `start`, `pregap` and `postgap` are
// in frames, and `file` is an index into the sheet's files. The gaps default to 0, so most cases
// list only five values.
struct TrackSeen {
    int number;
    bool audio;
    int sectorBytes;
    std::size_t file;
    std::int64_t start;
    std::int64_t pregap = 0;
    std::int64_t postgap = 0;

    bool operator==(const TrackSeen&) const = default;
};

std::vector<TrackSeen> tracksOf(const engine::CueSheet& sheet) {
    std::vector<TrackSeen> seen;
    for (const auto& t : sheet.tracks)
        seen.push_back({t.number, t.audio, t.sectorBytes, t.file, t.start, t.pregap, t.postgap});
    return seen;
}

// A literal's bytes, NULs included.
template <std::size_t N> std::string bytesOf(const char (&text)[N]) {
    // N - 1 drops the literal's closing NUL but keeps embedded ones, which building the string
    // from a plain const char* would stop at. The UTF-16 cases depend on this.
    return std::string(text, N - 1);
}

// googletest finds this function by argument-dependent lookup, so failed comparisons print tracks
// readably instead of as raw bytes.
void PrintTo(const TrackSeen& t, std::ostream* out) {
    *out << "{" << t.number << (t.audio ? " audio " : " data ") << t.sectorBytes << " file "
         << t.file << " at " << t.start << " gaps " << t.pregap << "/" << t.postgap << "}";
}

TEST(CueSheet, ReadsWhatPlayingNeeds) {
    struct Case {
        std::string name;
        std::string text;
        std::vector<std::string> files;
        std::vector<TrackSeen> tracks;
    };
    // In the first case, track 2's start is its INDEX 01 at 01:04:03, which is (64 * 75) + 3 =
    // 4803 frames; its INDEX 00 is ignored. Track 3's start of 60:59:74 is 3659 * 75 + 74 = 274499
    // frames, so minutes may exceed 59. A byte-order mark, REM, PERFORMER, TITLE and FLAGS lines
    // are read over. Starts count from the beginning of their own file: track 2 of the pregap case
    // starts at 0 in b.wav, the file its INDEX 01 lies in. In the gap case, 00:02:00 is 150
    // frames, 00:01:05 is 80, and 00:10:00 is 750, and a PREGAP line after INDEX 01 still belongs
    // to its track.
    const std::vector<Case> cases{
        {"one image, three tracks, comments and pregap",
         "\xEF\xBB\xBFREM DISCID 00000000\r\nPERFORMER \"Someone\"\r\nFILE \"Disc Image.bin\" "
         "BINARY\r\n  TRACK 01 MODE1/2352\r\n    INDEX 01 00:00:00\r\n  TRACK 02 AUDIO\r\n"
         "    TITLE \"Two\"\r\n    FLAGS DCP\r\n    INDEX 00 01:02:03\r\n    INDEX 01 01:04:03\r\n"
         "  TRACK 03 AUDIO\r\n    INDEX 01 60:59:74\r\n",
         {"Disc Image.bin"},
         {{1, false, 2352, 0, 0},
          {2, true, 2352, 0, (64 * 75) + 3},
          {3, true, 2352, 0, (60 * 60 + 59) * 75 + 74}}},
        {"keywords in any case, unquoted names",
         "file one.flac flac\ntrack 1 audio\nindex 1 00:00:00\nFile two.WAV Wave\nTrack 2 Audio\n"
         "Index 01 00:00:10\n",
         {"one.flac", "two.WAV"},
         {{1, true, 2352, 0, 0}, {2, true, 2352, 1, 10}}},
        {"a pregap that ends one file puts its track in the next",
         "FILE \"a.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\n"
         "INDEX 00 03:00:00\nFILE \"b.wav\" WAVE\nINDEX 01 00:00:00\n",
         {"a.wav", "b.wav"},
         {{1, true, 2352, 0, 0}, {2, true, 2352, 1, 0}}},
        {"an unquoted name with spaces is all between FILE and the last word",
         "FILE  My Disc (Remaster).bin \tBINARY \nTRACK 01 AUDIO\nINDEX 01 00:00:00\n",
         {"My Disc (Remaster).bin"},
         {{1, true, 2352, 0, 0}}},
        {"a path of the ripping machine is kept as written",
         "FILE \"D:\\RIP\\IMG.BIN\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n",
         {"D:\\RIP\\IMG.BIN"},
         {{1, true, 2352, 0, 0}}},
        {"comment lines are read over whatever quotes they hold",
         "REM COMMENT \"odd\nTITLE \"A \"B\" C\nPERFORMER \"X\nFILE a.wav WAVE\nTRACK 01 AUDIO\n"
         "  TITLE \"unclosed\n  INDEX 01 00:00:00\n  REM \"\n",
         {"a.wav"},
         {{1, true, 2352, 0, 0}}},
        {"UTF-16 little-endian with its mark",
         bytesOf("\xFF\xFE"
                 "F\0I\0L\0E\0 \0\xE9\0.\0w\0a\0v\0 \0W\0A\0V\0E\0\r\0\n\0"
                 "T\0R\0A\0C\0K\0 \0\x31\0 \0A\0U\0D\0I\0O\0\n\0"
                 "I\0N\0D\0E\0X\0 \0\x31\0 \0\x30\0:\0\x30\0:\0\x30\0\n\0"),
         {"\xC3\xA9.wav"},
         {{1, true, 2352, 0, 0}}},
        {"UTF-16 big-endian with its mark, a name beyond the first plane",
         bytesOf("\xFE\xFF"
                 "\0F\0I\0L\0E\0 \xD8\x3D\xDE\x00\0.\0w\0 \0W\0A\0V\0E\0\n"
                 "\0T\0R\0A\0C\0K\0 \0\x31\0 \0A\0U\0D\0I\0O\0\n"
                 "\0I\0N\0D\0E\0X\0 \0\x31\0 \0\x30\0:\0\x30\0:\0\x30\0\n"),
         {"\xF0\x9F\x98\x80.w"},
         {{1, true, 2352, 0, 0}}},
        {"PREGAP and POSTGAP lines, in any case, belong to their track",
         "FILE \"x.bin\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\nPOSTGAP 00:00:30\n"
         "TRACK 02 AUDIO\n  pregap 00:02:00\n  INDEX 01 00:10:00\nTRACK 03 AUDIO\n"
         "INDEX 01 00:20:00\n  PreGap 00:01:05\n",
         {"x.bin"},
         {{1, false, 2352, 0, 0, 0, 30},
          {2, true, 2352, 0, 750, 150, 0},
          {3, true, 2352, 0, 1500, 80, 0}}},
        {"data modes keep their sector sizes",
         "FILE \"x.bin\" MOTOROLA\nTRACK 01 MODE1/2048\nINDEX 01 00:00:00\nTRACK 02 MODE2/2336\n"
         "INDEX 01 00:01:00\nTRACK 03 AUDIO\nINDEX 01 00:02:00\n",
         {"x.bin"},
         {{1, false, 2048, 0, 0}, {2, false, 2336, 0, 75}, {3, true, 2352, 0, 150}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = parseCueSheet(c.text);
        // When parsing fails, the failure message shows the parser's error.
        ASSERT_TRUE(result.sheet.has_value()) << result.error;
        std::vector<std::string> names;
        for (const auto& f : result.sheet->files)
            names.push_back(f.name);
        EXPECT_EQ(names, c.files);
        EXPECT_EQ(tracksOf(*result.sheet), c.tracks);
    }
}

TEST(CueSheet, FileTypes) {
    // Every type besides BINARY and MOTOROLA, MP3, AIFF, OGG and FLAC included, is expected to
    // come back as CueFileType::Wave.
    const auto result = parseCueSheet("FILE a BINARY\nFILE b MOTOROLA\nFILE c WAVE\nFILE d MP3\n"
                                      "FILE e AIFF\nFILE f OGG\nFILE g FLAC\nTRACK 01 AUDIO\n"
                                      "INDEX 01 00:00:00\n");
    ASSERT_TRUE(result.sheet.has_value()) << result.error;
    const std::vector<CueFileType> expected{
        CueFileType::Binary, CueFileType::Motorola, CueFileType::Wave, CueFileType::Wave,
        CueFileType::Wave,   CueFileType::Wave,     CueFileType::Wave};
    ASSERT_EQ(result.sheet->files.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(result.sheet->files[i].type, expected[i]) << "file " << i;
}

TEST(CueSheet, RefusesWhatItCannotPlaceWithTheLine) {
    struct Case {
        std::string name;
        std::string text;
        std::string error;
    };
    const std::string head = "FILE \"x.bin\" BINARY\n";
    const std::vector<Case> cases{
        {"empty", "", "no TRACK"},
        {"only comments", "REM nothing\n", "no TRACK"},
        {"track before file", "TRACK 01 AUDIO\n", "line 1: TRACK before any FILE"},
        {"index before track", head + "INDEX 01 00:00:00\n", "line 2: INDEX before any TRACK"},
        {"unknown file type", "FILE x.bin ZIP\n", "line 1: unknown file type ZIP"},
        {"unknown mode", head + "TRACK 01 VIDEO\n", "line 2: unknown track mode VIDEO"},
        {"track 0", head + "TRACK 00 AUDIO\n", "line 2: track numbers must rise"},
        {"track 100", head + "TRACK 100 AUDIO\n", "line 2: track numbers must rise"},
        {"falling numbers", head + "TRACK 02 AUDIO\nINDEX 01 00:00:00\nTRACK 01 AUDIO\n",
         "line 4: track numbers must rise"},
        {"seconds 60", head + "TRACK 01 AUDIO\nINDEX 01 00:60:00\n", "line 3: INDEX needs"},
        {"frames 75", head + "TRACK 01 AUDIO\nINDEX 01 00:00:75\n", "line 3: INDEX needs"},
        {"negative time", head + "TRACK 01 AUDIO\nINDEX 01 -1:00:00\n", "line 3: INDEX needs"},
        {"two fields", head + "TRACK 01 AUDIO\nINDEX 01 00:00\n", "line 3: INDEX needs"},
        {"trailing junk", head + "TRACK 01 AUDIO\nINDEX 01 00:00:00x\n", "line 3: INDEX needs"},
        {"missing index 01 before next track",
         head + "TRACK 01 AUDIO\nINDEX 00 00:00:00\nTRACK 02 AUDIO\n",
         "line 4: a track has no INDEX 01"},
        {"last track without index 01", head + "TRACK 01 AUDIO\n",
         "the last track has no INDEX 01"},
        {"second index 01", head + "TRACK 01 AUDIO\nINDEX 01 00:00:00\nINDEX 01 00:00:01\n",
         "line 4: a second INDEX 01"},
        {"start not after the previous in one file",
         head + "TRACK 01 AUDIO\nINDEX 01 00:02:00\nTRACK 02 AUDIO\nINDEX 01 00:01:00\n",
         "line 5: INDEX 01 does not lie after"},
        {"quote not closed", "FILE \"x.bin BINARY\n", "line 1: a quote is not closed"},
        {"name without type", "FILE \"x.bin\"\n", "line 1: FILE needs a name and a type"},
        {"empty quoted name", "FILE \"\" BINARY\n", "line 1: FILE needs a name and a type"},
        {"quote not closed in a track line", head + "TRACK \"01 AUDIO\n",
         "line 2: a quote is not closed"},
        {"pregap before any track", head + "PREGAP 00:02:00\n", "line 2: PREGAP before any TRACK"},
        {"pregap without a time", head + "TRACK 01 AUDIO\nPREGAP\n",
         "line 3: PREGAP needs a time mm:ss:ff"},
        {"postgap with a bad time", head + "TRACK 01 AUDIO\nINDEX 01 00:00:00\nPOSTGAP 00:02\n",
         "line 4: POSTGAP needs a time mm:ss:ff"},
    };
    for (const Case& c : cases) {
        const auto result = parseCueSheet(c.text);
        EXPECT_FALSE(result.sheet.has_value()) << c.name;
        // rfind with position 0 tests only for a prefix, so the expected text may stop before the
        // rest of the message, such as the format INDEX needs.
        EXPECT_EQ(result.error.rfind(c.error, 0), 0u) << c.name << ": " << result.error;
    }
}

} // namespace
