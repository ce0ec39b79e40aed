// The engine's 3D listener and factors: set, then committed together; and
// what OpenAL Soft is given for the client's 3D values. Their state is the
// sample layer's (engine/samples/sample_state.h), under the state lock.
#pragma once

#include "engine/engine.h"

#include "engine/core/engine_state.h"

namespace engine {

struct ThreeDState {
    BASS_3DVECTOR position{0.0f, 0.0f, 0.0f};
    BASS_3DVECTOR velocity{0.0f, 0.0f, 0.0f};
    BASS_3DVECTOR front{0.0f, 0.0f, 1.0f};
    BASS_3DVECTOR top{0.0f, 1.0f, 0.0f};
    float distanceFactor = 1.0f;
    float rolloffFactor = 1.0f;
    float dopplerFactor = 1.0f;
};

// What the listener and the factors are since the last BASS_Apply3D.
const ThreeDState& threeDCommitted();

// Back to the defaults, at BASS_Free.
void threeDReset();

// The committed listener and factors given to OpenAL again, for a new
// output device.
void threeDRestore();

// The committed factors as OpenAL Soft takes them.
struct MixerFactors {
    float metresPerUnit = 1.0f;
    float speedOfSound = SPEED_OF_SOUND_MPS; // units per second
    float doppler = 1.0f;

    bool operator==(const MixerFactors&) const = default;
};
MixerFactors mixerFactors(const ThreeDState& state);

// Engine coordinates (x right, y up, z front) to OpenAL's right-handed ones,
// as OpenAL Soft can mix them: a position within reach, a velocity under the
// bound that keeps a doppler shift within two octaves, a direction of unit
// length (or none).
void toOpenAlPosition(const BASS_3DVECTOR& v, float out[3]);
void toOpenAlVelocity(const BASS_3DVECTOR& v, const MixerFactors& factors, float out[3]);
void toOpenAlDirection(const BASS_3DVECTOR& v, float out[3]);

// A position as OpenAL Soft is given it, in engine coordinates.
BASS_3DVECTOR positionWithinReach(const BASS_3DVECTOR& v);

} // namespace engine
