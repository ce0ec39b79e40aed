// The reverberation that 3D sample channels send to (its state is the core's
// Reverb record; BASS_SetEAXParameters sets it).
#pragma once

namespace engine {

// Deletes the effect and its slot, at BASS_Free.
void reverbReleaseAll();

// A new output device is current: the reverb, if it was made, is made again
// on it with the environment and values it had.
void reverbRestore();

} // namespace engine
