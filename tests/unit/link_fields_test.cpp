/*
 * Checks how fields are read from a command block and written into a reply block. Each test sets
 * raw bytes and reads them back. Reads are little-endian at any offset, a 24-bit read takes
 * exactly three bytes, and bytes past the block end read as zero. The text field starts at byte 4
 * and ends at a NUL or after 64 bytes.
 */
#include "link/command_block.h"
#include "link/reply_block.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

class LinkFields : public ::testing::Test {
  protected:
    // Writes the listed bytes one after another into the command block from pos on; callers keep
    // pos plus the count within the block.
    void setBytes(std::size_t pos, std::initializer_list<std::uint8_t> bytes) {
        for (std::uint8_t b : bytes)
            block.bytes[pos++] = b;
    }
    CommandBlock block;
    ReplyBlock reply;
};

TEST_F(LinkFields, Value24IgnoresTheFourthByte) {
    setBytes(10, {0x10, 0x20, 0x30, 0xFF});
    const std::uint32_t withHighByte = value24At(block, 10);
    setBytes(10, {0x10, 0x20, 0x30, 0x00});
    EXPECT_EQ(withHighByte, 0x302010u);
    EXPECT_EQ(value24At(block, 10), 0x302010u);
}

TEST_F(LinkFields, FieldsAreLittleEndianAtAnyOffset) {
    setBytes(3, {0x78, 0x56, 0x34, 0x12});
    EXPECT_EQ(word16At(block, 3), 0x5678u);
    EXPECT_EQ(raw32At(block, 3), 0x12345678u);
    setBytes(20, {0x00, 0x00, 0x80, 0x3F});
    EXPECT_EQ(float32At(block, 20), 1.0f);
}

TEST_F(LinkFields, AllOnesReadsAsNoValueUnsignedAndMinusOneSigned) {
    setBytes(2, {0xFF, 0xFF});
    EXPECT_EQ(word16At(block, 2), 65535u);
    EXPECT_EQ(signed16At(block, 2), -1);
    setBytes(2, {0x00, 0x80});
    EXPECT_EQ(signed16At(block, 2), -32768);
}

TEST_F(LinkFields, ReadsPastTheBlockEndGiveZero) {
    block.bytes.fill(0xFF);
    // With every byte 0xFF, a 16-bit read at 1023 gives 0xFF and a 24-bit read at 1022 gives
    // 0xFFFF, so only bytes below 1024 contribute.
    EXPECT_EQ(word16At(block, 1023), 0xFFu);
    EXPECT_EQ(value24At(block, 1022), 0xFFFFu);
    EXPECT_EQ(raw32At(block, 1024), 0u);
}

TEST_F(LinkFields, TextFieldEndsAtNulOrAfterSixtyFourBytes) {
    std::memcpy(&block.bytes[4], "boom.wav\0junk", 13);
    EXPECT_EQ(textField(block), "boom.wav");
    std::memset(&block.bytes[4], 'a', 64);
    block.bytes[68] = 'z';
    EXPECT_EQ(textField(block), std::string(64, 'a'));
}

TEST_F(LinkFields, SixteenBitAnswerKeepsTheUpperHalfOfTheLastThirtyTwoBitOne) {
    putReply32(reply, 64, 0x00012345);
    // Writing 7 as 16 bits replaces only bytes 64 and 65; bytes 66 and 67 keep 0x01 and 0x00 from
    // 0x00012345, and the loop confirms nothing else was written.
    putReply16(reply, 64, 7);
    const std::uint8_t expected[4] = {0x07, 0x00, 0x01, 0x00};
    EXPECT_EQ(std::memcmp(&reply.bytes[64], expected, 4), 0);
    for (std::size_t i = 0; i < REPLY_BLOCK_SIZE; ++i) {
        if (i < 64 || i > 67) {
            EXPECT_EQ(reply.bytes[i], 0) << "byte " << i;
        }
    }
}

} // namespace
