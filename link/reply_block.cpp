#include "link/reply_block.h"

#include "link/command_outcome.h"
#include "link/exchange_files.h"
#include "link/exchange_names.h"
#include "link/retry_episode.h"
#include "link/sleep.h"
#include "link/stop_request.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>

void putReply32(ReplyBlock& reply, std::size_t pos, std::uint32_t value) {
    putReply16(reply, pos, value);
    putReply16(reply, pos + 2, value >> 16);
}

void putReply16(ReplyBlock& reply, std::size_t pos, std::uint32_t value) {
    if (pos + 1 >= REPLY_BLOCK_SIZE)
        return;
    reply.bytes[pos] = static_cast<std::uint8_t>(value);
    reply.bytes[pos + 1] = static_cast<std::uint8_t>(value >> 8);
}

namespace {

// The exchange's own memory between writing a command's answer and
// acknowledging that command, on the main thread alone; it belongs to the one
// exchange file set a process serves, not to any command's state.
bool abandoned = false;

// The new reply is written under a name of its own and renamed over the
// reply file: a link planted in the reply file's place is replaced, never
// followed, and a client never reads half a reply.
constexpr const char* REPLY_TEMPORARY_PREFIX = ".soundserver-reply.";
// A name left or planted where the new reply goes is removed and made again
// this many times before the attempt fails.
constexpr int TEMPORARY_TRIES = 4;

const std::string& temporaryName() {
    static const std::string name = REPLY_TEMPORARY_PREFIX + std::to_string(getpid());
    return name;
}

int createTemporary(const std::string& name) {
    for (int tries = 0;; ++tries) {
        const int descriptor =
            open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (descriptor >= 0 || errno != EEXIST || tries == TEMPORARY_TRIES)
            return descriptor;
        unlink(name.c_str());
    }
}

// 0 once the whole block is in the file named, otherwise the errno that
// stopped it.
int tryWriteReplyAs(const ReplyBlock& reply, const std::string& replyName) {
    const std::string& temporary = temporaryName();
    const int descriptor = createTemporary(temporary);
    if (descriptor < 0)
        return errorOrIo(errno);
    int error = 0;
    std::size_t done = 0;
    while (error == 0 && done < REPLY_BLOCK_SIZE) {
        const ssize_t written =
            write(descriptor, reply.bytes.data() + done, REPLY_BLOCK_SIZE - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            error = errorOrIo(errno);
        else
            done += static_cast<std::size_t>(written);
    }
    if (close(descriptor) != 0 && error == 0)
        error = errorOrIo(errno);
    if (error == 0 && std::rename(temporary.c_str(), replyName.c_str()) != 0)
        error = errorOrIo(errno);
    if (error != 0)
        unlink(temporary.c_str());
    return error;
}

// Every name the reply file has here gets the answer.
int tryWriteReply(const ReplyBlock& reply) {
    for (const std::string& name : exchangeNames(ExchangeFile::Reply))
        if (const int error = tryWriteReplyAs(reply, name); error != 0)
            return error;
    return 0;
}

} // namespace

bool writeReply(const ReplyBlock& reply) {
    RetryEpisode episode{"write", REPLY_FILE};
    for (;;) {
        const int error = tryWriteReply(reply);
        if (error == 0)
            break;
        if (stopRequested()) {
            abandoned = true;
            return false;
        }
        retryFailed(episode, error);
        sleepMs(FILE_RETRY_MS);
    }
    retrySucceeded(episode);
    return true;
}

bool replyAbandoned() {
    return abandoned;
}

void forgetAbandonedReply() {
    abandoned = false;
}
