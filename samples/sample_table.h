// The sample table: slots 1 to 1024, reached through one lookup.
#pragma once

#include "samples/sample_slot.h"

#include <array>
#include <cstdint>

inline constexpr std::uint32_t SAMPLE_SLOT_COUNT = 1024;

// Every slot all zero at start-up.
struct SampleTable {
    std::array<SampleSlot, SAMPLE_SLOT_COUNT> slots{};
};

// The slot a client's number names, or nullptr for a number outside 1..1024.
// The only way into the table.
SampleSlot* sampleSlotAt(SampleTable& table, std::uint32_t number);

// Releases slot n as free sample does; used by shutdown for every slot.
void sampleSlotRelease(SampleTable& table, std::uint32_t n);
