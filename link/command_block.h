// The 1024-byte command block and the readers that take its fields apart.
// All fields are little-endian at fixed byte offsets without alignment. Bytes
// past the end of the block read as 0, so no reader ever leaves the block.
#pragma once

#include "protocol/payload.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr std::size_t COMMAND_BLOCK_SIZE = payload::BLOCK_SIZE;
inline constexpr std::size_t TEXT_FIELD_OFFSET = payload::TEXT;
inline constexpr std::size_t TEXT_FIELD_SIZE = payload::TEXT_SIZE;

struct CommandBlock {
    std::array<std::uint8_t, COMMAND_BLOCK_SIZE> bytes{};
};

std::uint32_t word16At(const CommandBlock& block, std::size_t pos);
std::int32_t signed16At(const CommandBlock& block, std::size_t pos);
// The low three bytes of a four-byte field; the fourth byte is never read.
std::uint32_t value24At(const CommandBlock& block, std::size_t pos);
std::uint32_t raw32At(const CommandBlock& block, std::size_t pos);
float float32At(const CommandBlock& block, std::size_t pos);
// The file name at offsets 4 to 67: up to the first NUL, or all 64 bytes.
std::string textField(const CommandBlock& block);

// Calls each(offset) for the start of every entry of a batch, in order: as
// many as its count field says, and never more than maxEntries, the most
// that fit in the block.
template <typename Each>
void forEachBatchEntry(const CommandBlock& block, std::size_t countAt, std::size_t firstEntry,
                       std::size_t entrySize, std::uint32_t maxEntries, Each each) {
    const std::uint32_t count = std::min(word16At(block, countAt), maxEntries);
    for (std::uint32_t k = 0; k < count; ++k)
        each(firstEntry + entrySize * k);
}
