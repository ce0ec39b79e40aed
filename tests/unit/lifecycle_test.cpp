/*
 * Tests server start-up, shut-down and a whole session over the file exchange in a scratch
 * directory. pend acts as a client: it writes the command file, then an empty signal file. startUp
 * reads the opening, starts the engine with its frequency and flags, and acknowledges by deleting
 * the signal file. A failed start leaves that file in place. The whole-session test runs
 * serverMain on its own thread while the exchange client sends commands.
 */
#include "client/command_builder.h"
#include "client/exchange_client.h"
#include "link/command_block.h"
#include "link/signal_mode.h"
#include "samples/three_d_playback.h"
#include "server/lifecycle.h"
#include "tests/support/recording_engine.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/server_fixture.h"
#include "tests/support/wire.h"

#include <filesystem>
#include <future>
#include <thread>

namespace {

namespace code = wire::code;

namespace fs = std::filesystem;

class Lifecycle : public InScratchDir {
  protected:
    void SetUp() override {
        // The scratch directory is entered before state is reset, so each test begins in an empty
        // directory with fresh state.
        InScratchDir::SetUp();
        resetServerState();
    }

    // Leaves a command pending as a client would.
    void pend(const CommandBytes& command) {
        writeFile("TILVO.QBW",
                  std::vector<std::uint8_t>(command.bytes.begin(), command.bytes.end()));
        writeFile("TILVO.QBS", {});
    }

    static CommandBytes opening(std::uint32_t frequency, std::uint32_t flags) {
        // The frequency is at offset 2 and the flags at 6, each as a 32-bit field.
        return CommandBytes(code::OPENING).put32(2, frequency).put32(6, flags);
    }
};

TEST_F(Lifecycle, HandshakeInitialisesTheEngineAndAcknowledges) {
    struct Case {
        const char* what;
        CommandBytes command;
        const char* init;
        bool threeD;
    };
    // Flags that include 4 turn on 3D and its factors call; 0x1C5 (453) has that bit. Bytes 5 and
    // 9 are the top bytes of the two fields, so overwriting them proves only 24 bits are read.
    std::vector<Case> cases = {
        {"flags 0", opening(44100, 0), "BASS_Init(-1,44100,0,0)", false},
        {"flags 4", opening(22050, 4), "BASS_Init(-1,22050,4,0)", true},
        {"flags 4 with others", opening(48000, 0x1C5), "BASS_Init(-1,48000,453,0)", true},
        {"bytes 5 and 9 ignored", opening(44100, 4).put8(5, 0xEE).put8(9, 0x77),
         "BASS_Init(-1,44100,4,0)", true},
    };
    for (const Case& c : cases) {
        resetServerState();
        pend(c.command);
        EXPECT_EQ(startUp(serverState()), 0) << c.what;
        std::vector<std::string> expected{c.init, "BASS_Start()"};
        if (c.threeD)
            expected.push_back("BASS_Set3DFactors(1,1,1)");
        EXPECT_EQ(recorder().calls, expected) << c.what;
        EXPECT_EQ(serverState().no3D, !c.threeD) << c.what;
        EXPECT_FALSE(fs::exists("TILVO.QBS")) << c.what << ": acknowledged";
    }
}

TEST_F(Lifecycle, FailedHandshakesLeaveTheSignalPending) {
    pend(CommandBytes(code::LOAD_SAMPLE));
    // A first command other than the opening fails before the engine is reached.
    EXPECT_NE(startUp(serverState()), 0);
    EXPECT_TRUE(recorder().calls.empty()) << "the engine is not touched";
    EXPECT_TRUE(fs::exists("TILVO.QBS"));

    resetServerState();
    // When BASS_Init returns 0, start-up stops, so BASS_Start is never called and no
    // acknowledgement is made.
    recorder().results["BASS_Init"] = {0};
    pend(opening(44100, 4));
    EXPECT_NE(startUp(serverState()), 0);
    EXPECT_EQ(recorder().calls, std::vector<std::string>{"BASS_Init(-1,44100,4,0)"});
    EXPECT_TRUE(fs::exists("TILVO.QBS"));
}

TEST_F(Lifecycle, ShutdownReleasesTheCdAndTheEngineLast) {
    shutDown(serverState());
    const auto& calls = recorder().calls;
    ASSERT_GE(calls.size(), 3u);
    // Only the last three calls are pinned, in this order: the CD first, the engine freed last.
    EXPECT_EQ(std::vector<std::string>(calls.end() - 3, calls.end()),
              (std::vector<std::string>{"BASS_CDFree()", "BASS_Stop()", "BASS_Free()"}));
}

TEST_F(Lifecycle, WholeSessionEndsWithExitCodeOneAndQuitAcknowledgedAfterFree) {
    bool signalPendingAtFree = false;
    // The hook records whether the quit is still unacknowledged at the moment the engine is freed.
    recorder().onCall = [&](const std::string& call) {
        if (call == "BASS_Free()")
            signalPendingAtFree = fs::exists("TILVO.QBS");
    };
    auto server = std::async(std::launch::async, serverMain);
    ExchangeOptions options;
    options.dir = work;
    EXPECT_TRUE(exchange(CommandBytes(code::OPENING).put32(2, 44100), options).acknowledged);
    EXPECT_TRUE(exchange(CommandBytes(37), options).acknowledged);
    EXPECT_TRUE(exchange(CommandBytes(code::QUIT), options).acknowledged);
    // get() waits for the server thread to return its exit code.
    EXPECT_EQ(server.get(), EXIT_AFTER_QUIT);
    EXPECT_TRUE(signalPendingAtFree);
}

TEST_F(Lifecycle, FirstCommandOtherThanOpeningEndsWithExitCodeZero) {
    // A quit before any opening fails the handshake and leaves the signal pending.
    pend(CommandBytes(code::QUIT));
    EXPECT_EQ(serverMain(), EXIT_HANDSHAKE_FAILED);
    EXPECT_TRUE(fs::exists("TILVO.QBS"));
}

} // namespace
