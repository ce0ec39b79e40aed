// One budget for what loads keep in memory: decoded samples, memory copies of
// streams and modules read whole. A load asks for its bytes before it commits
// them and is refused when they would take the total past the limit; they go
// back when the sound is freed. Without it a client could ask for far more
// than the machine has (a 200 MB sound in each of 1024 sample slots).
#pragma once

#include <cstdint>
#include <string>

// A quarter of the machine's physical memory.
std::uint64_t memoryBudgetDefaultLimit();

// The limit in bytes; memoryBudgetDefaultLimit() until set.
void memoryBudgetSetLimit(std::uint64_t bytes);
std::uint64_t memoryBudgetLimit();

std::uint64_t memoryBudgetUsed();
// What a load may still take.
std::uint64_t memoryBudgetLeft();

// Takes the bytes; false, taking nothing, when they would pass the limit.
// Safe from any thread.
bool memoryBudgetTake(std::uint64_t bytes);
void memoryBudgetGive(std::uint64_t bytes);

// "1.5 GB", "200.0 MB", "512 bytes": a size for a line a player reads.
std::string memorySizeText(std::uint64_t bytes);
