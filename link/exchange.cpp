#include "link/exchange.h"

#include "link/command_block.h"
#include "link/exchange_files.h"
#include "link/port0.h"
#include "link/reply_block.h"
#include "link/retry_episode.h"
#include "link/signal_mode.h"
#include "link/signal_wait.h"
#include "link/sleep.h"
#include "link/stop_request.h"

#include <cerrno>
#include <cstdio>

namespace {

bool awaitSignal() {
    if (signalMode == SignalMode::PortSignalling) {
        while (portAccess().read() == 0) {
            if (stopRequested())
                return false;
            sleepMs(PORT_POLL_MS);
        }
        return true;
    }
    return awaitSignalFile();
}

// 0 once the command block is filled, otherwise the errno that stopped it.
int readCommandFile() {
    std::FILE* file = std::fopen(COMMAND_FILE, "rb+");
    if (file == nullptr)
        return errorOrIo(errno);
    // A short file replaces only the bytes it holds; the rest of the block
    // keeps the previous command's tail.
    const std::size_t count = std::fread(commandBlock.bytes.data(), 1, COMMAND_BLOCK_SIZE, file);
    const int error = count < COMMAND_BLOCK_SIZE && std::ferror(file) != 0 ? errorOrIo(errno) : 0;
    std::fclose(file);
    return error;
}

void deleteSignalFile() {
    if (!signalFileExists())
        return;
    RetryEpisode episode{"delete", SIGNAL_FILE};
    int tries = 0;
    while (std::remove(SIGNAL_FILE) != 0) {
        const int error = errno;
        if (!signalFileExists())
            break;
        if (stopRequested())
            return;
        retryFailed(episode, error);
        if (++tries > DELETE_IMMEDIATE_TRIES)
            sleepMs(DELETE_RETRY_MS);
    }
    retrySucceeded(episode);
}

} // namespace

bool awaitCommand() {
    if (stopRequested() || !awaitSignal())
        return false;
    RetryEpisode episode{"read", COMMAND_FILE};
    for (;;) {
        const int error = readCommandFile();
        if (error == 0)
            break;
        if (stopRequested())
            return false;
        retryFailed(episode, error);
        sleepMs(FILE_RETRY_MS);
    }
    retrySucceeded(episode);
    forgetAbandonedReply();
    return true;
}

void acknowledge() {
    // A query acknowledged without its answer would hand the client an older
    // answer as this one's.
    if (replyAbandoned())
        return;
    if (signalMode == SignalMode::PortSignalling) {
        portAccess().write(0);
        portAccess().write(0);
        return;
    }
    deleteSignalFile();
    sleepMs(ACK_PAUSE_MS);
}
