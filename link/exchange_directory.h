// The server's directory, where it meets its client. Two servers polling the
// same exchange files would take each other's commands, so a server holds the
// directory open and locked for its whole run. The lock is an advisory flock
// on the directory itself, so no file of ours appears beside the client's,
// and it goes with the process however the process ends.
#pragma once

#include <ctime>
#include <string>

enum class ClaimOutcome {
    Held,
    TakenByAnother,
    // The directory could not be opened or locked for another reason.
    Unlockable,
};

struct DirectoryClaim {
    ClaimOutcome outcome;
    int error; // the errno behind Unlockable, otherwise 0
};

// Opens and locks the current directory, and remembers its absolute path.
DirectoryClaim claimExchangeDirectory();

// Closes the directory, and with it lets the lock go.
void releaseExchangeDirectory();

// The current directory's absolute path as it was when claimed.
const std::string& exchangeDirectoryPath();

// Says once on standard error that the claimed directory has been deleted:
// no client can reach the server any more. One fstat; nothing when no
// directory is held.
void reportDeletedExchangeDirectory();

// Says in one line when the claimed directory is writable by every user
// without the sticky bit, or belongs to another user: others can then put
// or replace the files the client and the server use. Folders on FAT or NTFS
// mounts look writable by all: a warning, not a refusal.
void reportSharedExchangeDirectory();

// Says in one line when a signal file was left here before the server
// started (`startedAt`, seconds since the epoch): the server takes it as the
// client's first command.
void reportLeftoverSignalFile(std::time_t startedAt);
