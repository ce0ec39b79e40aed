// Decoding a whole sound file into PCM for one sample, through the one
// libsndfile source (sound_file.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace engine {

// One OpenAL buffer is addressed with 32-bit byte counts and offsets.
inline constexpr std::uint64_t MAX_SAMPLE_BYTES = 0x7FFFFFFF;

// One plane of PCM per output channel (1 or 2): 16-bit signed samples, or
// unsigned 8-bit ones stored in the low byte when eightBit is set.
struct DecodedSample {
    int rate = 0;
    int channels = 0;
    bool eightBit = false;
    std::uint32_t frames = 0;
    std::vector<std::vector<std::uint8_t>> planes;
    // Set when decoding stopped because the sound would pass maxBytes: it
    // needs at least bytesNeeded (the header's promise, or more than
    // maxBytes when only decoding found out).
    bool overLimit = false;
    std::uint64_t bytesNeeded = 0;
};

// Everything libsndfile reads; mixed down to mono when asked (and always
// for more than two channels). False when the file cannot be read, holds no
// sound, or would take more than maxBytes of PCM (checked against its
// header before anything is decoded, and again as it decodes); the reason
// goes to loadFailureSet, but for maxBytes, which the caller words. The
// planes of `sound` are refilled in place: a caller that keeps one
// DecodedSample across loads spares the memory system a fresh allocation for
// every sample.
bool decodeSampleFile(const std::string& path, bool eightBit, bool mono, DecodedSample& sound,
                      std::uint64_t maxBytes = MAX_SAMPLE_BYTES);
bool decodeSampleMemory(const void* data, std::uint32_t length, bool eightBit, bool mono,
                        DecodedSample& sound, std::uint64_t maxBytes = MAX_SAMPLE_BYTES);

} // namespace engine
