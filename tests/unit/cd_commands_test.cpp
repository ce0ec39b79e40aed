/*
 * Drives the CD command codes, and the track codes aimed at slot 513, through the server core and
 * checks each engine call made. It also checks that thousandths from the engine reach the reply as
 * whole seconds, and that the track count overwrites only the low two answer bytes. Track codes
 * with no CD form, sent to 513, must reach no CD call.
 */
#include "link/reply_block.h"
#include "tests/support/server_fixture.h"
#include "tests/support/wire.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

namespace code = wire::code;

// Reads the answer at byte 64 as little-endian. The cast keeps the top byte's 24-bit shift
// unsigned.
std::uint32_t reply32() {
    const auto& b = serverState().reply.bytes;
    return b[64] | b[65] << 8 | b[66] << 16 | static_cast<std::uint32_t>(b[67]) << 24;
}

TEST_F(ServerLogic, CdCommandsMakeExactlyTheirOneCall) {
    struct Case {
        const char* what;
        CommandBytes command;
        std::string call;
    };
    // Seconds go to the engine as thousandths: 90 becomes 90000, and 4294968 × 1000 wraps past
    // 2^32 to 704. Only three bytes are read, so 0xFF00000A seeks 10 s. A loop word of 2 becomes
    // 1, and the volume word passes through as is while the pan word is not used.
    const std::vector<Case> cases{
        {"open", CommandBytes(code::OPEN_CD), "BASS_CDInit(null)"},
        {"close", CommandBytes(code::CLOSE_CD), "BASS_CDFree()"},
        {"count", CommandBytes(code::GET_CD_TRACK_COUNT), "BASS_CDGetTracks()"},
        {"length", CommandBytes(code::GET_CD_TRACK_LENGTH).put16(2, 7), "BASS_CDGetTrackLength(7)"},
        {"play once", CommandBytes(code::PLAY_CD_TRACK).put16(2, 3).put16(4, 0),
         "BASS_CDPlay(3,0,0)"},
        {"play loop word 2", CommandBytes(code::PLAY_CD_TRACK).put16(2, 3).put16(4, 2),
         "BASS_CDPlay(3,1,0)"},
        {"volume 0xFFFF, pan word ignored",
         CommandBytes(code::SET_TRACK_ATTRIBUTES)
             .put16(2, wire::CD_SLOT)
             .put16(4, 1234)
             .put16(6, 0xFFFF),
         "BASS_ChannelSetAttributes(0,-1,65535,-1)"},
        {"volume 40", CommandBytes(code::SET_TRACK_ATTRIBUTES).put16(2, wire::CD_SLOT).put16(6, 40),
         "BASS_ChannelSetAttributes(0,-1,40,-1)"},
        {"pause", CommandBytes(code::PAUSE_TRACK).put16(2, wire::CD_SLOT), "BASS_ChannelPause(0)"},
        {"resume", CommandBytes(code::RESUME_TRACK).put16(2, wire::CD_SLOT),
         "BASS_ChannelResume(0)"},
        {"stop, no position call", CommandBytes(code::STOP_TRACK).put16(2, wire::CD_SLOT),
         "BASS_ChannelStop(0)"},
        {"seek 90 s", CommandBytes(code::SET_TRACK_POSITION).put16(2, wire::CD_SLOT).put32(4, 90),
         "BASS_ChannelSetPosition(0,90000)"},
        {"seek 4,294,968 s wraps",
         CommandBytes(code::SET_TRACK_POSITION).put16(2, wire::CD_SLOT).put32(4, 4294968),
         "BASS_ChannelSetPosition(0,704)"},
        {"seek ignores the fourth byte",
         CommandBytes(code::SET_TRACK_POSITION).put16(2, wire::CD_SLOT).put32(4, 0xFF00000A),
         "BASS_ChannelSetPosition(0,10000)"},
        {"position", CommandBytes(code::GET_TRACK_POSITION).put16(2, wire::CD_SLOT),
         "BASS_ChannelGetPosition(0)"},
    };
    for (const Case& c : cases) {
        // Clearing the recorder first means the comparison sees only this command's calls.
        resetRecorder();
        runCommand(c.command);
        EXPECT_EQ(recorder().calls, std::vector<std::string>{c.call}) << c.what;
    }
}

