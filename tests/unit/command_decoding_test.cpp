// Blocks read back into soundctl's words, as the trace writes them: sentinel
// words, flag sets, signed and float fields, file names, batches, and the
// hex that rebuilds a block exactly.
#include "client/command_builder.h"
#include "protocol/command_decoding.h"
#include "tests/support/wire.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

namespace code = wire::code;

// Wraps the builder's fixed-size byte array in a view and returns the decoder's one-line text, so
// each check compares a whole decoded line as one string.
std::string decoded(const CommandBytes& block) {
    return decodeCommandFields(CommandBlockView(block.bytes));
}

// Each row builds one block from a code word and fields put at byte offsets, and expects the exact
// decoded line. An empty expected line (the block with code 6) means the decoder prints no fields
// for that code. In the 24-bit row, only 0x00AC44 is read, which gives 44100. In the flag rows,
// the two-bit choice at 0x30000 is named first, then bit 0x8 as "3d", and any bits left over are
// printed in hex.
TEST(CommandDecoding, FieldsAreNamedWithTheirSentinelsAndFlags) {
    struct Row {
        const char* what;
        CommandBytes block;
        std::string expected;
    } rows[] = {
        {"sentinels of a play",
         CommandBytes(code::PLAY_SAMPLE)
             .put16(2, 7)
             .put32(4, 0xFFFFFF)
             .put16(8, 0xFFFF)
             .put16(10, 100)
             .put16(12, 1),
         "slot=7 frequency=default volume=default pan=100 loop=loop"},
        {"the native frequency", CommandBytes(code::PLAY_SAMPLE).put16(2, 1).put32(4, 0xFFFFFE),
         "slot=1 frequency=native volume=0 pan=0 loop=once"},
        {"the fourth byte of a 24-bit field is not read",
         CommandBytes(code::PLAY_SAMPLE).put16(2, 1).put32(4, 0x7F00AC44),
         "slot=1 frequency=44100 volume=0 pan=0 loop=once"},
        {"a two-bit choice before its single bits, the rest in hex",
         CommandBytes(code::LOAD_SAMPLE)
             .put16(2, 1)
             .putText("a.wav")
             .put32(wire::LOAD_FLAGS, 0x30000 | 0x8 | 0x100),
         "slot=1 file=\"a.wav\" flags=over-dist+3d+0x100"},
        {"one choice bit alone",
         CommandBytes(code::LOAD_SAMPLE)
             .put16(2, 1)
             .putText("a.wav")
             .put32(wire::LOAD_FLAGS, 0x10000),
         "slot=1 file=\"a.wav\" flags=over-vol"},
        {"flags of 0xFFFF leave the defaults' flags",
         CommandBytes(code::SET_SAMPLE_DEFAULTS)
             .put16(2, 1)
             .put32(4, 0xFFFF)
             .put16(8, 0xFFFF)
             .put16(10, 0xFFFF)
             .put16(12, 0xFFFF)
             .put16(14, 0xFFFF),
         "slot=1 frequency=unchanged volume=unchanged pan=unchanged flag-reduction=keep "
         "flags=unchanged"},
        {"signed fields and their sentinel",
         CommandBytes(code::SET_FLAT_LISTENER).put16(2, 0xFFFF).put16(4, 0xFFFE).put16(6, 270),
         "x=unchanged y=-2 facing=270"},
        {"the CD slot", CommandBytes(code::GET_TRACK_POSITION).put16(2, 513), "slot=cd"},
        {"a preset",
         CommandBytes(code::SET_EAX_ENVIRONMENT)
             .put16(2, 37)
             .putFloat(4, -1.0f)
             .putFloat(8, 2.5f)
             .putFloat(12, 0.1f),
         "environment=hangar volume=-1 decay=2.5 damping=0.1"},
        {"names escaped",
         CommandBytes(code::LOAD_TRACK)
             .put16(2, 3)
             .putText("A \"B\"\\C\x01.WAV")
             .put16(wire::TRACK_KIND, 2),
         "slot=3 file=\"A \\\"B\\\"\\\\C\\x01.WAV\" flags=0 kind=music"},
        {"a kind that loads nothing",
         CommandBytes(code::LOAD_TRACK).put16(2, 3).putText("x").put16(wire::TRACK_KIND, 9),
         "slot=3 file=\"x\" flags=0 kind=9"},
        {"a gap", CommandBytes(6).put16(2, 5), ""},
    };
    // Streaming row.what names the failing row, since every row shares one assertion.
    for (const Row& row : rows)
        EXPECT_EQ(decoded(row.block), row.expected) << row.what;
}

