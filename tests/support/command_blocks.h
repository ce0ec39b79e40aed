// Command blocks that several test files send, their fields written at the
// offsets spelled out here rather than taken from protocol/, so that the
// tests check the layout instead of repeating it.
#pragma once

#include "client/command_builder.h"
#include "tests/support/wire.h"

#include <cstdint>
#include <string>

// Load track (code 7): slot, file name, load flags at 68, kind at 72.
inline CommandBytes trackLoadBlock(std::uint32_t slot, const std::string& name, std::uint32_t flags,
                                   std::uint32_t kind) {
    return CommandBytes(wire::code::LOAD_TRACK)
        .put16(2, slot)
        .putText(name)
        .put32(wire::LOAD_FLAGS, flags)
        .put16(wire::TRACK_KIND, kind);
}
