// A request to stop serving, made by a signal. Every wait of the link tests
// it once per poll and gives up, so that the main loop can shut down the way
// quit does.
#pragma once

// Safe to call from a signal handler. The number is the signal that asked.
void requestStop(int signalNumber);

bool stopRequested();

// The signal that asked to stop, or 0 when none has.
int stopSignal();

// Forgets a request: for tests that stop the link and then use it again.
void clearStopRequest();
