// The reverberation that 3D sample channels send to: its record (the sample
// layer's, engine/samples/sample_state.h, under the state lock), which
// BASS_SetEAXParameters sets.
#pragma once

#include "engine/core/engine_state.h"

namespace engine {

struct Reverb {
    ALuint slot = 0;
    ALuint effect = 0;
    bool created = false;
    // EFX's full reverb where the device has it, its standard reverb else.
    bool eaxReverb = false;
    EFXEAXREVERBPROPERTIES properties = EFX_REVERB_PRESET_GENERIC;
    float volume = 0.0f;
};

// True while the reverb's effect is loaded in its slot, and mixed.
bool reverbLoaded();

// The slot that 3D voices send to now: the reverb's while it can be heard,
// AL_EFFECTSLOT_NULL while it is silent or absent.
ALuint reverbSendSlot();

// How long the reverberation rings on after its last voice: its decay time
// while it can be heard, otherwise 0.
float reverbTailSeconds();

// Deletes the effect and its slot, at BASS_Free.
void reverbReleaseAll();

// A new output device is current: the reverb, if it was made, is made again
// on it with the environment and values it had.
void reverbRestore();

} // namespace engine
