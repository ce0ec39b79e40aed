/*
 * Finds where an MP3's audio frames end by peeling tags off the end of the file one at a time,
 * through a read callback the caller supplies. Each pass tries the five tag readers at the current
 * end. The first reader that recognises a tag returns its size, and the end moves back by that
 * amount. The next pass then looks for a tag ending at the new end. Every reader gives 0 when its
 * signature, version or size does not check out, and that ends the peeling.
 */
#include "engine/voice/mp3_trailing_tags.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

namespace engine {

namespace {

constexpr std::int64_t ID3V1_BYTES = 128;
constexpr std::int64_t ID3V1_EXTENDED_BYTES = 227; // "TAG+", just before an ID3v1
constexpr std::int64_t APE_FOOTER_BYTES = 32;
constexpr std::uint32_t APE_HAS_HEADER = 0x80000000u;
constexpr std::int64_t LYRICS2_TRAILER_BYTES = 15; // six digits, then "LYRICS200"
// The 5100 bytes of lyrics plus the 11 of LYRICSBEGIN and the 9 of LYRICSEND: the widest a v1
// block can be, and so the window that is searched.
constexpr std::int64_t LYRICS1_MAX_BYTES = 5100 + 11 + 9;
constexpr std::int64_t ID3V2_FRAME_BYTES = 10; // its header, and its footer
// No file carries more tags than this; a loop past it reads a damaged file.
constexpr int MAX_TAGS = 16;

struct Tail {
    Mp3TailRead read;
    void* context;

