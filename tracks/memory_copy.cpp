#include "tracks/memory_copy.h"

#include "file_names/file_names.h"
#include "file_names/whole_file.h"

#include <limits>
#include <new>
#include <vector>

namespace {

std::vector<MemoryCopy> orphans;
std::size_t alive = 0;

// The copy's block, counted as alive as soon as the copy holds it.
void* placeCopy(void* context, std::size_t size) {
    auto* block = new (std::nothrow) std::uint8_t[size];
    if (block == nullptr)
        return nullptr;
    ++alive;
    auto& copy = *static_cast<MemoryCopy*>(context);
    copy.bytes.reset(block);
    copy.size = static_cast<std::uint32_t>(size);
    return block;
}

} // namespace

void MemoryCopyRelease::operator()(std::uint8_t* block) const {
    --alive;
    delete[] block;
}

MemoryCopy memoryCopyRead(const std::string& name) {
    MemoryCopy copy;
    // The same file a file stream would open; nothing else, so that a FIFO
    // or device never holds the load up.
    const auto path = resolveClientFileName(name.c_str());
    // The engine takes the size as 32 bits. An empty file holds no sound,
    // and is given no copy either.
    if (!path || !readWholeFile(*path, std::numeric_limits<std::uint32_t>::max(),
                                WholeFileTarget{&copy, placeCopy}))
        return MemoryCopy{};
    return copy;
}

void memoryCopyKeepOrphan(MemoryCopy copy) {
    if (copy.bytes)
        orphans.push_back(std::move(copy));
}

void memoryCopyReleaseOrphans() {
    orphans.clear();
}

std::size_t memoryCopiesAlive() {
    return alive;
}
