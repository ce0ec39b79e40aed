// The sample commands of the three families (plain, flat and 3D), built
// field by field at the offsets the exchange format gives, for the tests that
// drive the server core in-process.
#pragma once

#include "client/command_builder.h"
#include "tests/support/wire.h"

#include <cstddef>
#include <cstdint>

// Sample commands: load, play, defaults, and a batch of plays on one slot.
inline CommandBytes loadCommand(std::uint32_t slot, const char* name, std::uint32_t flags) {
    // The slot goes in as a 16-bit field at offset 2 and the flags as a 32-bit field at 68, with
    // the name written by putText in between.
    return CommandBytes(wire::code::LOAD_SAMPLE)
        .put16(wire::SLOT, slot)
        .putText(name)
        .put32(wire::LOAD_FLAGS, flags);
}

// Frequency is the only 32-bit field, at 4; volume, pan and loop follow as 16-bit words at 8, 10
// and 12.
inline CommandBytes playCommand(std::uint32_t slot, std::uint32_t frequency, std::uint32_t volume,
                                std::uint32_t pan, std::uint32_t loop) {
    return CommandBytes(wire::code::PLAY_SAMPLE)
        .put16(wire::SLOT, slot)
        .put32(4, frequency)
        .put16(8, volume)
        .put16(10, pan)
        .put16(12, loop);
}

inline CommandBytes defaultsCommand(std::uint32_t slot, std::uint32_t frequency,
                                    std::uint32_t volume, std::uint32_t pan,
                                    std::uint32_t reduction, std::uint32_t flags) {
    // Shares playCommand's head up to volume and pan, then puts reduction and flags at 12 and 14.
    return CommandBytes(wire::code::SET_SAMPLE_DEFAULTS)
        .put16(wire::SLOT, slot)
        .put32(4, frequency)
        .put16(8, volume)
        .put16(10, pan)
        .put16(12, reduction)
        .put16(14, flags);
}

// count and entries are separate so a test can claim more entries than the block holds. Entry k
// starts at 4 + 14k, so k = 71 starts at 998 and ends at 1012. Its fields sit at the same offsets
// from the entry's start as playCommand's fields sit from the block's start, with filler 0xEEEE in
// the first word.
inline CommandBytes batchOnOneSlot(std::uint32_t count, std::uint32_t slot, int entries) {
    CommandBytes batch(wire::code::PLAY_SAMPLE_BATCH);
    batch.put16(wire::SAMPLE_BATCH.count, count);
    for (int k = 0; k < entries; ++k) {
        const std::size_t entry = wire::SAMPLE_BATCH.firstEntry +
                                  wire::SAMPLE_BATCH.entrySize * static_cast<std::size_t>(k);
        // Volume is k, so each entry's play can be told from the others and the last one
        // recognised.
        batch.put16(entry, 0xEEEE)
            .put16(entry + 2, slot)
            .put32(entry + 4, 0xFFFFFF)
            .put16(entry + 8, static_cast<std::uint32_t>(k))
            .put16(entry + 10, 100)
            .put16(entry + 12, 0);
    }
    return batch;
}

// Flat commands: a play, the listener, and a batch whose listener keeps x and
// the facing and moves y to 10.
inline CommandBytes flatPlay(std::uint32_t slot, std::uint32_t frequency, std::uint32_t volume,
                             std::int32_t x, std::int32_t y, std::int32_t third = 0) {
    return CommandBytes(wire::code::PLAY_SAMPLE_FLAT)
        .put16(wire::SLOT, slot)
        .put32(4, frequency)
        .put16(8, volume)
        .put16(10, static_cast<std::uint32_t>(x))
        .put16(12, static_cast<std::uint32_t>(y))
        .put16(14, static_cast<std::uint32_t>(third));
}

// x, y and facing sit at 2, 4 and 6, the offsets flatBatch's head reuses.
inline CommandBytes listenerAt(std::uint32_t x, std::uint32_t y, std::uint32_t facing) {
    return CommandBytes(wire::code::SET_FLAT_LISTENER).put16(2, x).put16(4, y).put16(6, facing);
}

