// Where each command keeps its fields: byte offsets from the start of the
// 1024-byte command block (or of a batch entry), all fields little-endian and
// unaligned. A 24-bit value takes a four-byte field; a vector is three floats.
#pragma once

#include <cstddef>
#include <cstdint>

namespace payload {

inline constexpr std::size_t BLOCK_SIZE = 1024;
inline constexpr std::size_t CODE = 0;
// The slot of every sample and track command.
inline constexpr std::size_t SLOT = 2;
// The file name: up to the first NUL, or all 64 bytes.
inline constexpr std::size_t TEXT = 4;
inline constexpr std::size_t TEXT_SIZE = 64;
inline constexpr std::size_t VECTOR_SIZE = 12;

// The 128-byte reply block; a query's answer sits at ANSWER.
inline constexpr std::size_t REPLY_SIZE = 128;
inline constexpr std::size_t ANSWER = 64;

namespace opening {
inline constexpr std::size_t FREQUENCY = 2; // 24 bits
inline constexpr std::size_t FLAGS = 6;     // 24 bits, OPEN_*
} // namespace opening

namespace load_sample {
inline constexpr std::size_t FLAGS = 68; // 24 bits, LOAD_SAMPLE_*
}

// A plain play; each entry of a sample batch has the same layout from its own
// start.
namespace play_sample {
inline constexpr std::size_t FREQUENCY = 4; // 24 bits
inline constexpr std::size_t VOLUME = 8;
inline constexpr std::size_t PAN = 10; // 0..200, 100 in the centre
inline constexpr std::size_t LOOP = 12;
} // namespace play_sample

namespace sample_batch {
inline constexpr std::size_t COUNT = 2;
inline constexpr std::size_t FIRST_ENTRY = 4;
inline constexpr std::size_t ENTRY_SIZE = 14;
// Entry 72 ends at byte 1011; a 73rd would run past the block.
inline constexpr std::uint32_t MAX_ENTRIES = 72;
} // namespace sample_batch

namespace sample_defaults {
inline constexpr std::size_t FREQUENCY = 4; // 24 bits
inline constexpr std::size_t VOLUME = 8;
inline constexpr std::size_t PAN = 10;
inline constexpr std::size_t REDUCTION = 12;
inline constexpr std::size_t FLAGS = 14;
} // namespace sample_defaults

namespace load_track {
inline constexpr std::size_t FLAGS = 68; // 24 bits, LOAD_TRACK_*
inline constexpr std::size_t KIND = 72;  // TRACK_KIND_*
} // namespace load_track

// Set-track-attributes; the CD channel takes the volume alone.
namespace track_attributes {
inline constexpr std::size_t PAN_SEPARATION = 4;
inline constexpr std::size_t VOLUME = 6;
} // namespace track_attributes

namespace track_position {
inline constexpr std::size_t POSITION = 4; // 24 bits
}

namespace master_volume {
inline constexpr std::size_t VOLUME = 2;
}

namespace class_volumes {
inline constexpr std::size_t MUSIC = 2;
inline constexpr std::size_t SAMPLE = 4;
} // namespace class_volumes

// Set-flat-listener, and the head of a flat batch.
namespace flat_listener {
inline constexpr std::size_t X = 2;
inline constexpr std::size_t Y = 4;
inline constexpr std::size_t FACING = 6;
} // namespace flat_listener

// A flat play from its slot field on: at IN_COMMAND of a play-sample-flat
// block, at the start of a flat batch entry.
namespace flat_play {
inline constexpr std::size_t IN_COMMAND = 2;
inline constexpr std::size_t FREQUENCY = 2; // 24 bits
inline constexpr std::size_t VOLUME = 6;
inline constexpr std::size_t POINT = 8; // x, y, third: three signed 16-bit values
} // namespace flat_play

namespace flat_batch {
inline constexpr std::size_t COUNT = 8;
inline constexpr std::size_t FIRST_ENTRY = 12;
inline constexpr std::size_t ENTRY_SIZE = 16;
// Entry 63 ends at byte 1019; a 64th would run past the block.
inline constexpr std::uint32_t MAX_ENTRIES = 63;
} // namespace flat_batch

namespace distance_scale {
inline constexpr std::size_t SCALE = 2; // float
}

// Set-3D-listener, and the head of a 3D batch: four vectors.
namespace listener_3d {
inline constexpr std::size_t POSITION = 2;
inline constexpr std::size_t VELOCITY = 14;
inline constexpr std::size_t FRONT = 26;
inline constexpr std::size_t TOP = 38;
} // namespace listener_3d

// A 3D play, in a play-sample-in-3D block and in each 3D batch entry alike.
namespace play_3d {
inline constexpr std::size_t FREQUENCY = 4; // 24 bits
inline constexpr std::size_t VOLUME = 8;
inline constexpr std::size_t LOOP = 10;
inline constexpr std::size_t POSITION = 12;
inline constexpr std::size_t ORIENTATION = 24;
inline constexpr std::size_t VELOCITY = 36;
} // namespace play_3d

namespace batch_3d {
inline constexpr std::size_t COUNT = 50;
inline constexpr std::size_t FIRST_ENTRY = 52;
inline constexpr std::size_t ENTRY_SIZE = 48;
// Entry 20 ends at byte 1011; a 21st would run past the block.
inline constexpr std::uint32_t MAX_ENTRIES = 20;
} // namespace batch_3d

namespace factors_3d {
inline constexpr std::size_t DISTANCE = 2; // floats
inline constexpr std::size_t ROLLOFF = 6;
inline constexpr std::size_t DOPPLER = 10;
} // namespace factors_3d

namespace eax {
inline constexpr std::size_t ENVIRONMENT = 2;
inline constexpr std::size_t VOLUME = 4; // floats
inline constexpr std::size_t DECAY = 8;
inline constexpr std::size_t DAMPING = 12;
} // namespace eax

// Get-CD-track-length and play-CD-track.
namespace cd_track {
inline constexpr std::size_t TRACK = 2;
inline constexpr std::size_t LOOP = 4;
} // namespace cd_track

} // namespace payload
