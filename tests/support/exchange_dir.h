// A unit test of the link inside a fresh exchange directory: the command and
// reply blocks empty and file signalling, as after start-up. The port access
// a test swaps in is put back at the end.
#pragma once

#include "link/command_block.h"
#include "link/port0.h"
#include "link/reply_block.h"
#include "link/signal_mode.h"
#include "tests/support/scratch_dir.h"

class InExchangeDir : public InScratchDir {
  protected:
    void SetUp() override { InScratchDir::SetUp(); }
    void TearDown() override {
        setPortAccess(realPort());
        InScratchDir::TearDown();
    }
    // What the server keeps of the exchange, empty as after start-up.
    CommandBlock block;
    ReplyBlock reply;
    SignalMode mode = SignalMode::FileSignalling;
};
