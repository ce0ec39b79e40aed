// A stop requested by a signal ends every wait of the link, so that the
// server can shut down; a command already being carried out is finished
// first, and one whose answer could not be written is never acknowledged.
#include "client/exchange_client.h"
#include "link/command_block.h"
#include "link/exchange.h"
#include "link/port0.h"
#include "link/reply_block.h"
#include "link/signal_mode.h"
#include "link/stop_request.h"
#include "server/dispatch.h"
#include "server/lifecycle.h"
#include "tests/support/recording_engine.h"
#include "tests/support/server_fixture.h"
#include "tests/support/wire.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <future>

namespace {

namespace code = wire::code;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Port read that reports no signal, so a port-signalling wait can end only through the stop
// request.
std::uint8_t portNeverSignals() {
    return 0;
}

// Together with portNeverSignals and portWrites, this forms the port access installed in the "port
// polled" case: the port opens and writes go nowhere.
bool portOpens() {
    return true;
}

void portWrites(std::uint8_t) {}

// Creates an empty file, truncating any existing one, by opening an output stream and closing it.
void touch(const fs::path& path) {
    std::ofstream(path).close();
}

class LinkStop : public ServerLogic {
  protected:
    // Clears the stop flag and any abandoned reply, so that a stop left by an earlier test cannot
    // end this test's waits at once.
    void SetUp() override {
        ServerLogic::SetUp();
        clearStopRequest();
        forgetAbandonedReply();
    }
    // Restores the real port and file signalling, which the port case swaps out, so later tests
    // start from the default link.
    void TearDown() override {
        clearStopRequest();
        forgetAbandonedReply();
        setPortAccess(realPort());
        serverState().signalMode = SignalMode::FileSignalling;
        ServerLogic::TearDown();
    }

    // Lays down a pending command: the command bytes go to TILVO.QBW first, then the empty signal
    // file TILVO.QBS is written.
    void pend(const CommandBytes& command) {
        writeFile("TILVO.QBW",
                  std::vector<std::uint8_t>(command.bytes.begin(), command.bytes.end()));
        writeFile("TILVO.QBS", {});
    }
};

TEST_F(LinkStop, EveryWaitGivesUpOnceAStopIsRequested) {
    struct Case {
        const char* where;
        void (*block)();
        bool (*wait)(); // true: the wait gave up
        // Whether TILVO.QBS should still exist once the wait has given up.
        bool signalLeft;
    };
    const Case cases[] = {
        {"signal file awaited", [] {},
         [] { return !awaitCommand(serverState().command, serverState().signalMode); }, false},
        {"port polled",
         [] {
             setPortAccess({portOpens, portNeverSignals, portWrites});
             serverState().signalMode = SignalMode::PortSignalling;
         },
         [] { return !awaitCommand(serverState().command, serverState().signalMode); }, false},
        {"command file missing with the signal pending", [] { touch("TILVO.QBS"); },
         [] { return !awaitCommand(serverState().command, serverState().signalMode); }, true},
        {"reply file a directory",
         [] {
             touch("TILVO.QBS");
             fs::create_directory("TILVO.VCW");
         },
         [] {
             // The reply file is a directory, so the write cannot finish. After the stop,
             // replyAbandoned reports that it gave up, and the acknowledgement that follows leaves
             // the signal file in place.
             writeReply(serverState().reply);
             acknowledge(serverState().signalMode);
             return replyAbandoned();
         },
         true},
        {"signal file undeletable", [] { fs::create_directories("TILVO.QBS/inside"); },
         [] {
             acknowledge(serverState().signalMode);
             return true;
         },
         true},
    };
    for (const Case& c : cases) {
        clearStopRequest();
        forgetAbandonedReply();
        c.block();
        // Each case's wait must still be blocked 50 ms in, before the stop is requested; only then
        // does the readiness check show that the stop ended it.
        auto waiting = std::async(std::launch::async, c.wait);
        EXPECT_EQ(waiting.wait_for(50ms), std::future_status::timeout) << c.where;
        requestStop(SIGTERM);
        ASSERT_EQ(waiting.wait_for(5s), std::future_status::ready) << c.where << ": still waiting";
        EXPECT_TRUE(waiting.get()) << c.where;
        EXPECT_EQ(fs::exists("TILVO.QBS"), c.signalLeft) << c.where;
        // Undoes each case's setup before the next case runs: the real port, file signalling, and
        // no signal or reply entries left behind.
        setPortAccess(realPort());
        serverState().signalMode = SignalMode::FileSignalling;
        fs::remove_all("TILVO.QBS");
        fs::remove_all("TILVO.VCW");
    }
}

TEST_F(LinkStop, APendingCommandIsNotTakenAfterAStop) {
    // The stop is already set when dispatch runs, so dispatch reports stopped before reading the
    // command. Nothing reaches the engine, the command block stays zero, and the signal file is
    // kept.
    pend(CommandBytes(code::SET_MASTER_VOLUME).put16(2, 50));
    requestStop(SIGINT);
    EXPECT_EQ(dispatchCommand(serverState()), DISPATCH_STOPPED);
    EXPECT_TRUE(recorder().calls.empty());
    EXPECT_EQ(word16At(serverState().command, 0), 0u) << "the command block was filled";
    EXPECT_TRUE(fs::exists("TILVO.QBS"));
}

TEST_F(LinkStop, ACommandUnderWayIsFinishedAndAcknowledged) {
    // The stop is requested from inside the engine call, so it arrives while the command is under
    // way. That command still completes and its signal is removed; only the next dispatch sees the
    // stop.
    recorder().onCall = [](const std::string&) { requestStop(SIGTERM); };
    pend(CommandBytes(code::SET_MASTER_VOLUME).put16(2, 50));
    EXPECT_EQ(dispatchCommand(serverState()), DISPATCH_CONTINUE);
    EXPECT_FALSE(recorder().calls.empty()) << "the command was carried out";
    EXPECT_FALSE(fs::exists("TILVO.QBS")) << "and acknowledged";
    pend(CommandBytes(code::SET_MASTER_VOLUME).put16(2, 60));
    EXPECT_EQ(dispatchCommand(serverState()), DISPATCH_STOPPED);
}

TEST_F(LinkStop, AStopBeforeTheOpeningEndsWithoutTouchingTheEngine) {
    pend(CommandBytes(code::OPENING).put32(2, 44100));
    requestStop(SIGHUP);
    // A stop set before serverMain starts ends the server at the handshake. The result is
    // EXIT_HANDSHAKE_FAILED, no engine calls, and an OPENING signal that is never acknowledged.
    auto server = std::async(std::launch::async, serverMain);
    ASSERT_EQ(server.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(server.get(), EXIT_HANDSHAKE_FAILED);
    EXPECT_TRUE(recorder().calls.empty());
    EXPECT_TRUE(fs::exists("TILVO.QBS"));
}

TEST_F(LinkStop, AStopWhileServingShutsDownAsQuitDoes) {
    auto server = std::async(std::launch::async, serverMain);
    ExchangeOptions options;
    options.dir = work;
    // A real OPENING exchange runs first; the stop afterwards must end serverMain with the quit
    // exit code and the same three final engine calls, in this order.
    ASSERT_TRUE(exchange(CommandBytes(code::OPENING).put32(2, 44100), options).acknowledged);
    requestStop(SIGTERM);
    ASSERT_EQ(server.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(server.get(), EXIT_AFTER_QUIT);
    const auto& calls = recorder().calls;
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(calls.end() - 3, calls.end()),
              (std::vector<std::string>{"BASS_CDFree()", "BASS_Stop()", "BASS_Free()"}));
}

} // namespace
