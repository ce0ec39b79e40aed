#include "link/exchange_directory.h"
#include "diagnostics/diagnostics.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct HeldDirectory {
    int descriptor = -1;
    std::string path;
    bool deletionReported = false;
};

HeldDirectory held;

std::string absoluteCurrentPath() {
    std::error_code error;
    const std::filesystem::path path = std::filesystem::current_path(error);
    return error ? std::string(".") : path.string();
}

} // namespace

DirectoryClaim claimExchangeDirectory() {
    releaseExchangeDirectory();
    held.path = absoluteCurrentPath();
    const int descriptor = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return {ClaimOutcome::Unlockable, errno};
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
    if (fstat(held.descriptor, &info) != 0 || info.st_nlink != 0)
        return;
    held.deletionReported = true;
    diagnose(held.path + " has been deleted; no client can reach this server any more");
}
