// A block of memory read as a file, for decoders that read through callbacks.
#pragma once

#include <cstdint>

namespace engine {

struct MemoryBlock {
    const unsigned char* data = nullptr; // owned by the caller
    std::int64_t size = 0;
    std::int64_t offset = 0;
};

// As lseek: the new offset, or -1 (and no move) for one outside the block.
std::int64_t memoryBlockSeek(MemoryBlock& block, std::int64_t offset, int whence);
// As read: the bytes copied to out, 0 at the end.
std::int64_t memoryBlockRead(MemoryBlock& block, void* out, std::int64_t count);

} // namespace engine
