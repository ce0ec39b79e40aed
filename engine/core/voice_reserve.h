// OpenAL Soft's voice storage, sized before the first play and grown by the
// engine thread ahead of need, so that no client's play pays for the growth.
#pragma once

#include "engine/core/engine_internal.h"

namespace engine {

// Voices sized at open: every sample channel a client can make up to this
// count starts without the library growing its storage. Each voice costs
// OpenAL Soft 1.19 about 22 KB, so this stays within the memory budget of a
// thousand loaded one-second samples.
inline constexpr int PRESIZED_VOICES = 1024;
// The library's starting voice count before 1.21.
inline constexpr int LIBRARY_START_VOICES = 256;

// Called once the context is current, before anything plays. Output that
// runs in real time gets PRESIZED_VOICES; output a test renders on demand,
// opened and closed over and over by tests and fuzzers, starts from the
// library's own count and is grown ahead of need all the same.
void voicesPresize(bool realTime);
// Called by the engine thread with the state lock held: the number of sources
// that may hold a voice now (made sample sources and streaming voices). Grows
// the storage once they fill it, so the next new voice finds room. Growing
// any earlier would make the plays still within the storage wait for the
// copy, which holds the library's locks.
void voicesGrowAhead(int sourcesThatMayPlay);
// True when a source count this high calls for growth; a play that makes a
// new source asks so to wake the engine thread early.
bool voicesNeedGrowth(int sourcesThatMayPlay);
// The voice count the library holds as far as the engine knows; 0 where the
// library grows without copying and nothing is done.
int voicesCapacity();
// Forgets everything at close.
void voicesReset();

} // namespace engine
