#include "tracks/memory_copy.h"

#include "file_names/file_names.h"
#include "file_names/whole_file.h"
#include "memory_budget/memory_budget.h"

#include <limits>
#include <new>
#include <vector>

namespace {

// Copies whose streams outlived their slot belong to no slot, so the table's
// records cannot hold them; they wait here, on the main thread alone, until
// the table is reset or the process ends.
std::vector<MemoryCopy> orphans;
std::size_t alive = 0;

struct CopyUnderWay {
    MemoryCopy copy;
    bool overBudget = false;
};

// The copy's block, taken of the memory budget first, and counted as alive
// as soon as the copy holds it.
void* placeCopy(void* context, std::size_t size) {
    auto& underWay = *static_cast<CopyUnderWay*>(context);
    if (!memoryBudgetTake(size)) {
        underWay.overBudget = true;
        return nullptr;
    }
    auto* block = new (std::nothrow) std::uint8_t[size];
    if (block == nullptr) {
        memoryBudgetGive(size);
        return nullptr;
    }
    ++alive;
    const auto bytes = static_cast<std::uint32_t>(size);
    underWay.copy.bytes =
        std::unique_ptr<std::uint8_t[], MemoryCopyRelease>(block, MemoryCopyRelease{bytes});
    underWay.copy.size = bytes;
    return block;
}

} // namespace

void MemoryCopyRelease::operator()(std::uint8_t* block) const {
    --alive;
    delete[] block;
    memoryBudgetGive(size);
}

MemoryCopy memoryCopyRead(const std::string& name, std::string& why) {
    // The same file a file stream would open; nothing else, so that a FIFO
    // or device never holds the load up.
    const ClientFileLookup lookup = lookUpClientFileName(name.c_str());
    if (!lookup.path) {
        why = lookupFailureText(lookup);
        return MemoryCopy{};
    }
    // The engine takes the size as 32 bits. An empty file holds no sound,
    // and is given no copy either.
    CopyUnderWay underWay;
    if (!readWholeFile(*lookup.path, std::numeric_limits<std::uint32_t>::max(),
                       WholeFileTarget{&underWay, placeCopy}, &why)) {
        if (underWay.overBudget)
            why = "is larger than the memory budget has left (" +
                  memorySizeText(memoryBudgetLeft()) + " of " +
                  memorySizeText(memoryBudgetLimit()) + ", --memory-limit)";
        return MemoryCopy{};
    }
    if (!underWay.copy.bytes)
        why = "is empty";
    return std::move(underWay.copy);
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
