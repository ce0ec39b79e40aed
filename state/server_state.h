// The server's state: everything its commands read and change between one
// command and the next. The lifecycle owns the one record of a running
// server and hands it to every handler with the command; tests, fuzzers and
// benchmarks build their own.
#pragma once

#include "link/command_block.h"
#include "link/command_outcome.h"
#include "link/reply_block.h"
#include "link/signal_mode.h"
#include "samples/flat_listener.h"
#include "samples/sample_table.h"
#include "tracks/track_table.h"

struct ServerState {
    // Refilled from the command file, never cleared: a short command file
    // leaves the rest of the previous command in place.
    CommandBlock command;
    // Zero at start and never cleared: a query writes its answer over the
    // previous one.
    ReplyBlock reply;
    // What the engine gave back to the command being carried out.
    CommandOutcome outcome;
    // Chosen once at start-up from the configuration file.
    SignalMode signalMode = SignalMode::FileSignalling;
    // True unless the opening command asked the engine for 3D; a 3D play then
    // falls back to a plain play.
    bool no3D = true;
    FlatScene flat;
    SampleTable samples;
    TrackTable tracks;
};