// In the flat batch, the count sits at offset 2 and entry k starts at 4 + 14 (k - 1). So in entry
// 1, the slot is at 6, the frequency (32 bits) at 8, the volume at 12, the pan at 14 and the loop
// at 16.
TEST(CommandDecoding, BatchesShowTheirCountAndTheEntriesThatFit) {
    // Entry k starts at 4 + 14 (k - 1); its slot is 2 bytes into it.
    CommandBytes block(28);
    block.put16(2, 2).put16(6, 5).put32(8, 22050).put16(12, 50).put16(14, 0xFFFF);
    // Entry 2 starts at 18, so its slot is at 20, its frequency at 22 and its loop at 30.
    block.put16(20, 6).put32(22, 0xFFFFFF).put16(30, 1);
    EXPECT_EQ(decoded(block), "count=2 [1] slot=5 frequency=22050 volume=50 pan=default loop=once "
                              "[2] slot=6 frequency=default volume=0 pan=0 loop=loop");
    CommandBytes threeD(20);
    // The 3D header holds four 12-byte vectors from offset 2 and a count at 50. An x of 16777215
    // in the first vector decodes as "absent", while the all-zero velocity still prints its
    // values.
    threeD.putVector(2, 16777215.0f, 0, 0).putVector(14, 0, 0, 0).put16(50, 1);
    threeD.put16(54, 9).putVector(64, 1, -2.5f, 3);
    EXPECT_EQ(decoded(threeD),
              "position=absent velocity=0,0,0 front=0,0,0 top=0,0,0 count=1 [1] slot=9 frequency=0 "
              "volume=0 loop=once position=1,-2.5,3 orientation=0,0,0 velocity=0,0,0");
    // A count past what fits: every entry that fits, nothing read past the block.
    CommandBytes many(28);
    // Only 72 entries fit: entry 72 spans bytes 998 to 1011, and entry 73 would start at 1012 and
    // end past the 1024-byte block.
    many.put16(2, 1000);
    const std::string text = decoded(many);
    EXPECT_NE(text.find("count=1000 "), std::string::npos);
    EXPECT_NE(text.find("[72] "), std::string::npos);
    EXPECT_EQ(text.find("[73] "), std::string::npos);
}

TEST(CommandDecoding, TheHexRebuildsTheBlockExactly) {
    CommandBytes block(24);
    block.putVector(2, 1.5f, 0, -2);
    // A nonzero last byte means the trailing-zero trim drops nothing, so the hex is the full 1024
    // bytes × 2 digits.
    block.put8(1023, 0x5A);
    const std::string hex = blockHex(CommandBlockView(block.bytes));
    EXPECT_EQ(hex.size(), 2048u);
    std::array<std::uint8_t, COMMAND_BLOCK_BYTES> rebuilt{};
    // Pre-filling with 0xEE exposes any byte the parse fails to write.
    rebuilt.fill(0xEE);
    ASSERT_TRUE(blockFromHex(hex, rebuilt));
    EXPECT_TRUE(std::equal(rebuilt.begin(), rebuilt.end(), block.bytes.begin()));
    // Trailing zeros are left out but the code word stays.
    EXPECT_EQ(blockHex(CommandBlockView(CommandBytes(code::OPENING).bytes)), "0000");
    // Code word 0x0011 is written low byte first as "1100", then 50 as "32"; the zero high byte of
    // that field is trimmed as trailing.
    EXPECT_EQ(blockHex(CommandBlockView(CommandBytes(code::SET_MASTER_VOLUME).put16(2, 50).bytes)),
              "110032");
    rebuilt.fill(0xEE);
    // A short hex zeroes every byte past it instead of keeping the 0xEE fill.
    ASSERT_TRUE(blockFromHex("1100", rebuilt));
    EXPECT_EQ(rebuilt[0], 0x11);
    EXPECT_TRUE(std::all_of(rebuilt.begin() + 1, rebuilt.end(), [](auto b) { return b == 0; }));
    // The bad inputs are an odd digit count, a non-hex digit, and letters outside hex.
    for (const char* bad : {"1", "1G", "zz00"})
        EXPECT_FALSE(blockFromHex(bad, rebuilt)) << bad;
    // 2050 digits would be 1025 bytes, one more than the block holds.
    EXPECT_FALSE(blockFromHex(std::string(2050, '0'), rebuilt));
}

} // namespace
