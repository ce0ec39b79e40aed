// The flag bits a client writes: the opening command's device flags, a
// sample's load flags and a track's load flags, and the track kinds.
#pragma once

#include <cstdint>

inline constexpr std::uint32_t OPEN_8BITS = 0x1;
inline constexpr std::uint32_t OPEN_MONO = 0x2;
inline constexpr std::uint32_t OPEN_3D = 0x4;

// Also the flags word of set-sample-defaults.
inline constexpr std::uint32_t LOAD_SAMPLE_8BITS = 0x1;
inline constexpr std::uint32_t LOAD_SAMPLE_MONO = 0x2;
inline constexpr std::uint32_t LOAD_SAMPLE_LOOP = 0x4;
inline constexpr std::uint32_t LOAD_SAMPLE_3D = 0x8;
inline constexpr std::uint32_t LOAD_SAMPLE_OVER_VOL = 0x10000;
inline constexpr std::uint32_t LOAD_SAMPLE_OVER_POS = 0x20000;
inline constexpr std::uint32_t LOAD_SAMPLE_OVER_DIST = 0x30000;

inline constexpr std::uint32_t LOAD_TRACK_LOOP = 0x4;
// Load the file into memory first and stream from the copy.
inline constexpr std::uint32_t LOAD_TRACK_MEMORY = 0x1000;
// Reduces the flags to LOAD_TRACK_KEPT_BY_FILE_RULE, which makes a file stream.
inline constexpr std::uint32_t LOAD_TRACK_FILE_RULE = 0x2000;
inline constexpr std::uint32_t LOAD_TRACK_KEPT_BY_FILE_RULE = 0x10000;

inline constexpr std::uint32_t TRACK_KIND_STREAM = 1;
inline constexpr std::uint32_t TRACK_KIND_MUSIC = 2;
