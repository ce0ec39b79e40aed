/*
 * Maps client slot numbers 1..1024 onto the table's zero-based array.
 */
#include "samples/sample_table.h"

SampleSlot* sampleSlotAt(SampleTable& table, std::uint32_t number) {
    if (number < 1 || number > SAMPLE_SLOT_COUNT)
        return nullptr;
    // Number 1 is index 0.
    return &table.slots[number - 1];
}

void sampleSlotRelease(SampleTable& table, std::uint32_t n) {
    if (SampleSlot* slot = sampleSlotAt(table, n))
        sampleFree(*slot);
}
