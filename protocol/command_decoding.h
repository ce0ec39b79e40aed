// A command block read back into soundctl's words: each field of the command
// by its option name, sentinels, presets and flag bits by the words that
// stand for them. The server's trace writes it, soundctl reads traces back.
#pragma once

#include "protocol/payload.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

inline constexpr std::size_t COMMAND_BLOCK_BYTES = payload::BLOCK_SIZE;

using CommandBlockView = std::span<const std::uint8_t, COMMAND_BLOCK_BYTES>;

// The command's name as soundctl spells it, or "none" for a code that has no
// command.
std::string_view commandNameOfCode(std::uint32_t code);

// "slot=1 frequency=default volume=80 pan=default loop=once"; a batch adds
// "count=N" and each entry as "[k] field=value ...". Text fields are quoted,
// with '"', '\' and bytes outside printable ASCII escaped.
std::string decodeCommandFields(CommandBlockView block);

// The block as hex digits, two a byte, up to its last nonzero byte (at least
// the code word): the rest of the block is zero.
std::string blockHex(CommandBlockView block);

// Reads blockHex's digits back into a block; false when the text is not an
// even number of hex digits, at most 1024 bytes.
bool blockFromHex(std::string_view hex, std::span<std::uint8_t, COMMAND_BLOCK_BYTES> block);
