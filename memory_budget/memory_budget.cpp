/*
 * Keeps one process-wide count of bytes in use against a limit, both held in atomics so that any
 * thread may take and give. A take reads the limit and then adds its bytes with a compare-exchange
 * loop, refusing before the add when the total would pass the limit. A give subtracts the same way
 * but stops at zero. Until a limit is set, the limit is a quarter of physical memory, computed
 * once.
 */
#include "memory_budget/memory_budget.h"

#include <atomic>
#include <cstdio>
#include <unistd.h>

namespace {

// 0: not set, the default applies.
std::atomic<std::uint64_t> limit{0};
std::atomic<std::uint64_t> used{0};

} // namespace

std::uint64_t memoryBudgetDefaultLimit() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0)
        return std::uint64_t{1} << 30;
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize) / 4;
}

void memoryBudgetSetLimit(std::uint64_t bytes) {
    limit = bytes;
}

std::uint64_t memoryBudgetLimit() {
    const std::uint64_t set = limit;
    if (set != 0)
        return set;
    // A function-local static, so the sysconf calls run only on the first call made while no limit
    // is set.
    static const std::uint64_t fallback = memoryBudgetDefaultLimit();
    return fallback;
}

std::uint64_t memoryBudgetUsed() {
    return used;
}

std::uint64_t memoryBudgetLeft() {
    const std::uint64_t most = memoryBudgetLimit();
    const std::uint64_t now = used;
    return now >= most ? 0 : most - now;
}

bool memoryBudgetTake(std::uint64_t bytes) {
    const std::uint64_t most = memoryBudgetLimit();
    std::uint64_t now = used;
    do {
        // Compared as now > most - bytes rather than now + bytes > most, so the sum cannot wrap.
        // With a limit of 100 and 60 in use, taking 50 tests 60 > 50 and refuses.
        if (bytes > most || now > most - bytes)
            return false;
    } while (!used.compare_exchange_weak(now, now + bytes));
    return true;
}

void memoryBudgetGive(std::uint64_t bytes) {
    std::uint64_t now = used;
    // A give larger than the count leaves 0 rather than wrapping.
    while (!used.compare_exchange_weak(now, now >= bytes ? now - bytes : 0)) {
    }
}

std::string memorySizeText(std::uint64_t bytes) {
    constexpr double KIB = 1024.0;
    char text[32];
    const auto value = static_cast<double>(bytes);
    if (value >= KIB * KIB * KIB)
        std::snprintf(text, sizeof text, "%.1f GB", value / (KIB * KIB * KIB));
    else if (value >= KIB * KIB)
        std::snprintf(text, sizeof text, "%.1f MB", value / (KIB * KIB));
    else if (value >= KIB)
        std::snprintf(text, sizeof text, "%.1f KB", value / KIB);
    else
        std::snprintf(text, sizeof text, "%llu bytes", static_cast<unsigned long long>(bytes));
    return text;
}
