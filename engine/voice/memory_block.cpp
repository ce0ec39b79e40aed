/*
 * Seek and read over a MemoryBlock, in the manner of lseek and read. A successful seek keeps the
 * offset within 0 to size.
 */
#include "engine/voice/memory_block.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace engine {

std::int64_t memoryBlockSeek(MemoryBlock& block, std::int64_t offset, int whence) {
    std::int64_t base = 0;
    switch (whence) {
    case SEEK_SET:
        break;
    case SEEK_CUR:
        base = block.offset;
        break;
    case SEEK_END:
        base = block.size;
        break;
    default:
        return -1;
    }
    // Compared before adding: a damaged file can ask for any offset.
    if (offset < -base || offset > block.size - base)
        return -1;
    block.offset = base + offset;
    return block.offset;
}

std::int64_t memoryBlockRead(MemoryBlock& block, void* out, std::int64_t count) {
    // When count is zero or negative, or the offset is at the end, n is at most 0, so nothing is
    // copied and 0 is returned.
    const std::int64_t n = std::min(count, block.size - block.offset);
    if (n <= 0)
        return 0;
    std::memcpy(out, block.data + block.offset, static_cast<std::size_t>(n));
    block.offset += n;
    return n;
}

} // namespace engine
