/*
 * Builds each little-endian field from single bytes through byteAt, which yields 0 at or past the
 * block's end; each wider reader extends the next narrower one, so a field that runs off the end
 * keeps only the bytes inside the block.
 */
#include "link/command_block.h"

#include <bit>
#include <cstring>

namespace {

std::uint32_t byteAt(const CommandBlock& block, std::size_t pos) {
    return pos < COMMAND_BLOCK_SIZE ? block.bytes[pos] : 0u;
}

} // namespace

std::uint32_t word16At(const CommandBlock& block, std::size_t pos) {
    return byteAt(block, pos) | byteAt(block, pos + 1) << 8;
}

// Reinterprets the 16-bit word as two's complement: bytes 0xFF 0xFF give 65535, then -1.
std::int32_t signed16At(const CommandBlock& block, std::size_t pos) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(word16At(block, pos)));
}

std::uint32_t value24At(const CommandBlock& block, std::size_t pos) {
    return word16At(block, pos) | byteAt(block, pos + 2) << 16;
}

std::uint32_t raw32At(const CommandBlock& block, std::size_t pos) {
    return value24At(block, pos) | byteAt(block, pos + 3) << 24;
}

float float32At(const CommandBlock& block, std::size_t pos) {
    return std::bit_cast<float>(raw32At(block, pos));
}

std::string textField(const CommandBlock& block) {
    // strnlen stops at TEXT_FIELD_SIZE, so a field with no NUL yields all its bytes.
    const auto* start = reinterpret_cast<const char*>(&block.bytes[TEXT_FIELD_OFFSET]);
    return std::string(start, strnlen(start, TEXT_FIELD_SIZE));
}
