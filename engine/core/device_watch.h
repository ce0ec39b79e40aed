// Losing the output device and getting it back.
//
// OpenAL Soft 1.19 reports a lost device through ALC_EXT_disconnect
// (ALC_CONNECTED turns 0 within milliseconds of the loss); every source then
// stops and forgets its offset, and the device cannot be revived. The engine
// notices the loss in every round of the engine thread and before any play
// or resume. From then on every voice keeps time by its own clock: positions
// advance in real time, sounds end when they would have ended, and nothing
// runs through faster than real time. The old device stays current, so that
// what a client loads meanwhile still finds a context.
//
// The device thread tries to open the output again about every half second,
// without the state lock, so that an open that blocks never stalls a
// command; it does the same while the engine plays silently because no
// device opened at BASS_Init. Once one opens it takes the state lock, closes
// the old device and makes everything again on the new one: the voices of
// streams, modules and the CD where their clocks are, the listener, the
// reverb and the volumes at once; then, without the lock, the samples' sound
// decoded again, and real voices for the sample channels.
#pragma once

#include <cstdint>

namespace engine {

// Lock held. True while the output device is gone; notices a loss first.
bool outputLost();

// Lock held: whether the restoring begun for the device of that generation
// should go on (it is still the output, and the engine is not closing).
bool outputStillRestoring(std::uint64_t generation);

// Lock not held: the device thread, for real-time output.
void deviceWatchStart();
void deviceWatchStop();

} // namespace engine
