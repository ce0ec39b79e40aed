#include "link/reply_block.h"
#include "protocol/command_table.h"
#include "protocol/commands.h"
#include "server/dispatch.h"
#include "tests/support/server_fixture.h"

#include <limits>

namespace {

using Dispatch = ServerLogic;

// Every code a client can send is routed exactly when the protocol's table
// has its command, by a row keyed by that code; the opening alone is left to
// start-up. Slot 513 reaches the CD exactly for the commands whose table row
// says so.
TEST(DispatchAgainstTable, EveryCommandOfTheTableHasItsRouteAndNoOtherCodeHasOne) {
    for (std::uint32_t code = 0; code <= std::numeric_limits<std::uint16_t>::max(); ++code) {
        const CommandSpec* command = findCommandByCode(code);
        const Route* route = routeOf(code);
        const bool routed = command != nullptr && code != CODE_OPENING;
        ASSERT_EQ(route != nullptr, routed)
            << "code " << code << (command != nullptr ? " " + std::string(command->name) : "");
        if (route == nullptr)
            continue;
        EXPECT_EQ(route->code, code) << command->name << ": its route is kept under another code";
        EXPECT_NE(route->handler, nullptr) << command->name;
        EXPECT_EQ(route->onCdSlot != nullptr, command->cdSlot == CdSlot::Routes)
            << command->name << ": the CD routing differs from the table's";
    }
}

TEST(DispatchAgainstTable, TheTableGivesEachCodeAndEachNameOnce) {
    for (const CommandSpec& command : commandTable()) {
        EXPECT_EQ(findCommandByCode(command.code), &command) << command.name;
        EXPECT_EQ(findCommand(command.name), &command) << command.name;
        EXPECT_LT(command.code, COMMAND_CODE_LIMIT) << command.name;
    }
}

// The gaps, the codes past the table, and the opening arriving after
// start-up: acknowledged, nothing done, the reply left alone.
TEST_F(Dispatch, CodesWithoutARouteDoNothing) {
    std::vector<std::uint32_t> codes{CODE_OPENING, COMMAND_CODE_LIMIT, 1000u, 65535u};
    for (std::uint32_t code = 0; code < COMMAND_CODE_LIMIT; ++code)
        if (findCommandByCode(code) == nullptr)
            codes.push_back(code);
    ASSERT_GE(codes.size(), 7u) << "the protocol has three gaps";
    serverState().reply.bytes[64] = 0x5A;
    for (std::uint32_t code : codes) {
        resetRecorder();
        EXPECT_EQ(runCommand(CommandBytes(static_cast<std::uint16_t>(code))), DISPATCH_CONTINUE)
            << "code " << code;
        EXPECT_TRUE(recorder().calls.empty()) << "code " << code;
        EXPECT_EQ(routeOf(code), nullptr) << "code " << code;
    }
    EXPECT_EQ(serverState().reply.bytes[64], 0x5A);
}

TEST_F(Dispatch, QuitReturnsOneWithoutTouchingTheEngine) {
    EXPECT_EQ(runCommand(CommandBytes(CODE_QUIT)), DISPATCH_QUIT);
    EXPECT_TRUE(recorder().calls.empty());
}

} // namespace