// The head repeats listenerAt's layout: 0xFFFF at 2 and 6 leave x and facing as they are while 4
// sets y to 10. The count sits at 8, and entries start at 12 and are 16 bytes long, so entry 62
// ends at byte 1020.
inline CommandBytes flatBatch(std::uint32_t count, int entries, std::uint32_t slot) {
    CommandBytes batch(wire::code::PLAY_FLAT_BATCH);
    batch.put16(2, 0xFFFF)
        .put16(4, 10)
        .put16(6, 0xFFFF)
        .put16(wire::FLAT_BATCH.count, count)
        .put16(10, 0xDDDD);
    for (int k = 0; k < entries; ++k) {
        const std::size_t entry =
            wire::FLAT_BATCH.firstEntry + wire::FLAT_BATCH.entrySize * static_cast<std::size_t>(k);
        batch.put16(entry, slot)
            .put32(entry + 2, 0xFFFFFF)
            .put16(entry + 6, 100)
            .put16(entry + 8, 2)
            .put16(entry + 10, 10)
            .put16(entry + 12, 0)
            .put16(entry + 14, 0xCCCC);
    }
    return batch;
}

// 3D commands.
// An x of 2^24 - 1 marks a vector as absent.
inline constexpr float ABSENT = 16777215.0f;

// Three floats, written by putVector as one 12-byte vector.
struct Vec {
    float x, y, z;
};

// A code-25 block or a batch entry: the same layout from base.
inline void putPlay(CommandBytes& block, std::size_t base, std::uint32_t slot,
                    std::uint32_t frequency, std::uint32_t volume, std::uint32_t loop, Vec position,
                    Vec orientation, Vec velocity) {
    // The vectors start at base+12, +24 and +36, 12 bytes apart, so a play ends at base+48, one
    // BATCH_3D entry. The first word of an entry, at base, is never written here.
    block.put16(base + 2, slot)
        .put32(base + 4, frequency)
        .put16(base + 8, volume)
        .put16(base + 10, loop);
    block.putVector(base + 12, position.x, position.y, position.z);
    block.putVector(base + 24, orientation.x, orientation.y, orientation.z);
    block.putVector(base + 36, velocity.x, velocity.y, velocity.z);
}

// With base 0, the word putPlay skips is the command's own code.
inline CommandBytes play3D(std::uint32_t slot, std::uint32_t frequency, std::uint32_t volume,
                           std::uint32_t loop, Vec position, Vec orientation, Vec velocity) {
    CommandBytes block(wire::code::PLAY_SAMPLE_3D);
    putPlay(block, 0, slot, frequency, volume, loop, position, orientation, velocity);
    return block;
}

// Four vectors at 2, 14, 26 and 38 fill bytes 2 to 49, so byte 50 is free for BATCH_3D's count.
inline CommandBytes listener(std::uint16_t commandCode, Vec position, Vec velocity, Vec front,
                             Vec top) {
    CommandBytes block(commandCode);
    block.putVector(2, position.x, position.y, position.z)
        .putVector(14, velocity.x, velocity.y, velocity.z)
        .putVector(26, front.x, front.y, front.z)
        .putVector(38, top.x, top.y, top.z);
    return block;
}

// The head is a listener at (1,0,0) with an absent velocity. Entry k starts at 52 + 48k, and its
// volume and its position's x both equal k. Orientation and velocity are absent.
inline CommandBytes batch3D(std::uint32_t count, int entries, std::uint32_t slot) {
    CommandBytes block =
        listener(wire::code::PLAY_3D_BATCH, {1, 0, 0}, {ABSENT, 0, 0}, {0, 0, 1}, {0, 1, 0});
    block.put16(wire::BATCH_3D.count, count);
    for (int k = 0; k < entries; ++k)
        putPlay(block,
                wire::BATCH_3D.firstEntry + wire::BATCH_3D.entrySize * static_cast<std::size_t>(k),
                slot, 0xFFFFFF, static_cast<std::uint32_t>(k), 0, {static_cast<float>(k), 0, 0},
                {ABSENT, 0, 0}, {ABSENT, 0, 0});
    return block;
}