TEST_F(ServerLogic, CdThousandthsBecomeWholeSeconds) {
    struct Case {
        const char* what;
        CommandBytes command;
        const char* callName;
        std::uint32_t engineValue;
        std::uint32_t reply;
    };
    // Division by 1000 truncates: 12345 gives 12, 999 gives 0, and a failure value 0xFFFFFFFF
    // becomes 4294967 like any other number.
    const std::vector<Case> cases{
        {"position 12,345", CommandBytes(code::GET_TRACK_POSITION).put16(2, wire::CD_SLOT),
         "BASS_ChannelGetPosition", 12345, 12},
        {"position 999", CommandBytes(code::GET_TRACK_POSITION).put16(2, wire::CD_SLOT),
         "BASS_ChannelGetPosition", 999, 0},
        {"position failed", CommandBytes(code::GET_TRACK_POSITION).put16(2, wire::CD_SLOT),
         "BASS_ChannelGetPosition", 0xFFFFFFFF, 4294967},
        {"length 12,345", CommandBytes(code::GET_CD_TRACK_LENGTH).put16(2, 1),
         "BASS_CDGetTrackLength", 12345, 12},
        {"length failed", CommandBytes(code::GET_CD_TRACK_LENGTH).put16(2, 1),
         "BASS_CDGetTrackLength", 0xFFFFFFFF, 4294967},
    };
    for (const Case& c : cases) {
        resetRecorder();
        // A blank reply keeps the previous case's answer from passing this one.
        serverState().reply = ReplyBlock{};
        // With no queued result, the default answers each call of that name.
        recorder().defaultResults[c.callName] = c.engineValue;
        runCommand(c.command);
        EXPECT_EQ(reply32(), c.reply) << c.what;
    }
}

TEST_F(ServerLogic, CdTrackCountWritesOnlyItsLowSixteenBits) {
    // 0x12345678 thousandths is 305419 s.
    recorder().defaultResults["BASS_ChannelGetPosition"] = 0x12345678;
    runCommand(
        CommandBytes(code::GET_TRACK_POSITION).put16(2, wire::CD_SLOT)); // leaves 0x0004A90B at 64
    // Bytes 64 and 65 take 0xFFFF, while 66 and 67 still hold the position's 0x04 and 0x00.
    recorder().defaultResults["BASS_CDGetTracks"] = 0xFFFFFFFF;
    runCommand(CommandBytes(code::GET_CD_TRACK_COUNT));
    EXPECT_EQ(serverState().reply.bytes[64], 0xFF);
    EXPECT_EQ(serverState().reply.bytes[65], 0xFF);
    EXPECT_EQ(serverState().reply.bytes[66], 0x04);
    EXPECT_EQ(serverState().reply.bytes[67], 0x00);

    // Only 0x0012 is written, so the earlier high bytes make 0x00040012.
    recorder().defaultResults["BASS_CDGetTracks"] = 0x00010012;
    runCommand(CommandBytes(code::GET_CD_TRACK_COUNT));
    EXPECT_EQ(reply32(), 0x00040012u);
}

TEST_F(ServerLogic, TrackCommandsWithoutACdVariantTreat513AsATrackSlot) {
    // Slot 513 lies past the track table, so these do nothing at all.
    for (const int code : {7, 8, 16, 21}) {
        resetRecorder();
        runCommand(CommandBytes(static_cast<std::uint16_t>(code))
                       .put16(2, wire::CD_SLOT)
                       .putText("x.wav"));
        for (const std::string& call : recorder().calls)
            EXPECT_EQ(call.find("BASS_CD"), std::string::npos) << "code " << code << ": " << call;
        // Channel 0 is the one the CD codes use, so a position call on it would mean a CD path was
        // taken.
        EXPECT_TRUE(callsNamed("BASS_ChannelGetPosition(0").empty()) << "code " << code;
    }
}

} // namespace
