// What the trace costs a client: the same commands sent to two servers, one
// writing a trace and one not, in interleaved rounds.
#pragma once

// Prints the comparison table; returns false when a server did not take the
// commands.
bool compareTraceOverhead(int rounds, int iterationsPerRound);
