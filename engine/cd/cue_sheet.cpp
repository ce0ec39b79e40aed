/*
 * Turns a CUE sheet's text into a CueSheet of files and tracks, or into an error naming the first
 * bad line. parseCueSheet drops a UTF-8 byte-order mark or converts UTF-16 text to UTF-8. It then
 * splits the text into lines and hands each one to Parser::line, which picks a handler by the
 * line's keyword. Parser keeps one piece of state across lines: trackHasStart is false from a
 * TRACK line until that track's INDEX 01. A FILE line in that window moves the open track to the
 * new file. The first failing line stops the parse, and a sheet whose last track has no INDEX 01,
 * or that has no tracks at all, is rejected.
 */
#include "engine/cd/cue_sheet.h"

#include <array>
#include <cctype>
#include <charconv>
#include <cstdint>

namespace engine {

namespace {

// The highest number trackLine accepts; numbers must also rise from track to track.
constexpr int MAX_TRACK_NUMBER = 99;
constexpr int SECONDS_PER_MINUTE = 60;

// One track mode as a sheet spells it: whether its sectors hold sound, and how many bytes each
// sector takes in the file.
struct TrackMode {
    std::string_view name;
    bool audio;
    int sectorBytes;
};

// trackLine compares words[2] against these names without regard to letter case; a mode not listed
// fails the line.
constexpr std::array<TrackMode, 8> trackModes{{
    {"AUDIO", true, 2352},
    {"CDG", false, 2448},
    {"MODE1/2048", false, 2048},
    {"MODE1/2352", false, 2352},
    {"MODE2/2336", false, 2336},
    {"MODE2/2352", false, 2352},
    {"CDI/2336", false, 2336},
    {"CDI/2352", false, 2352},
}};

struct FileType {
    std::string_view name;
    CueFileType type;
};

// Every listed type except BINARY and MOTOROLA maps to Wave, so only those two keep a raw type of
// their own.
constexpr std::array<FileType, 7> fileTypes{{
    {"BINARY", CueFileType::Binary},
    {"MOTOROLA", CueFileType::Motorola},
    {"WAVE", CueFileType::Wave},
    {"MP3", CueFileType::Wave},
    {"AIFF", CueFileType::Wave},
    {"OGG", CueFileType::Wave},
    {"FLAC", CueFileType::Wave},
}};

// Compares ASCII letters without regard to case, so "audio" matches "AUDIO"; words of different
// lengths never match.
bool sameWord(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) !=
            std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Only spaces and tabs count as blanks, because parseCueSheet has already cut the text at CR and
// LF.
bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Picks the UTF-8 length from the code point's range; for example, U+00E9 becomes 0xC3 0xA9.
void appendUtf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | code >> 6);
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | code >> 12);
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | code >> 18);
        out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Some rippers save the sheet as UTF-16 with a byte-order mark; the parser
// reads UTF-8. A lone surrogate becomes U+FFFD, an odd last byte is dropped.
std::string utf16ToUtf8(std::string_view bytes, bool bigEndian) {
    constexpr std::uint32_t replacement = 0xFFFD;
    // The caller keeps i + 1 inside the bytes, so both reads stay in range.
    auto unitAt = [&](std::size_t i) {
        const auto a = static_cast<unsigned char>(bytes[i]);
        const auto b = static_cast<unsigned char>(bytes[i + 1]);
        return static_cast<std::uint32_t>(bigEndian ? a << 8 | b : b << 8 | a);
    };
    std::string out;
    out.reserve(bytes.size());
    // The i + 1 bound stops the loop before an odd last byte, which is how that byte is dropped.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const std::uint32_t unit = unitAt(i);
        // A high surrogate followed by a low one joins into one code point; for example, D83D DE00
        // gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < bytes.size()) {
            const std::uint32_t low = unitAt(i + 2);
            if (low >= 0xDC00 && low < 0xE000) {
                appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
        }
        // Any surrogate left here has no partner, whether high or low, so it becomes the
        // replacement character.
        appendUtf8(out, unit >= 0xD800 && unit < 0xE000 ? replacement : unit);
    }
    return out;
}

// Splits a line into words; a word in double quotes keeps its spaces. False
// when a quote is not closed.
bool splitWords(std::string_view line, std::vector<std::string>& words) {
    words.clear();
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && isBlank(line[i]))
            ++i;
        if (i == line.size())
            break;
        // A quote opens a word only at the word's start; a quote inside an unquoted word stays
        // part of that word. An empty pair of quotes yields an empty word.
        if (line[i] == '"') {
            const std::size_t close = line.find('"', i + 1);
            if (close == std::string_view::npos)
                return false;
            words.emplace_back(line.substr(i + 1, close - i - 1));
            i = close + 1;
        } else {
            const std::size_t begin = i;
            while (i < line.size() && !isBlank(line[i]))
                ++i;
            words.emplace_back(line.substr(begin, i - begin));
        }
    }
    return true;
}

