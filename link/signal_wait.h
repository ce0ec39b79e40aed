// Waiting for the signal file. Where the directory's file system reports
// changes (local file systems), the wait sleeps until inotify says that the
// signal file has appeared, so that a command is seen at once and a waiting
// server never wakes for nothing. Where it may not (network and FUSE file
// systems, whose files another machine or a user-space server can create
// unseen), and whenever inotify cannot be set up, the wait tests for the
// file every 5 ms. Either way the client sees nothing but the time.
#pragma once

#include <cstdint>

// Setting this environment variable to anything but "" or "0" makes every
// wait poll, as on a network file system.
inline constexpr const char* FORCE_POLL_VARIABLE = "SOUNDSERVER_SIGNAL_POLL";

// An existence test of the signal file in the letter cases known to be
// present (link/exchange_names.h), nothing else.
bool signalFileExists();

// True when the signal file exists, false when a stop was requested first.
bool awaitSignalFile();

// True for a file system type (statfs f_type) whose changes inotify may not
// report: files made by another machine or by a user-space file server.
bool fileSystemMayMissChanges(std::int64_t type);

enum class SignalWaitMode { Inotify, Polling };

// How the wait would work in the current directory now.
SignalWaitMode signalWaitMode();
