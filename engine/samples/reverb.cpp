// Reverberation: one EFX reverb in one auxiliary slot that channels played in
// 3D send to, set by environment (a classic preset) and three values.
#include "engine/samples/reverb.h"

#include "engine/core/engine_internal.h"
#include "engine/samples/sample_channels.h"
#include "engine/samples/sample_state.h"
#include "engine/samples/three_d.h"

#include <algorithm>
#include <array>
#include <cmath>

using namespace engine;

namespace {

// The classic environments in their numbering, 0 generic to 25 psychotic.
const std::array<EFXEAXREVERBPROPERTIES, 26> environmentPresets{{
    EFX_REVERB_PRESET_GENERIC,    EFX_REVERB_PRESET_PADDEDCELL,
    EFX_REVERB_PRESET_ROOM,       EFX_REVERB_PRESET_BATHROOM,
    EFX_REVERB_PRESET_LIVINGROOM, EFX_REVERB_PRESET_STONEROOM,
    EFX_REVERB_PRESET_AUDITORIUM, EFX_REVERB_PRESET_CONCERTHALL,
    EFX_REVERB_PRESET_CAVE,       EFX_REVERB_PRESET_ARENA,
    EFX_REVERB_PRESET_HANGAR,     EFX_REVERB_PRESET_CARPETEDHALLWAY,
    EFX_REVERB_PRESET_HALLWAY,    EFX_REVERB_PRESET_STONECORRIDOR,
    EFX_REVERB_PRESET_ALLEY,      EFX_REVERB_PRESET_FOREST,
    EFX_REVERB_PRESET_CITY,       EFX_REVERB_PRESET_MOUNTAINS,
    EFX_REVERB_PRESET_QUARRY,     EFX_REVERB_PRESET_PLAIN,
    EFX_REVERB_PRESET_PARKINGLOT, EFX_REVERB_PRESET_SEWERPIPE,
    EFX_REVERB_PRESET_UNDERWATER, EFX_REVERB_PRESET_DRUGGED,
    EFX_REVERB_PRESET_DIZZY,      EFX_REVERB_PRESET_PSYCHOTIC,
}};

constexpr std::int32_t KEEP_ENVIRONMENT = -1;
// EFX's decay range; the mixer clamps each band's decay time to it as well.
constexpr float MIN_DECAY_S = 0.1f;
constexpr float MAX_DECAY_S = 20.0f;
// EFX takes no band decay ratio below 0.1.
constexpr float MIN_BAND_RATIO = 0.1f;
constexpr float EVEN_DAMPING = 1.0f;
constexpr float MAX_DAMPING = 2.0f;
// OpenAL Soft 1.19 aborts the process (an assertion in its filter set-up)
// when a late reverb line's high or low band decays more than five decades
// faster than its middle band over one pass of the line:
// 0.001^(L * (1/bandDecay - 1/decay)), with lines of up to L = 0.211 s at
// full density. Holding each band's decay at or above the shortest safe one
// keeps that under 4.8 decades; the mixer clamps band decays below 0.1 s
// anyway, so short environments sound as before.
constexpr float LONGEST_LATE_LINE_S = 0.211f;
constexpr float MOST_DECADES = 4.8f;
// The mixer damps a band with one first-order low- or high-pass per pass of
// a late line, set by the band's gain at its reference frequency (250 Hz,
// 5 kHz). Asked for much more than that gain, the filter cuts the middle
// band as well: a low band set to decay ten times faster than a 1 s middle
// band took the middle's decay down to a third, a high band at a tenth of a
// 1.5 s decay took it down to 0.5 s. A low band decaying at most one decade
// per pass faster than the middle band, a high band at most 0.7 (the high
// pass's slope reaches 1 kHz further), keep the middle band's decay within
// about 10% at 1 kHz from 22,050 to 48,000 Hz, while at the extremes the
// damped band still dies several times faster than the middle.
constexpr float MOST_DECADES_LOW_BAND = 1.0f;
constexpr float MOST_DECADES_HIGH_BAND = 0.7f;
// OpenAL Soft's late line and all-pass lengths at the lowest density, in
// seconds; density d stretches both by 1 + 9 d, and the echo depth draws
// the line towards the echo time.
constexpr float LONGEST_LATE_LINE_BASE_S = 0.01941936f;
constexpr float LONGEST_LATE_ALLPASS_BASE_S = 0.00161828f;
constexpr float DENSITY_STRETCH = 9.0f;

// The longest pass through the mixer's late reverb for these properties.
float longestLatePass(const EFXEAXREVERBPROPERTIES& p) {
    const float stretch = 1.0f + DENSITY_STRETCH * p.flDensity;
    const float line = LONGEST_LATE_LINE_BASE_S * stretch;
    return line + (p.flEchoTime - line) * p.flEchoDepth + LONGEST_LATE_ALLPASS_BASE_S * stretch;
}

// The shortest decay a band decaying `decades` faster than the middle band
// per pass of a line `pass` seconds long may have.
float shortestBandDecay(float decay, float decades, float pass) {
    return 1.0f / (decades / (3.0f * pass) + 1.0f / decay);
}

// The shortest decay the low or the high band may have: what keeps the
// mixer from failing and the middle band's decay as asked.
float shortestSafeBandDecay(const EFXEAXREVERBPROPERTIES& p, float decadesKeepingMiddle) {
    return std::max(shortestBandDecay(p.flDecayTime, MOST_DECADES, LONGEST_LATE_LINE_S),
                    shortestBandDecay(p.flDecayTime, decadesKeepingMiddle, longestLatePass(p)));
}

// A band's decay time as the mixer works it out from the middle band's.
float bandDecay(float decay, float ratio) {
    return std::clamp(decay * ratio, MIN_DECAY_S, MAX_DECAY_S);
}

// The high band's ratio after the mixer's limit by air absorption: the high
// band never rings longer than the air lets it. The mixer works the limit out
// at its speed of sound times metres per unit, which the 3D factors keep at
// the real speed of sound.
float mixedHighRatio(const EFXEAXREVERBPROPERTIES& p) {
    if (p.iDecayHFLimit == AL_FALSE || !(p.flAirAbsorptionGainHF < 1.0f))
        return p.flDecayHFRatio;
    const float decayLength = std::log10(p.flAirAbsorptionGainHF) * p.flDecayTime / -3.0f;
    return std::min(1.0f / (decayLength * SPEED_OF_SOUND_MPS), p.flDecayHFRatio);
}

// The client's damping d, 0 to 2, as EAX reverb's band decay ratios (the
// middle band always decays in the decay time asked for):
//   d <= 1: high band ratio d, low band ratio 1 (0: highs decay fastest);
//   d >= 1: low band ratio 2 - d, high band ratio 1 (2: lows decay fastest);
// each ratio at least 0.1, EFX's least, and raised further by
// keepBandsMixable where the mixer could not keep the middle band's decay
// or would fail. NaN or below 0 leaves both ratios as they are.
void takeDamping(EFXEAXREVERBPROPERTIES& p, float damping) {
    if (std::isnan(damping) || damping < 0.0f)
        return;
    const float d = std::min(damping, MAX_DAMPING);
    p.flDecayHFRatio = std::max(std::min(d, EVEN_DAMPING), MIN_BAND_RATIO);
    p.flDecayLFRatio = std::max(std::min(MAX_DAMPING - d, EVEN_DAMPING), MIN_BAND_RATIO);
}

// Neither band rings longer than the middle one: OpenAL Soft 1.19's late
// reverb lines then boost a band in their feedback, and a later drop of the
// decay time sets the tail ringing ever louder. The low and high bands'
// ratios are raised where a band would decay too fast for the mixer, and the
// air absorption limit is lifted where that alone would make the high band
// decay too fast.
void keepBandsMixable(EFXEAXREVERBPROPERTIES& p) {
    const auto leastRatio = [&](float shortest) {
        return std::clamp(shortest / p.flDecayTime, MIN_BAND_RATIO, EVEN_DAMPING);
    };
    const float shortestLow = shortestSafeBandDecay(p, MOST_DECADES_LOW_BAND);
    const float shortestHigh = shortestSafeBandDecay(p, MOST_DECADES_HIGH_BAND);
    p.flDecayLFRatio = std::clamp(p.flDecayLFRatio, leastRatio(shortestLow), EVEN_DAMPING);
    p.flDecayHFRatio = std::clamp(p.flDecayHFRatio, leastRatio(shortestHigh), EVEN_DAMPING);
    if (bandDecay(p.flDecayTime, mixedHighRatio(p)) < shortestHigh)
        p.iDecayHFLimit = AL_FALSE;
}

// A tail falls 60 dB over a handful of passes through the late reverb's
// lines at most: with lines of 0.2 s (the generic environment's), a 0.3 s
// decay fell in two steps and measured a quarter too long. Where the decay
// is shorter than six passes of the longest line, the density, which sets
// the lines' length (the size of the room), is lowered until it is not; a
// room with so short a decay is a small one.
constexpr float LEAST_PASSES_PER_DECAY = 6.0f;

void keepLinesShort(EFXEAXREVERBPROPERTIES& p) {
    const float longest = p.flDecayTime / LEAST_PASSES_PER_DECAY;
    const float fixedPart = p.flEchoTime * p.flEchoDepth;
    const float perStretch =
        LONGEST_LATE_LINE_BASE_S * (1.0f - p.flEchoDepth) + LONGEST_LATE_ALLPASS_BASE_S;
    const float stretch = (longest - fixedPart) / perStretch;
    p.flDensity = std::clamp((stretch - 1.0f) / DENSITY_STRETCH, 0.0f, p.flDensity);
}

// What the mixer is given for the properties a client chose: the band
// ratios and the density as it can mix them. The chosen ones are kept, so
// that a later change of one value starts from them again.
EFXEAXREVERBPROPERTIES mixable(EFXEAXREVERBPROPERTIES p) {
    keepBandsMixable(p);
    keepLinesShort(p);
    return p;
}

Reverb& theReverb() {
    return sampleState().reverb;
}

void loadProperties(const Reverb& r) {
    const EFXEAXREVERBPROPERTIES p = mixable(r.properties);
    if (r.eaxReverb) {
        alEffectf(r.effect, AL_EAXREVERB_DENSITY, p.flDensity);
        alEffectf(r.effect, AL_EAXREVERB_DIFFUSION, p.flDiffusion);
        alEffectf(r.effect, AL_EAXREVERB_GAIN, p.flGain);
        alEffectf(r.effect, AL_EAXREVERB_GAINHF, p.flGainHF);
        alEffectf(r.effect, AL_EAXREVERB_GAINLF, p.flGainLF);
        alEffectf(r.effect, AL_EAXREVERB_DECAY_TIME, p.flDecayTime);
        alEffectf(r.effect, AL_EAXREVERB_DECAY_HFRATIO, p.flDecayHFRatio);
        alEffectf(r.effect, AL_EAXREVERB_DECAY_LFRATIO, p.flDecayLFRatio);
        alEffectf(r.effect, AL_EAXREVERB_REFLECTIONS_GAIN, p.flReflectionsGain);
        alEffectf(r.effect, AL_EAXREVERB_REFLECTIONS_DELAY, p.flReflectionsDelay);
        alEffectfv(r.effect, AL_EAXREVERB_REFLECTIONS_PAN, p.flReflectionsPan);
        alEffectf(r.effect, AL_EAXREVERB_LATE_REVERB_GAIN, p.flLateReverbGain);
        alEffectf(r.effect, AL_EAXREVERB_LATE_REVERB_DELAY, p.flLateReverbDelay);
        alEffectfv(r.effect, AL_EAXREVERB_LATE_REVERB_PAN, p.flLateReverbPan);
        alEffectf(r.effect, AL_EAXREVERB_ECHO_TIME, p.flEchoTime);
        alEffectf(r.effect, AL_EAXREVERB_ECHO_DEPTH, p.flEchoDepth);
        alEffectf(r.effect, AL_EAXREVERB_MODULATION_TIME, p.flModulationTime);
        alEffectf(r.effect, AL_EAXREVERB_MODULATION_DEPTH, p.flModulationDepth);
        alEffectf(r.effect, AL_EAXREVERB_AIR_ABSORPTION_GAINHF, p.flAirAbsorptionGainHF);
        alEffectf(r.effect, AL_EAXREVERB_HFREFERENCE, p.flHFReference);
        alEffectf(r.effect, AL_EAXREVERB_LFREFERENCE, p.flLFReference);
        alEffectf(r.effect, AL_EAXREVERB_ROOM_ROLLOFF_FACTOR, p.flRoomRolloffFactor);
        alEffecti(r.effect, AL_EAXREVERB_DECAY_HFLIMIT, p.iDecayHFLimit);
    } else {
        alEffectf(r.effect, AL_REVERB_DENSITY, p.flDensity);
        alEffectf(r.effect, AL_REVERB_DIFFUSION, p.flDiffusion);
        alEffectf(r.effect, AL_REVERB_GAIN, p.flGain);
        alEffectf(r.effect, AL_REVERB_GAINHF, p.flGainHF);
        alEffectf(r.effect, AL_REVERB_DECAY_TIME, p.flDecayTime);
        alEffectf(r.effect, AL_REVERB_DECAY_HFRATIO, p.flDecayHFRatio);
        alEffectf(r.effect, AL_REVERB_REFLECTIONS_GAIN, p.flReflectionsGain);
        alEffectf(r.effect, AL_REVERB_REFLECTIONS_DELAY, p.flReflectionsDelay);
        alEffectf(r.effect, AL_REVERB_LATE_REVERB_GAIN, p.flLateReverbGain);
        alEffectf(r.effect, AL_REVERB_LATE_REVERB_DELAY, p.flLateReverbDelay);
        alEffectf(r.effect, AL_REVERB_AIR_ABSORPTION_GAINHF, p.flAirAbsorptionGainHF);
        alEffectf(r.effect, AL_REVERB_ROOM_ROLLOFF_FACTOR, p.flRoomRolloffFactor);
        alEffecti(r.effect, AL_REVERB_DECAY_HFLIMIT, p.iDecayHFLimit);
    }
}

// A changed effect reaches the sound only when loaded into the slot again.
bool applyReverb(const Reverb& r) {
    alGetError();
    loadProperties(r);
    alAuxiliaryEffectSloti(r.slot, AL_EFFECTSLOT_EFFECT, static_cast<ALint>(r.effect));
    alAuxiliaryEffectSlotf(r.slot, AL_EFFECTSLOT_GAIN, r.volume);
    return alGetError() == AL_NO_ERROR;
}

void destroyReverb(Reverb& r) {
    if (r.slot != 0) {
        alAuxiliaryEffectSloti(r.slot, AL_EFFECTSLOT_EFFECT, AL_EFFECT_NULL);
        alDeleteAuxiliaryEffectSlots(1, &r.slot);
    }
    if (r.effect != 0)
        alDeleteEffects(1, &r.effect);
    r = Reverb{};
}

bool createReverb(Reverb& r) {
    alGetError();
    alGenAuxiliaryEffectSlots(1, &r.slot);
    if (alGetError() != AL_NO_ERROR) {
        r.slot = 0;
        return false;
    }
    alGenEffects(1, &r.effect);
    if (alGetError() != AL_NO_ERROR) {
        r.effect = 0;
        destroyReverb(r);
        return false;
    }
    alEffecti(r.effect, AL_EFFECT_TYPE, AL_EFFECT_EAXREVERB);
    r.eaxReverb = alGetError() == AL_NO_ERROR;
    if (!r.eaxReverb) {
        alEffecti(r.effect, AL_EFFECT_TYPE, AL_EFFECT_REVERB);
        if (alGetError() != AL_NO_ERROR) {
            destroyReverb(r);
            return false;
        }
    }
    // Until a client chooses an environment, 3D channels play dry.
    r.properties = environmentPresets[0];
    r.volume = 0.0f;
    if (!applyReverb(r)) {
        destroyReverb(r);
        return false;
    }
    r.created = true;
    return true;
}

// A value below 0 (or not a number) leaves the current one; others are
// clamped into range.
void takeValue(float& current, float given, float low, float high) {
    if (std::isnan(given) || given < 0.0f)
        return;
    current = std::clamp(given, low, high);
}

// The slot, created on first use; AL_EFFECTSLOT_NULL when the engine has no
// EFX or no 3D.
ALuint reverbSlot() {
    const OutputState& out = output();
    if (!out.initialised || !out.has3D || !out.hasEfx)
        return AL_EFFECTSLOT_NULL;
    if (!theReverb().created && !createReverb(theReverb()))
        return AL_EFFECTSLOT_NULL;
    return theReverb().slot;
}

} // namespace

