// The exchange format's numbers as the tests write them: command codes, the
// byte offsets of the fields the tests fill, and the slot numbers with a
// meaning of their own. They are written out here from the format itself
// rather than taken from protocol/, so that a test checks the layout the
// server reads instead of repeating the server's own constants.
#pragma once

#include <cstddef>
#include <cstdint>

namespace wire {

namespace code {
inline constexpr std::uint16_t OPENING = 0;
inline constexpr std::uint16_t QUIT = 1;
inline constexpr std::uint16_t LOAD_SAMPLE = 3;
inline constexpr std::uint16_t PLAY_SAMPLE = 4;
inline constexpr std::uint16_t SET_SAMPLE_DEFAULTS = 5;
inline constexpr std::uint16_t LOAD_TRACK = 7;
inline constexpr std::uint16_t PLAY_TRACK = 8;
inline constexpr std::uint16_t SET_TRACK_ATTRIBUTES = 9;
inline constexpr std::uint16_t STOP_SAMPLE = 11;
inline constexpr std::uint16_t PAUSE_TRACK = 12;
inline constexpr std::uint16_t RESUME_TRACK = 13;
inline constexpr std::uint16_t STOP_TRACK = 14;
inline constexpr std::uint16_t FREE_SAMPLE = 15;
inline constexpr std::uint16_t FREE_TRACK = 16;
inline constexpr std::uint16_t SET_MASTER_VOLUME = 17;
inline constexpr std::uint16_t SET_CLASS_VOLUMES = 18;
inline constexpr std::uint16_t PLAY_FLAT_BATCH = 19;
inline constexpr std::uint16_t PLAY_3D_BATCH = 20;
inline constexpr std::uint16_t GET_TRACK_LENGTH = 21;
inline constexpr std::uint16_t SET_TRACK_POSITION = 22;
inline constexpr std::uint16_t GET_TRACK_POSITION = 23;
inline constexpr std::uint16_t SET_3D_LISTENER = 24;
inline constexpr std::uint16_t PLAY_SAMPLE_3D = 25;
inline constexpr std::uint16_t SET_3D_FACTORS = 26;
inline constexpr std::uint16_t SET_EAX_ENVIRONMENT = 27;
inline constexpr std::uint16_t PLAY_SAMPLE_BATCH = 28;
inline constexpr std::uint16_t PLAY_SAMPLE_FLAT = 29;
inline constexpr std::uint16_t SET_FLAT_LISTENER = 30;
inline constexpr std::uint16_t SET_DISTANCE_SCALE = 31;
inline constexpr std::uint16_t OPEN_CD = 32;
inline constexpr std::uint16_t CLOSE_CD = 33;
inline constexpr std::uint16_t GET_CD_TRACK_COUNT = 34;
inline constexpr std::uint16_t GET_CD_TRACK_LENGTH = 35;
inline constexpr std::uint16_t PLAY_CD_TRACK = 36;
} // namespace code

// Offsets from the start of the block. Every sample and track command keeps
// its slot at SLOT and a file name at TEXT; a load keeps its flags at
// LOAD_FLAGS and a track load its kind at TRACK_KIND.
inline constexpr std::size_t SLOT = 2;
inline constexpr std::size_t TEXT = 4;
inline constexpr std::size_t LOAD_FLAGS = 68;
inline constexpr std::size_t TRACK_KIND = 72;
// A query's answer in the 128-byte reply block.
inline constexpr std::size_t ANSWER = 64;

// The head and entries of the three batches: the count's offset, where the
// first entry starts, an entry's size and how many entries fit in the block.
struct BatchLayout {
    std::size_t count;
    std::size_t firstEntry;
    std::size_t entrySize;
    std::uint32_t maxEntries;
};
inline constexpr BatchLayout SAMPLE_BATCH{2, 4, 14, 72};
inline constexpr BatchLayout FLAT_BATCH{8, 12, 16, 63};
inline constexpr BatchLayout BATCH_3D{50, 52, 48, 20};

// Slot numbers: the sample table runs 1 to 1024, the track table 1 to 512,
// and 513 names the CD channel in the track codes.
inline constexpr std::uint32_t LAST_SAMPLE_SLOT = 1024;
inline constexpr std::uint32_t LAST_TRACK_SLOT = 512;
inline constexpr std::uint32_t CD_SLOT = 513;

// Track kinds at TRACK_KIND.
inline constexpr std::uint32_t KIND_STREAM = 1;
inline constexpr std::uint32_t KIND_MUSIC = 2;

} // namespace wire