bool parseNumber(std::string_view text, int& value) {
    if (text.empty())
        return false;
    // from_chars takes no leading plus or blank, and it reports overflow as an error. The end
    // check rejects trailing text, and the value >= 0 check rejects a minus sign.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc{} && end == text.data() + text.size() && value >= 0;
}

// mm:ss:ff, minutes unbounded, seconds below 60, frames below 75.
bool parseTime(std::string_view text, std::int64_t& sectors) {
    const std::size_t first = text.find(':');
    // When the first colon is missing, second is npos too, so one test rejects a time with fewer
    // than two colons. A third colon is left inside the frames text, where parseNumber rejects it.
    const std::size_t second = first == std::string_view::npos ? first : text.find(':', first + 1);
    if (second == std::string_view::npos)
        return false;
    int minutes = 0;
    int seconds = 0;
    int frames = 0;
    if (!parseNumber(text.substr(0, first), minutes) ||
        !parseNumber(text.substr(first + 1, second - first - 1), seconds) ||
        !parseNumber(text.substr(second + 1), frames) || seconds >= SECONDS_PER_MINUTE ||
        frames >= CD_SECTORS_PER_SECOND)
        return false;
    // For example, "02:30:15" gives (2 × 60 + 30) × 75 + 15 = 11265 sectors.
    sectors =
        (std::int64_t{minutes} * SECONDS_PER_MINUTE + seconds) * CD_SECTORS_PER_SECOND + frames;
    return true;
}

struct Parser {
    CueSheet sheet;
    // Starts true so that the first TRACK line is accepted; it is false only between a TRACK line
    // and that track's INDEX 01.
    bool trackHasStart = true;
    std::string error;

    // Records the message and returns false, so a handler can end with return fail(...).
    bool fail(int lineNumber, std::string_view why) {
        error = "line " + std::to_string(lineNumber) + ": " + std::string(why);
        return false;
    }

    // FILE name type: the name is everything between the keyword and the last
    // word, so that an unquoted name may hold spaces; quotes around it are
    // taken off.
    bool fileLine(int lineNumber, std::string_view rest) {
        rest = trimmed(rest);
        // Walks back over the last blank-free run, which becomes the type; everything before it is
        // the name.
        std::size_t typeAt = rest.size();
        while (typeAt > 0 && !isBlank(rest[typeAt - 1]))
            --typeAt;
        const std::string_view typeName = rest.substr(typeAt);
        std::string_view name = trimmed(rest.substr(0, typeAt));
        if (name.empty() || typeName.empty())
            return fail(lineNumber, "FILE needs a name and a type");
        // A name that starts with a quote must also end with one and hold something between them.
        if (name.front() == '"') {
            if (name.size() < 2 || name.back() != '"')
                return fail(lineNumber, "a quote is not closed");
            name = name.substr(1, name.size() - 2);
            if (name.empty())
                return fail(lineNumber, "FILE needs a name and a type");
        }
        for (const FileType& type : fileTypes)
            if (sameWord(typeName, type.name)) {
                sheet.files.push_back({std::string(name), type.type});
                // A track whose pregap ends one file starts in the next.
                if (!trackHasStart)
                    sheet.tracks.back().file = sheet.files.size() - 1;
                return true;
            }
        return fail(lineNumber, "unknown file type " + std::string(typeName));
    }

    bool trackLine(int lineNumber, const std::vector<std::string>& words) {
        int number = 0;
        if (words.size() != 3 || !parseNumber(words[1], number))
            return fail(lineNumber, "TRACK needs a number and a mode");
        if (sheet.files.empty())
            return fail(lineNumber, "TRACK before any FILE");
        // A new TRACK may not begin while the previous one still lacks its INDEX 01.
        if (!trackHasStart)
            return fail(lineNumber, "a track has no INDEX 01");
        const int previous = sheet.tracks.empty() ? 0 : sheet.tracks.back().number;
        // For example, after track 3, TRACK 03 and TRACK 02 both fail; skipped numbers such as 3
        // then 5 are allowed.
        if (number <= previous || number > MAX_TRACK_NUMBER)
            return fail(lineNumber, "track numbers must rise from 1 to at most 99");
        for (const TrackMode& mode : trackModes)
            if (sameWord(words[2], mode.name)) {
                // The track belongs to the latest FILE until fileLine moves it before its INDEX
                // 01.
                sheet.tracks.push_back({.number = number,
                                        .audio = mode.audio,
                                        .sectorBytes = mode.sectorBytes,
                                        .file = sheet.files.size() - 1});
                trackHasStart = false;
                return true;
            }
        return fail(lineNumber, "unknown track mode " + words[2]);
    }