namespace engine {

bool reverbLoaded() {
    return theReverb().created;
}

ALuint reverbSendSlot() {
    const Reverb& r = theReverb();
    return r.created && r.volume > 0.0f ? r.slot : AL_EFFECTSLOT_NULL;
}

float reverbTailSeconds() {
    return reverbSendSlot() != AL_EFFECTSLOT_NULL ? theReverb().properties.flDecayTime : 0.0f;
}

void reverbReleaseAll() {
    destroyReverb(theReverb());
}

void reverbRestore() {
    if (!theReverb().created)
        return;
    // The slot and effect were the old device's.
    const Reverb kept = theReverb();
    theReverb() = Reverb{};
    if (!output().hasEfx || !createReverb(theReverb()))
        return;
    theReverb().properties = kept.properties;
    theReverb().volume = kept.volume;
    if (!applyReverb(theReverb()))
        destroyReverb(theReverb());
}

} // namespace engine

int BASS_SetEAXParameters(std::int32_t environment, float volume, float decay, float damping) {
    Guard guard(stateMutex());
    if (environment < KEEP_ENVIRONMENT ||
        environment >= static_cast<std::int32_t>(environmentPresets.size()))
        return 0;
    if (reverbSlot() == AL_EFFECTSLOT_NULL)
        return 0;
    Reverb wanted = theReverb();
    if (environment != KEEP_ENVIRONMENT)
        wanted.properties = environmentPresets[static_cast<std::size_t>(environment)];
    takeValue(wanted.volume, volume, 0.0f, 1.0f);
    takeValue(wanted.properties.flDecayTime, decay, MIN_DECAY_S, MAX_DECAY_S);
    takeDamping(wanted.properties, damping);
    if (!applyReverb(wanted)) {
        applyReverb(theReverb());
        return 0;
    }
    const ALuint sendBefore = reverbSendSlot();
    theReverb() = wanted;
    // A silent environment costs every 3D voice a reverb pass for nothing:
    // voices send to the slot only while it can be heard.
    if (reverbSendSlot() != sendBefore)
        samplesSetReverbSend(reverbSendSlot());
    return 1;
}
