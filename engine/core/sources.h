// Every OpenAL source the engine makes, for sample channels and streaming
// voices alike (streams, modules and the CD), comes from here, so that what
// each new source needs beyond OpenAL Soft's defaults is set in one place.
#pragma once

#include "engine/core/engine_state.h"

namespace engine {

// Chooses the settings for the current context; called each time a context
// is made current (the opening, and a device that returns), before any
// source is made in it. OpenAL Soft 1.19 resamples with linear interpolation
// unless told otherwise, which takes up to 6 dB off the top octave of a sound
// at a quarter of the output's rate. Sources get its best resampler (the
// 23-point band-limited sinc), unless the user's OpenAL Soft configuration
// names one in [general]: then its own default, which is the user's choice.
void sourceSettingsChoose();

// The resampler chosen for new sources (an index of AL_SOFT_source_resampler),
// or -1 when sources keep OpenAL Soft's default; benchmarks give their own
// sources the same.
int sourceResampler();

// A new source with the engine's settings, or 0 when OpenAL refuses one.
// State lock held. Multi-channel buffers play straight to the speakers
// (direct channels); mono ones are placed in space as always.
ALuint sourceCreate();

} // namespace engine
