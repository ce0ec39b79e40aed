// The memory budget and the sizes the server's options take.
#include "memory_budget/memory_budget.h"
#include "server/options.h"

#include <gtest/gtest.h>

namespace {

TEST(MemoryBudget, TakesWithinTheLimitAndGetsBackWhatIsGiven) {
    // Traced: with a limit of 1000, taking 600 fits. Taking 401 more would reach 1001, so it is
    // refused and nothing is taken, leaving 400. Taking 400 then fits exactly. A request of all
    // ones is refused rather than wrapping the sum back under the limit.
    memoryBudgetSetLimit(1000);
    const std::uint64_t before = memoryBudgetUsed();
    ASSERT_EQ(before, 0u) << "another test left memory taken";
    EXPECT_TRUE(memoryBudgetTake(600));
    EXPECT_FALSE(memoryBudgetTake(401)) << "past the limit: nothing taken";
    EXPECT_EQ(memoryBudgetLeft(), 400u);
    EXPECT_TRUE(memoryBudgetTake(400));
    EXPECT_FALSE(memoryBudgetTake(1));
    EXPECT_FALSE(memoryBudgetTake(~std::uint64_t{0})) << "no wrap-around";
    memoryBudgetGive(1000);
    EXPECT_EQ(memoryBudgetUsed(), 0u);
    // Restores the default limit, so later tests see the budget as the server sets it.
    memoryBudgetSetLimit(memoryBudgetDefaultLimit());
    EXPECT_GT(memoryBudgetLimit(), 0u);
}

TEST(MemoryBudget, SizesAreBytesOrPowersOf1024) {
    struct Row {
        const char* text;
        std::optional<std::uint64_t> bytes;
    };
    const Row rows[] = {
        {"500000", 500000},    {"64K", 64u << 10},     {"64M", 64u << 20},
        {"2G", 2ull << 30},    {"3g", 3ull << 30},     {"0", std::nullopt},
        {"", std::nullopt},    {"M", std::nullopt},    {"12T", std::nullopt},
        {"-5M", std::nullopt}, {"1.5G", std::nullopt}, {"99999999999G", std::nullopt},
    };
    // parseByteCount accepts a positive whole number with an optional K, M or G suffix in either
    // case, each a power of 1024. Zero, empty text, a bare suffix, T, a sign, a fraction or an
    // overflowing count gives no value.
    for (const Row& row : rows)
        EXPECT_EQ(parseByteCount(row.text), row.bytes) << "'" << row.text << "'";
    EXPECT_EQ(memorySizeText(512), "512 bytes");
    EXPECT_EQ(memorySizeText(3u << 20), "3.0 MB");
}

} // namespace
