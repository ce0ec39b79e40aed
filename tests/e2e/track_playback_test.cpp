/*
 * Plays streams and music modules through a real server and reads their lengths and positions back
 * as queries answered in the reply file. Each slot is loaded with a track-load block and then
 * queried. The playing slot is moved through play, seek, stop and free in that order, because each
 * check depends on the state the previous step left. TrackServer adds a poll that waits for a
 * playing slot's position to move, since the position only advances as the sound plays.
 */
#include "testkit/music_module.h"
#include "testkit/sound_files.h"
#include "tests/support/command_blocks.h"
#include "tests/support/e2e_files.h"
#include "tests/support/e2e_fixture.h"
#include "tests/support/wire.h"

#include <sndfile.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

namespace code = wire::code;

} // namespace

class TrackServer : public RealServer {
  protected:
    // Asks for the position until it passes `beyond`: the null backend plays
    // in real time, so this takes as long as the sound needs to get there.
    std::uint32_t positionPast(std::uint32_t slot, std::uint32_t beyond) {
        std::uint32_t position = ask(code::GET_TRACK_POSITION, slot);
        // At most 300 tries, 10 ms apart, so the wait is bounded at about three seconds plus query
        // time. The last answer is returned even if it never passed `beyond`, and the caller's
        // comparison then fails.
        for (int tries = 0; tries < 300 && position <= beyond; ++tries) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            position = ask(code::GET_TRACK_POSITION, slot);
        }
        return position;
    }
};

TEST_F(TrackServer, StreamsAnswerLengthsAndPositionsThroughTheReplyFile) {
    ASSERT_TRUE(writeStereoWav(dir / "stream.wav"));
    std::filesystem::create_directories(dir / "Sounds");
    ASSERT_TRUE(writeStereoWav(dir / "Sounds" / "Tone.WAV"));
    start();
    ASSERT_TRUE(open().acknowledged);

    struct Row {
        std::uint32_t slot;
        const char* name;
        std::uint32_t flags;
        std::uint32_t length;
    };
    const Row rows[] = {
        {1, "stream.wav", 0, STEREO_WAV_BYTES},
        {2, "stream.wav", 0x1004, STEREO_WAV_BYTES}, // memory copy
        {3, "SOUNDS\\TONE.WAV", 0x3004, STEREO_WAV_BYTES},
        {6, "SOUNDS\\TONE.WAV", 0x1000, STEREO_WAV_BYTES}, // memory copy, DOS-style name
        {4, "missing.wav", 0, 0xFFFFFFFF},
        {5, "missing.wav", 0x1000, 0xFFFFFFFF},
    };
    // Each row loads a slot and checks that it answers its length at once and starts at position
    // 0. A missing file answers 0xFFFFFFFF as its length, whatever the flags.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name + std::string(" flags=") + std::to_string(row.flags));
        ASSERT_TRUE(
            send(trackLoadBlock(row.slot, row.name, row.flags, wire::KIND_STREAM)).acknowledged);
        EXPECT_EQ(ask(code::GET_TRACK_LENGTH, row.slot), row.length);
        EXPECT_EQ(ask(code::GET_TRACK_POSITION, row.slot), 0u);
    }

    ASSERT_TRUE(send(CommandBytes(code::PLAY_TRACK).put16(2, 2)).acknowledged);
    const std::uint32_t heard = positionPast(2, 0);
    EXPECT_GT(heard, 0u);
    EXPECT_LT(heard, STEREO_WAV_BYTES);
    // The position must fall on a multiple of 4, never partway through a four-byte unit.
    EXPECT_EQ(heard % 4, 0u);

    ASSERT_TRUE(
        send(CommandBytes(code::SET_TRACK_POSITION).put16(2, 2).put32(4, 200000)).acknowledged);
    // GE rather than EQ, because the slot keeps playing between the seek and the query.
    EXPECT_GE(ask(code::GET_TRACK_POSITION, 2), 200000u);
    ASSERT_TRUE(send(CommandBytes(code::STOP_TRACK).put16(2, 2)).acknowledged);
    // Stopping rewinds the position to 0.
    EXPECT_EQ(ask(code::GET_TRACK_POSITION, 2), 0u);

    ASSERT_TRUE(send(CommandBytes(code::FREE_TRACK).put16(2, 2)).acknowledged);
    // After FREE_TRACK the slot still answers the stream's length, while its position reads 0.
    EXPECT_EQ(ask(code::GET_TRACK_LENGTH, 2), STEREO_WAV_BYTES);
    EXPECT_EQ(ask(code::GET_TRACK_POSITION, 2), 0u);
    EXPECT_EQ(quit(), 1);
}

TEST_F(TrackServer, ModuleAnswersOrdersAndMovesThroughThem) {
    ASSERT_TRUE(musictest::writeModule(dir / "song.mod"));
    start();
    ASSERT_TRUE(open().acknowledged);
    ASSERT_TRUE(send(trackLoadBlock(7, "song.mod", 0x4, wire::KIND_MUSIC)).acknowledged);
    // A module answers its number of orders as its length.
    EXPECT_EQ(ask(code::GET_TRACK_LENGTH, 7), musictest::MODULE_ORDERS);
    ASSERT_TRUE(send(CommandBytes(code::PLAY_TRACK).put16(2, 7)).acknowledged);
    // Rows advance: row 5 of order 0 or later.
    EXPECT_GT(positionPast(7, 5u << 16), 5u << 16);

    // Seeking a module takes an order number, and the order comes back in the low 16 bits of the
    // position. The row sits above them, which is why row 5 was compared as 5u << 16.
    ASSERT_TRUE(send(CommandBytes(code::SET_TRACK_POSITION).put16(2, 7).put32(4, 2)).acknowledged);
    EXPECT_EQ(ask(code::GET_TRACK_POSITION, 7) & 0xFFFF, 2u);
    ASSERT_TRUE(send(CommandBytes(code::FREE_TRACK).put16(2, 7)).acknowledged);
    // Freeing a module zeroes its position but keeps its length, as for streams.
    EXPECT_EQ(ask(code::GET_TRACK_POSITION, 7), 0u);
    EXPECT_EQ(ask(code::GET_TRACK_LENGTH, 7), musictest::MODULE_ORDERS);
    EXPECT_EQ(quit(), 1);
}
