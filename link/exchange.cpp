#include "link/exchange.h"

#include "diagnostics/diagnostics.h"
#include "file_access/checked_open.h"
#include "link/command_block.h"
#include "link/exchange_files.h"
#include "link/exchange_names.h"
#include "link/port0.h"
#include "link/reply_block.h"
#include "link/retry_episode.h"
#include "link/signal_mode.h"
#include "link/signal_wait.h"
#include "link/sleep.h"
#include "link/stop_request.h"

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What the latest read of the command file found, for the trace of the same
// command; main thread only, and part of the one exchange a process serves.
std::size_t commandBytesRead = COMMAND_BLOCK_SIZE;

bool awaitSignal(SignalMode mode) {
    if (mode == SignalMode::PortSignalling) {
        while (portAccess().read() == 0) {
            if (stopRequested())
                return false;
            sleepMs(PORT_POLL_MS);
        }
        return true;
    }
    return awaitSignalFile();
}

// Of the command file's names, the one written last.
const std::string& commandFileName() {
    const std::vector<std::string>& names = exchangeNames(ExchangeFile::Command);
    const std::string* newest = &names.front();
    timespec newestTime{};
    for (const std::string& name : names) {
        struct stat info;
        if (names.size() == 1 || lstat(name.c_str(), &info) != 0)
            continue;
        if (info.st_mtim.tv_sec > newestTime.tv_sec ||
            (info.st_mtim.tv_sec == newestTime.tv_sec &&
             info.st_mtim.tv_nsec > newestTime.tv_nsec)) {
            newest = &name;
            newestTime = info.st_mtim;
        }
    }
    return *newest;
}

int refusalCode(const CheckedFile& file) {
    switch (file.refusal) {
    case OpenRefusal::None:
        return 0;
    case OpenRefusal::Link:
        return REFUSED_LINK;
    case OpenRefusal::NotRegular:
        return REFUSED_NOT_REGULAR;
    case OpenRefusal::Failed:
    case OpenRefusal::SeveralLinks:
    case OpenRefusal::OtherOwner:
        break;
    }
    return errorOrIo(file.errorNumber);
}

// 0 once the command block is filled, otherwise the errno (or refusal) that
// stopped it. The file is never opened through a link, and only a regular
// file is read: a FIFO in its place would hold the server for ever.
int readCommandFile(CommandBlock& block, const std::string& name) {
    CheckedFile file = openOwnFileToRead(name);
    if (file.descriptor < 0)
        return refusalCode(file);
    // A short file replaces only the bytes it holds; the rest of the block
    // keeps the previous command's tail.
    std::size_t count = 0;
    int error = 0;
    while (count < COMMAND_BLOCK_SIZE) {
        const ssize_t got =
            read(file.descriptor, block.bytes.data() + count, COMMAND_BLOCK_SIZE - count);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            error = errorOrIo(errno);
        if (got <= 0)
            break;
        count += static_cast<std::size_t>(got);
    }
    checkedClose(file);
    commandBytesRead = count;
    return error;
}

// A client that creates the signal file before it has closed the command
// file leaves the bytes inside its own process (DOSBox keeps them until the
// DOS program closes the file): the server reads what is on disk, by the
// short-file rule, and says once why that may not be what was meant.
void reportShortCommandFile(const std::string& name) {
    if (commandBytesRead >= COMMAND_BLOCK_SIZE)
        return;
    diagnoseOnce("short command file",
                 clientText(name) + " held " + std::to_string(commandBytesRead) +
                     " bytes when signalled, not 1024: the rest of the command is taken from the "
                     "one before; a client must close the command file before it creates the "
                     "signal file");
}

void deleteSignalFile(const std::string& name) {
    struct stat info;
    if (lstat(name.c_str(), &info) != 0)
        return;
    RetryEpisode episode{"delete", name};
    int tries = 0;
    // remove(3) takes a link itself away, never what it points to.
    while (std::remove(name.c_str()) != 0) {
        const int error = errno;
        if (lstat(name.c_str(), &info) != 0)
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

bool awaitCommand(CommandBlock& block, SignalMode mode) {
    if (stopRequested() || !awaitSignal(mode))
        return false;
    RetryEpisode episode{"read", COMMAND_FILE};
    for (;;) {
        const std::string& name = commandFileName();
        episode.file = name;
        const int error = readCommandFile(block, name);
        if (error == 0) {
            reportShortCommandFile(name);
            break;
        }
        if (stopRequested())
            return false;
        retryFailed(episode, error);
        sleepMs(FILE_RETRY_MS);
        // Perhaps the client writes it under another letter case.
        if (error == ENOENT)
            exchangeNamesLearn();
    }
    retrySucceeded(episode);
    forgetAbandonedReply();
    return true;
}

std::size_t commandFileBytes() {
    return commandBytesRead;
}

void acknowledge(SignalMode mode) {
    // A query acknowledged without its answer would hand the client an older
    // answer as this one's.
    if (replyAbandoned())
        return;
    if (mode == SignalMode::PortSignalling) {
        portAccess().write(0);
        portAccess().write(0);
        return;
    }
    // The names present change only when the next wait learns of them.
    for (const std::string& name : exchangeNames(ExchangeFile::Signal))
        deleteSignalFile(name);
    sleepMs(ACK_PAUSE_MS);
}