    bool indexLine(int lineNumber, const std::vector<std::string>& words) {
        int index = 0;
        std::int64_t sectors = 0;
        if (words.size() != 3 || !parseNumber(words[1], index) || !parseTime(words[2], sectors))
            return fail(lineNumber, "INDEX needs a number and a time mm:ss:ff");
        if (sheet.tracks.empty())
            return fail(lineNumber, "INDEX before any TRACK");
        // Any index other than 01 must still be well formed but is otherwise ignored.
        if (index != 1)
            return true;
        if (trackHasStart)
            return fail(lineNumber, "a second INDEX 01");
        CueTrack& track = sheet.tracks.back();
        // Tracks sharing a file follow each other in it.
        if (sheet.tracks.size() > 1) {
            const CueTrack& before = sheet.tracks[sheet.tracks.size() - 2];
            // Start times are compared only within one file, because times begin again at each
            // FILE.
            if (before.file == track.file && sectors <= before.start)
                return fail(lineNumber, "INDEX 01 does not lie after the previous track's");
        }
        track.start = sectors;
        trackHasStart = true;
        return true;
    }

    // PREGAP and POSTGAP: silence that is not in the files, before the
    // track's INDEX 01 or after its sound.
    bool gapLine(int lineNumber, const std::vector<std::string>& words) {
        std::int64_t sectors = 0;
        if (words.size() != 2 || !parseTime(words[1], sectors))
            return fail(lineNumber, words[0] + " needs a time mm:ss:ff");
        if (sheet.tracks.empty())
            return fail(lineNumber, words[0] + " before any TRACK");
        CueTrack& track = sheet.tracks.back();
        (sameWord(words[0], "PREGAP") ? track.pregap : track.postgap) = sectors;
        return true;
    }

    // The keyword decides first: lines that say nothing about where the
    // sound lies (REM, TITLE, PERFORMER, FLAGS and the rest) are read over
    // whole, whatever quotes they hold.
    bool line(int lineNumber, std::string_view text) {
        // An empty or blank line has an empty keyword that matches nothing, so it is accepted.
        text = trimmed(text);
        std::size_t keywordEnd = 0;
        while (keywordEnd < text.size() && !isBlank(text[keywordEnd]))
            ++keywordEnd;
        const std::string_view keyword = text.substr(0, keywordEnd);
        // FILE gets the raw rest of the line rather than split words, so an unquoted name keeps
        // its spaces.
        if (sameWord(keyword, "FILE"))
            return fileLine(lineNumber, text.substr(keywordEnd));
        const bool isTrack = sameWord(keyword, "TRACK");
        const bool isGap = sameWord(keyword, "PREGAP") || sameWord(keyword, "POSTGAP");
        if (!isTrack && !isGap && !sameWord(keyword, "INDEX"))
            return true;
        std::vector<std::string> words;
        // Only TRACK, INDEX, PREGAP and POSTGAP lines are split, so an unclosed quote in a skipped
        // line does no harm.
        if (!splitWords(text, words))
            return fail(lineNumber, "a quote is not closed");
        if (isGap)
            return gapLine(lineNumber, words);
        return isTrack ? trackLine(lineNumber, words) : indexLine(lineNumber, words);
    }
};

} // namespace

CueParseResult parseCueSheet(std::string_view text) {
    constexpr std::string_view utf8Mark = "\xEF\xBB\xBF";
    constexpr std::string_view utf16LittleMark = "\xFF\xFE";
    constexpr std::string_view utf16BigMark = "\xFE\xFF";
    // converted owns the UTF-16 conversion, and text views it afterwards, so converted has to live
    // as long as the loop below.
    std::string converted;
    if (text.substr(0, utf8Mark.size()) == utf8Mark) {
        text.remove_prefix(utf8Mark.size());
    } else if (text.substr(0, 2) == utf16LittleMark || text.substr(0, 2) == utf16BigMark) {
        converted = utf16ToUtf8(text.substr(2), text.substr(0, 2) == utf16BigMark);
        text = converted;
    }
    Parser parser;
    int lineNumber = 0;
    while (!text.empty()) {
        ++lineNumber;
        const std::size_t end = text.find_first_of("\r\n");
        const std::string_view lineText = text.substr(0, end);
        if (!parser.line(lineNumber, lineText))
            return {std::nullopt, parser.error};
        // The last line may have no line ending; once it is parsed, the loop ends.
        if (end == std::string_view::npos)
            break;
        const bool crlf = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n';
        text.remove_prefix(end + (crlf ? 2 : 1));
    }
    // A sheet that ends between a TRACK and its INDEX 01 is rejected here, since no later TRACK
    // line is left to catch it.
    if (!parser.trackHasStart)
        return {std::nullopt, "the last track has no INDEX 01"};
    if (parser.sheet.tracks.empty())
        return {std::nullopt, "no TRACK"};
    return {std::move(parser.sheet), {}};
}

} // namespace engine
