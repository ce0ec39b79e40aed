/*
 * Turns a speaker layout into per-channel stereo gains and applies them to interleaved 16-bit PCM.
 * defaultSpeakers gives a layout for a channel count, stereoDownmix turns it into one gain pair
 * per channel, mixToStereo folds each frame into stereo with those gains, and widenStereo then
 * rescales the side signal in place. mixToStereo steps through its input by the size of the gains
 * vector, so that vector must hold exactly one entry per source channel.
 */
#include "engine/voice/channel_mix.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace engine {

namespace {

constexpr float MINUS_3_DB = 0.70710678f;
constexpr float MINUS_6_DB = 0.5f;

// Clamping before rounding makes an out-of-range sum saturate rather than wrap: 40000.0 gives
// 32767 and -40000.0 gives -32768.
std::int16_t saturate(float value) {
    return static_cast<std::int16_t>(std::lround(std::clamp(value, -32768.0f, 32767.0f)));
}

StereoGains gainsOf(Speaker speaker, std::size_t index) {
    switch (speaker) {
    case Speaker::Mono:
    case Speaker::Centre:
        return {MINUS_3_DB, MINUS_3_DB};
    case Speaker::Left:
        return {1.0f, 0.0f};
    case Speaker::Right:
        return {0.0f, 1.0f};
    case Speaker::Lfe:
        return {0.0f, 0.0f};
    case Speaker::BackLeft:
    case Speaker::SideLeft:
        return {MINUS_3_DB, 0.0f};
    case Speaker::BackRight:
    case Speaker::SideRight:
        return {0.0f, MINUS_3_DB};
    case Speaker::BackCentre:
        return {MINUS_6_DB, MINUS_6_DB};
    case Speaker::Unknown:
        break;
    }
    // Channels of unknown place alternate by index: index 0 goes left at -3 dB, index 1 right,
    // index 2 left again.
    return index % 2 == 0 ? StereoGains{MINUS_3_DB, 0.0f} : StereoGains{0.0f, MINUS_3_DB};
}

} // namespace

std::vector<Speaker> defaultSpeakers(int channels, bool vorbisOrder) {
    using S = Speaker;
    switch (channels) {
    case 1:
        return {S::Mono};
    case 2:
        return {S::Left, S::Right};
    case 3:
        return vorbisOrder ? std::vector{S::Left, S::Centre, S::Right}
                           : std::vector{S::Left, S::Right, S::Centre};
    case 4:
        return {S::Left, S::Right, S::BackLeft, S::BackRight};
    case 5:
        return vorbisOrder ? std::vector{S::Left, S::Centre, S::Right, S::BackLeft, S::BackRight}
                           : std::vector{S::Left, S::Right, S::Centre, S::BackLeft, S::BackRight};
    case 6:
        return vorbisOrder
                   ? std::vector{S::Left, S::Centre, S::Right, S::BackLeft, S::BackRight, S::Lfe}
                   : std::vector{S::Left, S::Right, S::Centre, S::Lfe, S::BackLeft, S::BackRight};
    case 7:
        return vorbisOrder ? std::vector{S::Left,      S::Centre,     S::Right, S::SideLeft,
                                         S::SideRight, S::BackCentre, S::Lfe}
                           : std::vector{S::Left,       S::Right,    S::Centre,   S::Lfe,
                                         S::BackCentre, S::SideLeft, S::SideRight};
    case 8:
        return vorbisOrder ? std::vector{S::Left,      S::Centre,   S::Right,     S::SideLeft,
                                         S::SideRight, S::BackLeft, S::BackRight, S::Lfe}
                           : std::vector{S::Left,     S::Right,     S::Centre,   S::Lfe,
                                         S::BackLeft, S::BackRight, S::SideLeft, S::SideRight};
    default:
        break;
    }
    // Counts with no listed layout land here. A zero or negative count gives an empty vector. For
    // nine channels, the first two become Left and Right and the other seven Unknown, which
    // gainsOf then alternates from index 2.
    std::vector<Speaker> unknown(static_cast<std::size_t>(std::max(channels, 0)), S::Unknown);
    if (channels >= 2) {
        unknown[0] = S::Left;
        unknown[1] = S::Right;
    }
    return unknown;
}

std::vector<StereoGains> stereoDownmix(const std::vector<Speaker>& speakers) {
    // A lone channel takes full level on both sides, never the -3 dB that gainsOf gives Mono.
    if (speakers.size() == 1)
        return {{1.0f, 1.0f}};
    std::vector<StereoGains> gains;
    gains.reserve(speakers.size());
    for (std::size_t i = 0; i < speakers.size(); ++i)
        gains.push_back(gainsOf(speakers[i], i));
    return gains;
}

void mixToStereo(const std::int16_t* in, long frames, const std::vector<StereoGains>& gains,
                 std::int16_t* out) {
    const std::size_t channels = gains.size();
    for (long f = 0; f < frames; ++f) {
        float left = 0.0f;
        float right = 0.0f;
        // With the WAVE-order 5.0 layout and the samples L=1000, R=0, C=2000, left = 1000 + 2000 ×
        // 0.7071 ≈ 2414 and right ≈ 1414.
        for (std::size_t c = 0; c < channels; ++c) {
            const float v = in[c];
            left += v * gains[c].left;
            right += v * gains[c].right;
        }
        out[0] = saturate(left);
        out[1] = saturate(right);
        in += channels;
        out += 2;
    }
}

void widenStereo(std::int16_t* stereo, long frames, float width) {
    for (long f = 0; f < frames; ++f) {
        // With L=1000, R=0 and width 2: mid is 500 and side is 1000, giving 1500 and -500. Width 0
        // gives 500 on both sides.
        const float mid = (static_cast<float>(stereo[0]) + static_cast<float>(stereo[1])) * 0.5f;
        const float side =
            (static_cast<float>(stereo[0]) - static_cast<float>(stereo[1])) * 0.5f * width;
        stereo[0] = saturate(mid + side);
        stereo[1] = saturate(mid - side);
        stereo += 2;
    }
}

} // namespace engine
