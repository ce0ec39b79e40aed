// The sound files the command fuzz targets write into the directory their
// commands run in, by name: the seed inputs load them.
#pragma once

namespace fuzzfiles {

inline constexpr const char* SHORT_MONO_WAV = "boom.wav"; // 0.25 s, 22050 Hz
inline constexpr const char* STEREO_WAV = "b.wav";        // 0.5 s
inline constexpr const char* STEREO_OGG = "a.ogg";        // 0.5 s, Vorbis
inline constexpr const char* MODULE = "m.mod";
// The one track of the CD folder.
inline constexpr const char* CD_DIRECTORY = "cdaudio";
inline constexpr const char* CD_TRACK = "cdaudio/track01.wav";

} // namespace fuzzfiles
