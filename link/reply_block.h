// The 128-byte reply block. Answers go to offset 64; every write of the reply
// file writes the whole block.
#pragma once

#include "protocol/payload.h"

#include <array>
#include <cstddef>
#include <cstdint>

inline constexpr std::size_t REPLY_BLOCK_SIZE = payload::REPLY_SIZE;
inline constexpr std::size_t REPLY_ANSWER_OFFSET = payload::ANSWER;

struct ReplyBlock {
    std::array<std::uint8_t, REPLY_BLOCK_SIZE> bytes{};
};

void putReply32(ReplyBlock& reply, std::size_t pos, std::uint32_t value);
// Writes the low 16 bits only: the two bytes above keep what they held.
void putReply16(ReplyBlock& reply, std::size_t pos, std::uint32_t value);
// Writes the reply file. A query is never acknowledged without its answer, so
// this retries until the file is written and closed, and gives up only when a
// stop is requested (link/stop_request.h). True when the file was written.
bool writeReply(const ReplyBlock& reply);

// True once writeReply has given up on the current command's answer: that
// command is then never acknowledged. Taking a new command forgets it.
bool replyAbandoned();
void forgetAbandonedReply();
