// The command codes: the first 16-bit field of every command block. Codes 2,
// 6 and 10 have no command; from COMMAND_CODE_LIMIT on, a code does nothing.
#pragma once

#include <cstdint>

// Frequency and OPEN_* device flags follow as 24-bit fields at offsets 2 and 6.
inline constexpr std::uint16_t CODE_OPENING = 0;
inline constexpr std::uint16_t CODE_QUIT = 1;
// The file name is at offsets 4 to 67, and the LOAD_SAMPLE_* flags are at 68.
inline constexpr std::uint16_t CODE_LOAD_SAMPLE = 3;
inline constexpr std::uint16_t CODE_PLAY_SAMPLE = 4;
inline constexpr std::uint16_t CODE_SET_SAMPLE_DEFAULTS = 5;
// The LOAD_TRACK_* flags are at 68 and the TRACK_KIND_* value is at 72.
inline constexpr std::uint16_t CODE_LOAD_TRACK = 7;
inline constexpr std::uint16_t CODE_PLAY_TRACK = 8;
// Sent to CD_SLOT, only the volume at offset 6 is applied.
inline constexpr std::uint16_t CODE_SET_TRACK_ATTRIBUTES = 9;
inline constexpr std::uint16_t CODE_STOP_SAMPLE = 11;
inline constexpr std::uint16_t CODE_PAUSE_TRACK = 12;
inline constexpr std::uint16_t CODE_RESUME_TRACK = 13;
inline constexpr std::uint16_t CODE_STOP_TRACK = 14;
inline constexpr std::uint16_t CODE_FREE_SAMPLE = 15;
inline constexpr std::uint16_t CODE_FREE_TRACK = 16;
inline constexpr std::uint16_t CODE_SET_MASTER_VOLUME = 17;
inline constexpr std::uint16_t CODE_SET_CLASS_VOLUMES = 18;
inline constexpr std::uint16_t CODE_PLAY_FLAT_BATCH = 19;
// Four listener vectors come first, then the count at 50 and 48-byte entries from 52, at most 20.
inline constexpr std::uint16_t CODE_PLAY_3D_BATCH = 20;
// The answer sits at byte 64 of the 128-byte reply, in seconds when the slot is CD_SLOT.
inline constexpr std::uint16_t CODE_GET_TRACK_LENGTH = 21;
inline constexpr std::uint16_t CODE_SET_TRACK_POSITION = 22;
inline constexpr std::uint16_t CODE_GET_TRACK_POSITION = 23;
inline constexpr std::uint16_t CODE_SET_3D_LISTENER = 24;
inline constexpr std::uint16_t CODE_PLAY_SAMPLE_3D = 25;
inline constexpr std::uint16_t CODE_SET_3D_FACTORS = 26;
// Selectors from FIRST_PRESET_SELECTOR pick a built-in preset, and a float of -1 leaves a value
// unchanged.
inline constexpr std::uint16_t CODE_SET_EAX_ENVIRONMENT = 27;
inline constexpr std::uint16_t CODE_PLAY_SAMPLE_BATCH = 28;
inline constexpr std::uint16_t CODE_PLAY_SAMPLE_FLAT = 29;
inline constexpr std::uint16_t CODE_SET_FLAT_LISTENER = 30;
inline constexpr std::uint16_t CODE_SET_DISTANCE_SCALE = 31;
inline constexpr std::uint16_t CODE_OPEN_CD = 32;
inline constexpr std::uint16_t CODE_CLOSE_CD = 33;
inline constexpr std::uint16_t CODE_GET_CD_TRACK_COUNT = 34;
inline constexpr std::uint16_t CODE_GET_CD_TRACK_LENGTH = 35;
inline constexpr std::uint16_t CODE_PLAY_CD_TRACK = 36;
inline constexpr std::uint16_t COMMAND_CODE_LIMIT = 37;
