// What the process needs from its surroundings before it serves. The server
// reports nothing to its client, so nothing around it may end it by surprise:
// not a standard error whose reader went away, not a closed descriptor that a
// library's file then takes, not a polite request to end that would leave the
// output device and a capture file half written.
#pragma once

// Opens /dev/null on any of descriptors 0, 1 and 2 that is closed, so that a
// file opened later never becomes standard error by accident.
void settleStandardDescriptors();

// A write to a pipe without a reader fails with EPIPE instead of killing the
// process.
void ignoreBrokenPipes();

// SIGTERM, SIGINT and SIGHUP request a stop (link/stop_request.h) instead of
// ending the process at once; a second one of the same kind ends it at once.
// A signal that was ignored when the process started stays ignored, as a
// server started under nohup or in the background expects.
void catchStopSignals();

// Ends the process by the signal, with the status its default action gives.
[[noreturn]] void endBySignal(int signalNumber);
