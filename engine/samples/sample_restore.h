// Samples on a new output device. OpenAL keeps a sample's sound in buffers
// of the device, which go with it, and the engine keeps no second copy of
// every sample's sound: it is decoded again from the file the sample was
// loaded from, with the flags of its load, one sample at a time and without
// the state lock, so that commands go on meanwhile. A sample whose sound is
// not back yet keeps its channels virtual; one whose file cannot be decoded
// again (gone, or no longer the same sound) stays silent, with one line.
#pragma once

#include <cstdint>

namespace engine {

// Lock held, the new context current: every sample waits for its sound, and
// the listener and the reverb are made again.
void samplesRestoreOnDevice();

// Without the lock: the samples' sound decoded again, those with channels
// first, and the sample channels given real voices as soon as the sounding
// ones are back and again at the end. Stops when the device of that
// generation is no longer the output.
void samplesRestoreSound(std::uint64_t generation);

} // namespace engine