    // False for a negative offset or for text longer than the 16-byte buffer; the longest text
    // checked here, LYRICSBEGIN, is 11 bytes.
    bool bytesAre(std::int64_t offset, std::string_view text) const {
        std::uint8_t got[16];
        if (offset < 0 || text.size() > sizeof got || !read(context, offset, got, text.size()))
            return false;
        return std::memcmp(got, text.data(), text.size()) == 0;
    }
};

// Byte 0 is the least significant, the order in which the APE footer stores its fields.
std::uint32_t littleEndian32(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// Each returns the tag's size in bytes when one ends at `end`, else 0.

std::int64_t id3v1Ending(const Tail& tail, std::int64_t end) {
    if (end < ID3V1_BYTES || !tail.bytesAre(end - ID3V1_BYTES, "TAG"))
        return 0;
    const std::int64_t extended = ID3V1_BYTES + ID3V1_EXTENDED_BYTES;
    // An ID3v1 of 128 bytes with TAG+ 227 bytes before it makes one tag of 355 bytes; without TAG+
    // it is 128.
    return end >= extended && tail.bytesAre(end - extended, "TAG+") ? extended : ID3V1_BYTES;
}

std::int64_t apeEnding(const Tail& tail, std::int64_t end) {
    std::uint8_t footer[APE_FOOTER_BYTES];
    if (end < APE_FOOTER_BYTES ||
        !tail.read(tail.context, end - APE_FOOTER_BYTES, footer, sizeof footer) ||
        std::memcmp(footer, "APETAGEX", 8) != 0)
        return 0;
    const std::uint32_t version = littleEndian32(footer + 8);
    const std::int64_t items = littleEndian32(footer + 12); // the items and the footer
    const std::uint32_t flags = littleEndian32(footer + 20);
    // Only versions 1000 and 2000 are taken, and a size below the footer's own 32 bytes cannot be
    // genuine.
    if ((version != 1000 && version != 2000) || items < APE_FOOTER_BYTES)
        return 0;
    // The size counts items and footer but not a header, so a set top flag bit adds 32: a size of
    // 500 with the header flag gives 532.
    const std::int64_t whole = items + ((flags & APE_HAS_HEADER) != 0 ? APE_FOOTER_BYTES : 0);
    return whole <= end ? whole : 0;
}

std::int64_t lyrics2Ending(const Tail& tail, std::int64_t end) {
    std::uint8_t trailer[LYRICS2_TRAILER_BYTES];
    if (end < LYRICS2_TRAILER_BYTES ||
        !tail.read(tail.context, end - LYRICS2_TRAILER_BYTES, trailer, sizeof trailer) ||
        std::memcmp(trailer + 6, "LYRICS200", 9) != 0)
        return 0;
    std::int64_t content = 0;
    for (int k = 0; k < 6; ++k) {
        if (trailer[k] < '0' || trailer[k] > '9')
            return 0;
        // Six ASCII digits, most significant first: "000100" gives 100.
        content = content * 10 + (trailer[k] - '0');
    }
    const std::int64_t whole = content + LYRICS2_TRAILER_BYTES;
    const std::int64_t begin = end - whole;
    // The digits count from LYRICSBEGIN up to the trailer, so 100 makes a tag of 115 bytes, and
    // LYRICSBEGIN must begin 115 bytes before the end.
    return tail.bytesAre(begin, "LYRICSBEGIN") ? whole : 0;
}

// Lyrics3 v1 gives no size: its start is the last LYRICSBEGIN within the
// 5100 bytes of lyrics it may hold.
std::int64_t lyrics1Ending(const Tail& tail, std::int64_t end) {
    // In a file under 9 bytes the offset is negative and bytesAre fails, so no separate size check
    // is needed.
    if (!tail.bytesAre(end - 9, "LYRICSEND"))
        return 0;
    const std::int64_t span = std::min(end, LYRICS1_MAX_BYTES);
    std::vector<std::uint8_t> window(static_cast<std::size_t>(span));
    if (!tail.read(tail.context, end - span, window.data(), window.size()))
        return 0;
    const std::string_view text(reinterpret_cast<const char*>(window.data()), window.size());
    const std::size_t begin = text.rfind("LYRICSBEGIN");
    // The index counts from the window's start, so span less it is the tag's length: LYRICSBEGIN
    // at index 20 of a 5120-byte window gives 5100.
    return begin == std::string_view::npos ? 0 : span - static_cast<std::int64_t>(begin);
}

// ID3v2.4 lets a tag be appended with a footer ("3DI") that gives its size.
std::int64_t id3v2Ending(const Tail& tail, std::int64_t end) {
    std::uint8_t footer[ID3V2_FRAME_BYTES];
    // Header and footer alone take 20 bytes, so a shorter file cannot hold one.
    if (end < 2 * ID3V2_FRAME_BYTES ||
        !tail.read(tail.context, end - ID3V2_FRAME_BYTES, footer, sizeof footer) ||
        std::memcmp(footer, "3DI", 3) != 0)
        return 0;
    std::int64_t size = 0;
    for (int k = 6; k < 10; ++k) {
        // The size is synchsafe: four bytes of seven bits each, high byte first, and a set top bit
        // rejects the footer. Bytes 00 00 02 01 give 2*128+1 = 257.
        if (footer[k] >= 0x80)
            return 0;
        size = size << 7 | footer[k];
    }
    // The size leaves out header and footer, so 257 gives 277 bytes, and the header's "ID3" must
    // begin exactly there.
    const std::int64_t whole = size + 2 * ID3V2_FRAME_BYTES;
    return whole <= end && tail.bytesAre(end - whole, "ID3") ? whole : 0;
}

} // namespace

std::int64_t mp3AudioEnd(std::int64_t size, Mp3TailRead read, void* context) {
    const Tail tail{read, context};
    std::int64_t end = size;
    // MAX_TAGS bounds the passes, so a tail that keeps matching stops after 16 tags.
    for (int found = 0; found < MAX_TAGS; ++found) {
        std::int64_t tag = id3v1Ending(tail, end);
        if (tag == 0)
            tag = apeEnding(tail, end);
        if (tag == 0)
            tag = lyrics2Ending(tail, end);
        if (tag == 0)
            tag = lyrics1Ending(tail, end);
        if (tag == 0)
            tag = id3v2Ending(tail, end);
        if (tag == 0)
            break;
        end -= tag;
    }
    return end;
}

} // namespace engine
