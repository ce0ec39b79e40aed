// A request to stop serving, made by a signal. Every wait of the link tests
// it once per poll, or sleeps on stopWakeDescriptor() beside what it waits
// for, and gives up, so that the main loop can shut down the way quit does.
#pragma once

// Safe to call from a signal handler, on any thread. The number is the
// signal that asked.
void requestStop(int signalNumber);

bool stopRequested();

// The signal that asked to stop, or 0 when none has.
int stopSignal();

// Forgets a request: for tests that stop the link and then use it again.
void clearStopRequest();

// A descriptor that becomes readable once a stop is requested, for a wait
// that sleeps in poll(2); -1 when none could be made. Made on first use, by
// the thread that waits: call stopRequested() after it, before sleeping, so
// that a request made in between is not missed.
int stopWakeDescriptor();
