// Samples at low rates kept at twice their rate. OpenAL Soft 1.19's best
// resampler is flat to about three quarters of a sound's Nyquist frequency and
// falls steeply above: a tone at 5 kHz in an 11,025 Hz sample comes out 16 dB
// down (its linear default: 6 dB). Doubled at load by a long band-limited
// filter that keeps the whole band (flat to 90 % of the Nyquist frequency,
// nothing above it), the sound's top lies well inside the mixer's flat band.
// The price is twice the memory for such samples, and a moment at load.
#pragma once

#include "engine/voice/sample_decode.h"

namespace engine {

// True for a sample that the mixer would raise to the output's rate by a
// factor of two or more.
bool sampleWantsOversampling(int sampleRate, int outputRate);

// Refills the sound's planes at twice its rate (and doubles rate and frames);
// false, leaving it as it was, when the memory cannot be had.
bool sampleOversample(DecodedSample& sound);

} // namespace engine
