// Tags that taggers append after an MP3's last frame: ID3v1 (and its TAG+
// extension), Lyrics3 (v1 and v2), APE (v1 and v2, with or without a header)
// and an appended ID3v2 with a footer, in any order and any number. libmpg123
// reads what follows the frames as more stream: bytes in a tag that look like
// a frame header (a cover picture, binary items) decode as frames of noise,
// and the scan counts them into the length. Handing it only the bytes before
// the tags keeps the length what the encoder's gapless information says.
#pragma once

#include <cstddef>
#include <cstdint>

namespace engine {

// Reads count bytes at offset into out; false when they cannot all be read.
using Mp3TailRead = bool (*)(void* context, std::int64_t offset, std::uint8_t* out,
                             std::size_t count);

// Where the frames end in a file of `size` bytes: the size less every tag
// found at its end.
std::int64_t mp3AudioEnd(std::int64_t size, Mp3TailRead read, void* context);

} // namespace engine
