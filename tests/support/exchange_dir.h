// A unit test of the link inside a fresh exchange directory: the command and
// reply blocks empty and file signalling, as after start-up. The port access
// a test swaps in and the signal mode it sets are put back at the end.
#pragma once

#include "link/command_block.h"
#include "link/port0.h"
#include "link/reply_block.h"
#include "link/signal_mode.h"
#include "tests/support/scratch_dir.h"

class InExchangeDir : public InScratchDir {
  protected:
    void SetUp() override {
        InScratchDir::SetUp();
        commandBlock = CommandBlock{};
        replyBlock = ReplyBlock{};
        signalMode = SignalMode::FileSignalling;
    }
    void TearDown() override {
        setPortAccess(realPort());
        signalMode = SignalMode::FileSignalling;
        InScratchDir::TearDown();
    }
};
