/*
 * Claims the current directory for the server by opening it and taking a non-blocking exclusive
 * flock on that descriptor. The descriptor and the directory's absolute path are kept in one
 * file-scope record, which release resets. Later checks use that record. An fstat on the held
 * descriptor that shows a link count of zero reports the directory deleted, once per claim. The
 * other reports stat the directory for its owner and its permission bits, and lstat the signal
 * file's names to find one older than the server's start.
 */
#include "link/exchange_directory.h"
#include "diagnostics/diagnostics.h"
#include "link/exchange_names.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A client that writes its opening command and then starts its server
// leaves a signal file a moment older than the server: not an earlier run's.
constexpr std::time_t LEFTOVER_AGE_S = 2;

// A descriptor of -1 means nothing is held. deletionReported keeps the deletion line to one for
// each claim.
struct HeldDirectory {
    int descriptor = -1;
    std::string path;
    bool deletionReported = false;
};

// The claim on the served directory is the process's, from claiming it to
// releasing it at exit; nothing else may own it.
HeldDirectory held;

std::string absoluteCurrentPath() {
    std::error_code error;
    const std::filesystem::path path = std::filesystem::current_path(error);
    // When current_path fails, the remembered path falls back to the relative ".".
    return error ? std::string(".") : path.string();
}

} // namespace

DirectoryClaim claimExchangeDirectory() {
    // Releasing first means a second claim closes the earlier descriptor, and drops its lock,
    // instead of keeping both.
    releaseExchangeDirectory();
    held.path = absoluteCurrentPath();
    const int descriptor = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return {ClaimOutcome::Unlockable, errno};
    // LOCK_NB makes a second server fail at once with EWOULDBLOCK instead of waiting. errno is
    // saved before close because close may change it.
    if (flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        close(descriptor);
        if (error == EWOULDBLOCK)
            return {ClaimOutcome::TakenByAnother, 0};
        return {ClaimOutcome::Unlockable, error};
    }
    held.descriptor = descriptor;
    return {ClaimOutcome::Held, 0};
}

void releaseExchangeDirectory() {
    if (held.descriptor >= 0)
        close(held.descriptor);
    held = HeldDirectory{};
}

const std::string& exchangeDirectoryPath() {
    return held.path;
}

void reportDeletedExchangeDirectory() {
    if (held.descriptor < 0 || held.deletionReported)
        return;
    struct stat info;
    // A link count of 0 on the still-open directory means it has been removed. A failing fstat
    // reports nothing.
    if (fstat(held.descriptor, &info) != 0 || info.st_nlink != 0)
        return;
    held.deletionReported = true;
    diagnose(held.path + " has been deleted; no client can reach this server any more");
}

void reportSharedExchangeDirectory() {
    struct stat info;
    if (stat(".", &info) != 0)
        return;
    // A mode of 1777, as on /tmp, does not count because of its sticky bit; 0777 does.
    const bool everyoneWrites = (info.st_mode & S_IWOTH) != 0 && (info.st_mode & S_ISVTX) == 0;
    // Ownership is checked first, so a directory that belongs to another user gets only the
    // ownership line.
    if (info.st_uid != geteuid())
        diagnose(clientText(held.path) + " belongs to another user (uid " +
                 std::to_string(info.st_uid) +
                 "), who can put or replace the files the client and the server use here");
    else if (everyoneWrites)
        diagnose(clientText(held.path) +
                 " is writable by every user and has no sticky bit: others can put or replace "
                 "the files the client and the server use here");
}

void reportLeftoverSignalFile(std::time_t startedAt) {
    for (const std::string& name : exchangeNames(ExchangeFile::Signal)) {
        struct stat info;
        // With startedAt 100, a file modified at 98 is skipped (98 + 2 >= 100) and one modified at
        // 97 is reported as 3 s old. lstat looks at a link itself.
        if (lstat(name.c_str(), &info) != 0 || info.st_mtime + LEFTOVER_AGE_S >= startedAt)
            continue;
        diagnose(clientText(name) + " was here " + std::to_string(startedAt - info.st_mtime) +
                 " s before the server started, left by an earlier run: the server takes it and "
                 "the command file as the client's first command");
        // Only the first leftover name gets a line.
        return;
    }
}
