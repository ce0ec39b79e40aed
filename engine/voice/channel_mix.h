// What a streaming voice hears of a source with any channel count: every
// voice plays stereo, so a mono source sounds at full level on both sides
// (as a centred sample does) and a surround source is mixed down.
#pragma once

#include <cstdint>
#include <vector>

namespace engine {

// Where a channel of a source is meant to sound.
enum class Speaker {
    Unknown,
    Mono,
    Left,
    Right,
    Centre,
    Lfe,
    BackLeft,
    BackRight,
    BackCentre,
    SideLeft,
    SideRight,
};

// The layouts of files that say nothing of their channels: WAVE order (WAV,
// FLAC, AIFF, CAF), or Vorbis order (Ogg Vorbis and Opus), by channel count.
std::vector<Speaker> defaultSpeakers(int channels, bool vorbisOrder);

struct StereoGains {
    float left = 0.0f;
    float right = 0.0f;
};

// The standard downmix to stereo: fronts to their side, the centre to both
// sides at -3 dB, surrounds to their side at -3 dB, the back centre to both
// at -6 dB; the LFE channel is left out, as every stereo downmix does. A
// lone mono channel plays at full level on both sides. Channels of no known
// place take turns left and right at -3 dB.
std::vector<StereoGains> stereoDownmix(const std::vector<Speaker>& speakers);

// frames of `gains.size()` interleaved channels into interleaved stereo,
// saturating at the 16-bit range.
void mixToStereo(const std::int16_t* in, long frames, const std::vector<StereoGains>& gains,
                 std::int16_t* out);

// Scales the difference of the two sides of interleaved stereo by width:
// 0 is mono, 1 leaves it as it is, 2 twice as wide (saturating).
void widenStereo(std::int16_t* stereo, long frames, float width);

} // namespace engine
