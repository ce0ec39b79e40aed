/*
 * Maps a client's slot number to the array, slot n at index n - 1, and frees or resets slots; a
 * reset also drops the orphaned memory copies.
 */
#include "tracks/track_table.h"

#include "tracks/memory_copy.h"

TrackSlot* trackSlotAt(TrackTable& table, std::uint32_t number) {
    if (number < 1 || number > TRACK_SLOT_COUNT)
        return nullptr;
    return &table.slots[number - 1];
}

void trackSlotRelease(TrackTable& table, std::uint32_t n) {
    if (TrackSlot* slot = trackSlotAt(table, n))
        trackFree(*slot);
}

void trackTableReset(TrackTable& table) {
    for (TrackSlot& slot : table.slots)
        slot = TrackSlot{};
    memoryCopyReleaseOrphans();
}
