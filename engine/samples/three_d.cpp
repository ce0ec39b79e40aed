// The 3D listener and factors. Changes wait until BASS_Apply3D, which
// commits them to OpenAL in one deferred batch.
#include "engine/samples/three_d.h"
#include "engine/core/engine_state.h"

#include "engine/samples/sample_state.h"
#include "engine/samples/sample_voices.h"

#include <algorithm>
#include <cmath>

using namespace engine;

namespace {

constexpr float MAX_FACTOR = 10.0f;
// Below this two orientation vectors of unit length count as parallel.
constexpr double MIN_ORIENTATION_AREA = 1e-6;

ThreeDState& pending() {
    return sampleState().threeDPending;
}

ThreeDState& committed() {
    return sampleState().threeDCommitted;
}

bool finite(const BASS_3DVECTOR& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Worked out on unit vectors in double precision, so that no size of the
// client's vectors overflows the test.
bool usableOrientation(const BASS_3DVECTOR& front, const BASS_3DVECTOR& top) {
    if (!finite(front) || !finite(top))
        return false;
    float f[3];
    float t[3];
    toOpenAlDirection(front, f);
    toOpenAlDirection(top, t);
    const double cx = double{f[1]} * t[2] - double{f[2]} * t[1];
    const double cy = double{f[2]} * t[0] - double{f[0]} * t[2];
    const double cz = double{f[0]} * t[1] - double{f[1]} * t[0];
    return std::sqrt(cx * cx + cy * cy + cz * cz) > MIN_ORIENTATION_AREA;
}

// Negative or NaN: leave as it is.
bool takeFactor(float value, float& factor) {
    if (!(value >= 0.0f))
        return value < 0.0f;
    factor = std::min(value, MAX_FACTOR);
    return true;
}

// The listener and the factors as OpenAL Soft takes them.
void commitListener(const ThreeDState& state) {
    const MixerFactors factors = mixerFactors(state);
    float values[6];
    toOpenAlPosition(state.position, values);
    alListenerfv(AL_POSITION, values);
    toOpenAlVelocity(state.velocity, factors, values);
    alListenerfv(AL_VELOCITY, values);
    toOpenAlDirection(state.front, values);
    toOpenAlDirection(state.top, values + 3);
    alListenerfv(AL_ORIENTATION, values);
    alListenerf(AL_METERS_PER_UNIT, factors.metresPerUnit);
    alDopplerFactor(factors.doppler);
    alSpeedOfSound(factors.speedOfSound);
}

} // namespace

namespace engine {

const ThreeDState& threeDCommitted() {
    return committed();
}

void threeDReset() {
    pending() = ThreeDState{};
    committed() = ThreeDState{};
}

void threeDRestore() {
    commitListener(committed());
}

} // namespace engine

int BASS_Set3DFactors(float distance, float rolloff, float doppler) {
    Guard guard(stateMutex());
    if (!output().initialised)
        return 0;
    bool ok = takeFactor(distance, pending().distanceFactor);
    ok = takeFactor(rolloff, pending().rolloffFactor) && ok;
    ok = takeFactor(doppler, pending().dopplerFactor) && ok;
    return ok ? 1 : 0;
}

int BASS_Set3DPosition(const BASS_3DVECTOR* position, const BASS_3DVECTOR* velocity,
                       const BASS_3DVECTOR* front, const BASS_3DVECTOR* top) {
    Guard guard(stateMutex());
    if (!output().initialised)
        return 0;
    bool ok = true;
    if (position != nullptr) {
        ok = finite(*position);
        if (ok)
            pending().position = *position;
    }
    if (velocity != nullptr) {
        const bool usable = finite(*velocity);
        if (usable)
            pending().velocity = *velocity;
        ok = ok && usable;
    }
    if (front != nullptr || top != nullptr) {
        const BASS_3DVECTOR newFront = front != nullptr ? *front : pending().front;
        const BASS_3DVECTOR newTop = top != nullptr ? *top : pending().top;
        const bool usable = usableOrientation(newFront, newTop);
        if (usable) {
            pending().front = newFront;
            pending().top = newTop;
        }
        ok = ok && usable;
    }
    return ok ? 1 : 0;
}

void BASS_Apply3D() {
    Guard guard(stateMutex());
    if (!output().initialised)
        return;
    const MixerFactors factors = mixerFactors(pending());
    alDeferUpdatesSOFT();
    commitListener(pending());
    if (pending().rolloffFactor != committed().rolloffFactor)
        sampleChannelsSetRolloff(pending().rolloffFactor);
    // A channel's velocity bound follows the speed of sound and the doppler
    // factor.
    if (factors != mixerFactors(committed()))
        sampleChannelsSetVelocity(factors);
    alProcessUpdatesSOFT();
    committed() = pending();
    // Distances changed: which channels are the quietest may have too.
    sampleVoicesReorder();
}
