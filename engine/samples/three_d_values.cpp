// What OpenAL Soft is given for the client's 3D values. It takes any finite
// float, but mixes some of them badly: it normalises vectors through their
// squared length, which overflows for huge ones (a listener facing such a
// vector loses its frame and hears every source in the centre, and points of
// opposite huge coordinates lie infinitely far apart); a source or listener
// at or above the speed of sound shrieks at its highest pitch or freezes; and
// the reverb's speed of sound decides how fast its high band may decay.
#include "engine/samples/three_d.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

// A micrometre per unit: no client measures finer. A distance factor below it
// (0 included) is taken as it, so that the speed of sound in units per second
// stays finite.
constexpr float MIN_METRES_PER_UNIT = 1e-6f;
// Far beyond the furthest maximum distance a sound has (1e9 units): there
// every sound is at its quietest already, and the squared distance between
// two such points still fits in a float.
constexpr float MOST_COORDINATE = 1e15f;
// A speed of at most 0.6 of the speed of sound, for the listener and the
// source alike, keeps the doppler shift (c - vl) / (c - vs) between
// 0.4 / 1.6 and 1.6 / 0.4: two octaves down or up at most, however fast
// either moves.
constexpr double MOST_SPEED_SHARE = 0.6;

double length(const BASS_3DVECTOR& v) {
    return std::hypot(static_cast<double>(v.x), static_cast<double>(v.y), static_cast<double>(v.z));
}

void scaledToOpenAl(const BASS_3DVECTOR& v, double scale, float out[3]) {
    out[0] = static_cast<float>(v.x * scale);
    out[1] = static_cast<float>(v.y * scale);
    out[2] = static_cast<float>(-v.z * scale);
}

} // namespace

MixerFactors mixerFactors(const ThreeDState& state) {
    MixerFactors factors;
    factors.metresPerUnit = std::max(state.distanceFactor, MIN_METRES_PER_UNIT);
    // OpenAL Soft's reverb limits its high band's decay by air absorption at
    // its speed of sound times metres per unit: that product stays the real
    // speed of sound whatever the client's unit.
    factors.speedOfSound = SPEED_OF_SOUND_MPS / factors.metresPerUnit;
    // A distance factor of 0 puts every point at one place: sound arrives at
    // once and nothing shifts in pitch.
    factors.doppler = state.distanceFactor > 0.0f ? state.dopplerFactor : 0.0f;
    return factors;
}

BASS_3DVECTOR positionWithinReach(const BASS_3DVECTOR& v) {
    return {std::clamp(v.x, -MOST_COORDINATE, MOST_COORDINATE),
            std::clamp(v.y, -MOST_COORDINATE, MOST_COORDINATE),
            std::clamp(v.z, -MOST_COORDINATE, MOST_COORDINATE)};
}

void toOpenAlPosition(const BASS_3DVECTOR& v, float out[3]) {
    scaledToOpenAl(positionWithinReach(v), 1.0, out);
}

void toOpenAlVelocity(const BASS_3DVECTOR& v, const MixerFactors& factors, float out[3]) {
    // Without doppler a velocity changes nothing but must still be a number
    // OpenAL Soft can rotate into the listener's frame.
    double most = MOST_COORDINATE;
    if (factors.doppler > 0.0f)
        most = std::min(most, MOST_SPEED_SHARE * factors.speedOfSound / factors.doppler);
    const double speed = length(v);
    scaledToOpenAl(v, speed > most ? most / speed : 1.0, out);
}

void toOpenAlDirection(const BASS_3DVECTOR& v, float out[3]) {
    const double size = length(v);
    scaledToOpenAl(v, size > 0.0 && std::isfinite(size) ? 1.0 / size : 0.0, out);
}

} // namespace engine
