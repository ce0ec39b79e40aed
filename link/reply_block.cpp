#include "link/reply_block.h"

#include "link/command_outcome.h"
#include "link/exchange_files.h"
#include "link/retry_episode.h"
#include "link/sleep.h"
#include "link/stop_request.h"

#include <cerrno>
#include <cstdio>

ReplyBlock replyBlock;

void putReply32(std::size_t pos, std::uint32_t value) {
    putReply16(pos, value);
    putReply16(pos + 2, value >> 16);
}

void putReply16(std::size_t pos, std::uint32_t value) {
    if (pos + 1 >= REPLY_BLOCK_SIZE)
        return;
    replyBlock.bytes[pos] = static_cast<std::uint8_t>(value);
    replyBlock.bytes[pos + 1] = static_cast<std::uint8_t>(value >> 8);
}

namespace {

bool abandoned = false;

// 0 once the whole block is written and the file closed, otherwise the errno
// that stopped it.
int tryWriteReply() {
    std::FILE* file = std::fopen(REPLY_FILE, "wb+");
    if (file == nullptr)
        return errorOrIo(errno);
    int error = 0;
    if (std::fwrite(replyBlock.bytes.data(), 1, REPLY_BLOCK_SIZE, file) != REPLY_BLOCK_SIZE)
        error = errorOrIo(errno);
    if (std::fclose(file) != 0 && error == 0)
        error = errorOrIo(errno);
    return error;
}

} // namespace

void writeReply() {
    RetryEpisode episode{"write", REPLY_FILE};
    for (;;) {
        const int error = tryWriteReply();
        if (error == 0)
            break;
        if (stopRequested()) {
            abandoned = true;
            return;
        }
        retryFailed(episode, error);
        sleepMs(FILE_RETRY_MS);
    }
    retrySucceeded(episode);
    noteReplied();
}

bool replyAbandoned() {
    return abandoned;
}

void forgetAbandonedReply() {
    abandoned = false;
}
