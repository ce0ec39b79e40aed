// A decoded sample's PCM values as floats of full scale 1.0 and back: 16-bit
// little-endian words, or unsigned 8-bit bytes that OpenAL plays as
// (byte - 128) / 128.
#pragma once

#include "engine/voice/sample_decode.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace engine {

inline constexpr float FULL_SCALE_16 = 32767.0f;
inline constexpr float FULL_SCALE_8 = 128.0f;

// libsndfile reads every format as floats of full scale 1.0, integer and
// floating-point files alike; the 16-bit value clips what lies beyond, rounds
// half away from zero, and a float file's NaN is silence. Written without a
// library call per sample: this runs for every sample of every load.
inline std::int16_t toWord16(float value) {
    if (!(value > -1.0f))
        value = value == value ? -1.0f : 0.0f;
    else if (value > 1.0f)
        value = 1.0f;
    const float scaled = value * FULL_SCALE_16;
    return static_cast<std::int16_t>(scaled + (scaled >= 0.0f ? 0.5f : -0.5f));
}

// The unsigned 8-bit value OpenAL plays as (byte - 128) / 128, rounded half
// away from zero like the 16-bit one: a sound comes out centred, with no DC
// offset to tick at its start and end, and an 8-bit file keeps its bytes.
inline std::uint8_t toByte8(float value) {
    if (!(value > -1.0f))
        value = value == value ? -1.0f : 0.0f;
    const float scaled = std::min(value * FULL_SCALE_8, FULL_SCALE_8 - 1.0f);
    return static_cast<std::uint8_t>(static_cast<int>(scaled + (scaled >= 0.0f ? 0.5f : -0.5f)) +
                                     128);
}

inline void storeSample(DecodedSample& sound, int plane, std::size_t frame, float value) {
    auto& bytes = sound.planes[static_cast<std::size_t>(plane)];
    if (sound.eightBit) {
        bytes[frame] = toByte8(value);
    } else {
        const auto bits = static_cast<std::uint16_t>(toWord16(value));
        bytes[2 * frame] = static_cast<std::uint8_t>(bits & 0xFF);
        bytes[2 * frame + 1] = static_cast<std::uint8_t>(bits >> 8);
    }
}

inline float loadSample(const DecodedSample& sound, std::size_t plane, std::size_t frame) {
    const auto& bytes = sound.planes[plane];
    if (sound.eightBit)
        return (static_cast<float>(bytes[frame]) - 128.0f) / FULL_SCALE_8;
    const auto bits = static_cast<std::uint16_t>(bytes[2 * frame] | bytes[2 * frame + 1] << 8);
    return static_cast<float>(static_cast<std::int16_t>(bits)) / FULL_SCALE_16;
}

} // namespace engine
