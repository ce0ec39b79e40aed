// The engine thread: queues the chunks the streaming thread has decoded
// (engine/voice/streaming.cpp) on their sources (or their stand-ins while
// there is no device), gives ended sample channels' sources back and the
// voices freed to virtual ones, and notices a lost device.
#pragma once

namespace engine {

// Called with the state lock not held.
void engineThreadStart();
void engineThreadStop();

// Cuts the thread's wait short: something now needs it at its busy pace.
void engineThreadWake();

// Wakes the thread only when its next round is further off than its busy
// pace: a play among many sounding ones costs no round of its own. Lock held.
void engineThreadKeepTicking();

// One round of the thread's work, with the state lock held.
void engineHousekeeping();

} // namespace engine
