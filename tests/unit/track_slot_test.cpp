/*
 * Drives track slots through the server's commands: loads of streams (kind 1) or music (kind 2),
 * optionally from a memory copy of the file, then play, attributes, transport, position, length,
 * free and release. Each case is checked by the engine calls logged and by the slot's fields. The
 * fixture works in a scratch directory holding tone.wav, resets server state, and at teardown
 * resets the track table and requires that no memory copy survive. Queries read a 32-bit answer at
 * reply offset 64, pre-filled with 0xAA so that a command which writes nothing shows as
 * 0xAAAAAAAA.
 */
#include "link/reply_block.h"
#include "tests/support/command_blocks.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/server_fixture.h"
#include "tests/support/wire.h"
#include "tracks/memory_copy.h"
#include "tracks/track_table.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

namespace code = wire::code;

// Thirteen bytes with a zero among them; memory-copy loads print this size, and the copy is
// compared with it byte for byte.
const std::vector<std::uint8_t> FILE_BYTES{'R', 'I', 'F', 'F', 1, 2, 3, 0, 4, 5, 6, 7, 8};

CommandBytes onSlot(std::uint16_t code, std::uint32_t slot) {
    return CommandBytes(code).put16(2, slot);
}

// Reads the four reply bytes at offset 64 as little-endian: going from k = 3 down, bytes 78 56 34
// 12 give 0x12345678.
std::uint32_t replyValue() {
    std::uint32_t value = 0;
    for (int k = 3; k >= 0; --k)
        value = value << 8 | serverState().reply.bytes[64 + static_cast<std::size_t>(k)];
    return value;
}

std::uint32_t query(std::uint16_t code, std::uint32_t slot) {
    // The 0xAA fill makes a query the command left unanswered read 0xAAAAAAAA, unlike any answer a
    // test scripts.
    std::memset(serverState().reply.bytes.data() + 64, 0xAA, 4);
    runCommand(onSlot(code, slot));
    return replyValue();
}

std::string joined(const std::vector<std::string>& lines) {
    // One newline-joined string makes a failed comparison print both call lists whole.
    std::string all;
    for (const std::string& line : lines)
        all += line + "\n";
    return all;
}

// Server logic in a scratch directory, so that memory-copy loads find their
// file and replies land there.
class TrackSlots : public InScratchDir {
  protected:
    void SetUp() override {
        // The scratch directory is entered first, so tone.wav, written after the state reset,
        // lands inside it.
        InScratchDir::SetUp();
        resetServerState();
        writeFile(work / "tone.wav", FILE_BYTES);
    }
    void TearDown() override {
        // The reset runs before the count, so a copy still held by a stream that was loaded over,
        // as in a test below, must be dropped by the reset itself.
        trackTableReset(serverState().tracks);
        EXPECT_EQ(memoryCopiesAlive(), 0u);
        InScratchDir::TearDown();
    }

    // Loads a stream or music with the engine answering handle and length.
    void loadAnswering(std::uint32_t slot, std::uint32_t kind, std::uint32_t flags,
                       std::uint32_t handle, std::uint32_t length) {
        // Kind 1 takes the stream calls and any other kind the music ones. Answers are appended to
        // the queue, and after the load only the log is cleared, so unused answers remain for
        // later calls.
        const std::string create = kind == 1 ? "BASS_StreamCreateFile" : "BASS_MusicLoad";
        const std::string measure = kind == 1 ? "BASS_StreamGetLength" : "BASS_MusicGetLength";
        recorder().results[create].push_back(handle);
        recorder().results[measure].push_back(length);
        runCommand(trackLoadBlock(slot, "tone.wav", flags, kind));
        recorder().calls.clear();
    }
};

TEST_F(TrackSlots, StreamLoadFlagsReachTheEngineAsTheRulesSay) {
    const std::string size = std::to_string(FILE_BYTES.size());
    struct Row {
        std::uint32_t flags;
        std::string create;
        std::uint32_t playFlags;
    };
    // Create flags are printed in decimal: 131076 is 0x20004, 196608 is 0x30000 and 196612 is
    // 0x30004. Play flags are 4 whenever the load set loop bit 4, even where 0x2000 keeps that bit
    // out of the create call.
    const Row rows[] = {
        // Memory copy: 0x1000 removed, 0x20000 added, the loop bit kept.
        {0x1004, "BASS_StreamCreateFile(1,<memory>,0," + size + ",131076)", 4},
        // 0x2000 keeps only 0x10000: a file stream; the loop survives in the slot.
        {0x3004, "BASS_StreamCreateFile(0,tone.wav,0,0,131072)", 4},
        {0x12000, "BASS_StreamCreateFile(0,tone.wav,0,0,196608)", 0},
        {0x13004, "BASS_StreamCreateFile(0,tone.wav,0,0,196608)", 4},
        {0, "BASS_StreamCreateFile(0,tone.wav,0,0,131072)", 0},
        // Every other bit of the 24 passes on.
        {0xFE0003, "BASS_StreamCreateFile(0,tone.wav,0,0,16646147)", 0},
        {0x10004, "BASS_StreamCreateFile(0,tone.wav,0,0,196612)", 4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("flags=" + std::to_string(row.flags));
        // Each row starts from a clean state, and the assignments below replace the scripted
        // answers rather than extend them.
        resetServerState();
        recorder().results["BASS_StreamCreateFile"] = {41};
        recorder().results["BASS_StreamGetLength"] = {1000};
        runCommand(trackLoadBlock(3, "tone.wav", row.flags, 1));
        runCommand(onSlot(code::PLAY_TRACK, 3));
        EXPECT_EQ(joined(recorder().calls),
                  joined({row.create, "BASS_StreamGetLength(41)",
                          "BASS_StreamPlay(41,0," + std::to_string(row.playFlags) + ")"}));
        // The length answered is the one the engine gave at load time.
        EXPECT_EQ(query(code::GET_TRACK_LENGTH, 3), 1000u);
    }
}

TEST_F(TrackSlots, MemoryCopyHoldsTheWholeFileUntilFree) {
    recorder().results["BASS_StreamCreateFile"] = {41};
    runCommand(trackLoadBlock(3, "tone.wav", 0x1004, 1));
    // The pointer is kept across the free below: the slot stays in the table with its copy
    // emptied.
    const TrackSlot* slot = trackSlotAt(serverState().tracks, 3);
    ASSERT_NE(slot, nullptr);
    ASSERT_TRUE(slot->memoryCopy.bytes);
    ASSERT_EQ(slot->memoryCopy.size, FILE_BYTES.size());
    EXPECT_EQ(std::memcmp(slot->memoryCopy.bytes.get(), FILE_BYTES.data(), FILE_BYTES.size()), 0);
    EXPECT_EQ(memoryCopiesAlive(), 1u);

    recorder().calls.clear();
    runCommand(onSlot(code::FREE_TRACK, 3));
    EXPECT_EQ(
        joined(recorder().calls),
        joined({"BASS_ChannelStop(41)", "BASS_ChannelSetPosition(41,0)", "BASS_StreamFree(41)"}));
    EXPECT_EQ(memoryCopiesAlive(), 0u);
    EXPECT_FALSE(slot->memoryCopy.bytes);

    // A second free of the same slot reaches the engine no more and releases no copy twice.
    recorder().calls.clear();
    runCommand(onSlot(code::FREE_TRACK, 3));
    EXPECT_TRUE(recorder().calls.empty()) << joined(recorder().calls);
    EXPECT_EQ(memoryCopiesAlive(), 0u);
}

TEST_F(TrackSlots, MemoryStreamThenFileStreamInOneSlotReleasesNothingTwice) {
    loadAnswering(3, 1, 0x1000, 41, 10);
    EXPECT_EQ(memoryCopiesAlive(), 1u);
    runCommand(onSlot(code::FREE_TRACK, 3));
    EXPECT_EQ(memoryCopiesAlive(), 0u);
    loadAnswering(3, 1, 0, 42, 20);
    // The file-stream load makes no copy, so the free below must release stream 42 alone.
    EXPECT_FALSE(trackSlotAt(serverState().tracks, 3)->memoryCopy.bytes);
    runCommand(onSlot(code::FREE_TRACK, 3));
    EXPECT_EQ(
        joined(recorder().calls),
        joined({"BASS_ChannelStop(42)", "BASS_ChannelSetPosition(42,0)", "BASS_StreamFree(42)"}));
    EXPECT_EQ(memoryCopiesAlive(), 0u);
}

TEST_F(TrackSlots, MemoryCopyOfAStreamLoadedOverStaysWhileThatStreamPlaysOn) {
    loadAnswering(3, 1, 0x1000, 41, 10);
    runCommand(onSlot(code::PLAY_TRACK, 3));
    // Loading over a playing stream neither stops nor frees it, which is why its copy stays alive;
    // the teardown's table reset must then drop it.
    loadAnswering(3, 1, 0x1000, 42, 20);
    // The first stream still reads its copy; the slot holds the second.
    EXPECT_EQ(memoryCopiesAlive(), 2u);
    runCommand(onSlot(code::FREE_TRACK, 3));
    EXPECT_EQ(memoryCopiesAlive(), 1u);
    EXPECT_EQ(callsNamed("BASS_StreamFree"), std::vector<std::string>{"BASS_StreamFree(42)"});
}

TEST_F(TrackSlots, MemoryLoadThatFailsKeepsNoCopyAndMakesNoStream) {
    struct Row {
        const char* name;
        std::vector<std::uint32_t> engineAnswers; // BASS_StreamCreateFile
        std::vector<std::string> calls;
    };
    // An empty file is expected to fail the same way a missing one does.
    writeFile(work / "empty.wav", {});
    const std::string size = std::to_string(FILE_BYTES.size());
    const Row rows[] = {
        {"missing.wav", {}, {"BASS_StreamGetLength(0)"}},
        {"empty.wav", {}, {"BASS_StreamGetLength(0)"}},
        // The engine refuses the copy: nothing reads it, so it goes at once.
        {"tone.wav",
         {0},
         {"BASS_StreamCreateFile(1,<memory>,0," + size + ",131072)", "BASS_StreamGetLength(0)"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        resetServerState();
        // An empty answer list goes with the rows where BASS_StreamCreateFile is never expected to
        // be called.
        recorder().results["BASS_StreamCreateFile"] = {row.engineAnswers.begin(),
                                                       row.engineAnswers.end()};
        recorder().results["BASS_StreamGetLength"] = {0xFFFFFFFF};
        runCommand(trackLoadBlock(3, row.name, 0x1000, 1));
        EXPECT_EQ(joined(recorder().calls), joined(row.calls));
        EXPECT_EQ(memoryCopiesAlive(), 0u);
        // Even after a failed load the slot holds kind 1 with handle 0, and the length query
        // returns the engine's 0xFFFFFFFF.
        EXPECT_EQ(trackSlotAt(serverState().tracks, 3)->streamHandle, 0u);
        EXPECT_EQ(trackSlotAt(serverState().tracks, 3)->kind, 1u);
        EXPECT_EQ(query(code::GET_TRACK_LENGTH, 3), 0xFFFFFFFFu);
    }
}

// Handle 0 is the CD channel's: a slot whose load the engine refused must not
// pause, stop, move or free the CD.
TEST_F(TrackSlots, RefusedLoadReachesNothingThroughHandleZero) {
    for (const std::uint32_t kind : {1u, 2u}) {
        SCOPED_TRACE("kind=" + std::to_string(kind));
        resetServerState();
        // Handle 0 with length 0xFFFFFFFF stands for the engine refusing the load.
        loadAnswering(3, kind, 0, 0, 0xFFFFFFFF);
        for (const std::uint16_t code :
             {code::PLAY_TRACK, code::SET_TRACK_ATTRIBUTES, code::PAUSE_TRACK, code::RESUME_TRACK,
              code::STOP_TRACK, code::SET_TRACK_POSITION})
            runCommand(onSlot(code, 3));
        // Position answers 0 without the engine, and length returns the value measured at load.
        EXPECT_EQ(query(code::GET_TRACK_POSITION, 3), 0u);
        EXPECT_EQ(query(code::GET_TRACK_LENGTH, 3), 0xFFFFFFFFu);
        runCommand(onSlot(code::FREE_TRACK, 3));
        EXPECT_TRUE(recorder().calls.empty()) << joined(recorder().calls);
        // Free still resets the kind to 0, though no handle was freed.
        EXPECT_EQ(trackSlotAt(serverState().tracks, 3)->kind, 0u);
    }
}

TEST_F(TrackSlots, MusicLoadPassesItsFlagsUnchangedAndMakesNoCopy) {
    recorder().results["BASS_MusicLoad"] = {51};
    recorder().results["BASS_MusicGetLength"] = {12};
    // Music passes 0x1004 as it stands (4100 in decimal), with no memory-copy rule as streams
    // have.
    runCommand(trackLoadBlock(3, "song.mod", 0x1004, 2));
    runCommand(onSlot(code::PLAY_TRACK, 3));
    EXPECT_EQ(joined(recorder().calls),
              joined({"BASS_MusicLoad(0,song.mod,0,0,4100)", "BASS_MusicGetLength(51,0)",
                      "BASS_MusicPlayEx(51,0,-1,1)"}));
    EXPECT_EQ(memoryCopiesAlive(), 0u);
    EXPECT_EQ(query(code::GET_TRACK_LENGTH, 3), 12u);
}

TEST_F(TrackSlots, OtherKindsLoadNothingAndLeaveTheEarlierSoundPlaying) {
    for (const std::uint32_t kind : {0u, 3u, 0xFFFFu}) {
        SCOPED_TRACE("kind=" + std::to_string(kind));
        resetServerState();
        loadAnswering(3, 1, 0x1000, 41, 777);
        runCommand(onSlot(code::PLAY_TRACK, 3));
        recorder().calls.clear();
        // Kinds other than 1 and 2 are recorded as given, yet load nothing.
        runCommand(trackLoadBlock(3, "tone.wav", 0x1004, kind));
        EXPECT_EQ(trackSlotAt(serverState().tracks, 3)->kind, kind);
        EXPECT_EQ(query(code::GET_TRACK_POSITION, 3), 0u);
        // The 777 measured by the earlier stream load still answers.
        EXPECT_EQ(query(code::GET_TRACK_LENGTH, 3), 777u);
        for (const std::uint16_t code :
             {code::PLAY_TRACK, code::SET_TRACK_ATTRIBUTES, code::PAUSE_TRACK, code::RESUME_TRACK,
              code::STOP_TRACK, code::SET_TRACK_POSITION})
            runCommand(onSlot(code, 3));
        runCommand(onSlot(code::FREE_TRACK, 3));
        EXPECT_TRUE(recorder().calls.empty()) << joined(recorder().calls);
        EXPECT_EQ(trackSlotAt(serverState().tracks, 3)->kind, 0u);
        // Stream 41 still plays from its copy.
        EXPECT_EQ(memoryCopiesAlive(), 1u);
    }
}

TEST_F(TrackSlots, LoadOverALoadedSlotReachesOnlyTheNewSound) {
    loadAnswering(3, 1, 0, 41, 10);
    runCommand(onSlot(code::PLAY_TRACK, 3));
    loadAnswering(3, 2, 0, 51, 5);
    // The stream handle stays in the slot, but with kind 2 every command reaches music 51 instead.
    EXPECT_EQ(trackSlotAt(serverState().tracks, 3)->streamHandle, 41u); // kept, not reached
    for (const std::uint16_t code : {code::PAUSE_TRACK, code::RESUME_TRACK, code::STOP_TRACK})
        runCommand(onSlot(code, 3));
    EXPECT_EQ(joined(recorder().calls),
              joined({"BASS_ChannelPause(51)", "BASS_ChannelResume(51)", "BASS_ChannelStop(51)",
                      "BASS_ChannelSetPosition(51,0)"}));
    // A later stream load puts 42 in the slot, and free reaches 42 only.
    loadAnswering(3, 1, 0, 42, 10);
    runCommand(onSlot(code::FREE_TRACK, 3));
    EXPECT_EQ(
        joined(recorder().calls),
        joined({"BASS_ChannelStop(42)", "BASS_ChannelSetPosition(42,0)", "BASS_StreamFree(42)"}));
}

TEST_F(TrackSlots, SetAttributesOnStreamAndMusicSlots) {
    struct Row {
        std::uint32_t kind;
        std::uint32_t panSeparation;
        std::uint32_t volume;
        std::vector<std::string> calls;
    };
    // A stream passes the volume as given, even 65535, and ignores pan separation. Music treats
    // 0xFFFF in either field as "leave alone" and sets volume before pan separation. Kind 0 calls
    // nothing.
    const Row rows[] = {
        {1, 0xFFFF, 0xFFFF, {"BASS_ChannelSetAttributes(41,-1,65535,-1)"}},
        {1, 30, 80, {"BASS_ChannelSetAttributes(41,-1,80,-1)"}},
        {2, 0xFFFF, 0xFFFF, {}},
        {2, 0xFFFF, 50, {"BASS_ChannelSetAttributes(41,-1,50,-1)"}},
        {2, 30, 0xFFFF, {"BASS_MusicSetPanSep(41,30)"}},
        {2, 30, 50, {"BASS_ChannelSetAttributes(41,-1,50,-1)", "BASS_MusicSetPanSep(41,30)"}},
        {0, 30, 50, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("kind=" + std::to_string(row.kind) + " pansep=" +
                     std::to_string(row.panSeparation) + " volume=" + std::to_string(row.volume));
        resetServerState();
        if (row.kind != 0)
            loadAnswering(4, row.kind, 0, 41, 1);
        runCommand(CommandBytes(code::SET_TRACK_ATTRIBUTES)
                       .put16(2, 4)
                       .put16(4, row.panSeparation)
                       .put16(6, row.volume));
        EXPECT_EQ(joined(recorder().calls), joined(row.calls));
    }
}

TEST_F(TrackSlots, TransportAndPositionReachTheHandleOfTheSlotsKind) {
    for (const std::uint32_t kind : {1u, 2u}) {
        SCOPED_TRACE("kind=" + std::to_string(kind));
        resetServerState();
        loadAnswering(4, kind, 0, 41, 1);
        recorder().results["BASS_ChannelGetPosition"] = {0x12345678};
        runCommand(onSlot(code::PAUSE_TRACK, 4));
        runCommand(onSlot(code::RESUME_TRACK, 4));
        runCommand(onSlot(code::STOP_TRACK, 4));
        // Only the low 24 bits reach the engine: 0xFFFFFFFF becomes 16777215 and 0x01000005
        // becomes 5.
        runCommand(CommandBytes(code::SET_TRACK_POSITION).put16(2, 4).put32(4, 0xFFFFFFFF));
        runCommand(CommandBytes(code::SET_TRACK_POSITION).put16(2, 4).put32(4, 0x01000005));
        EXPECT_EQ(query(code::GET_TRACK_POSITION, 4), 0x12345678u);
        // Stop is logged as a stop followed by a move to position 0.
        EXPECT_EQ(joined(recorder().calls),
                  joined({"BASS_ChannelPause(41)", "BASS_ChannelResume(41)", "BASS_ChannelStop(41)",
                          "BASS_ChannelSetPosition(41,0)", "BASS_ChannelSetPosition(41,16777215)",
                          "BASS_ChannelSetPosition(41,5)", "BASS_ChannelGetPosition(41)"}));
    }
}

TEST_F(TrackSlots, LengthSurvivesFreeAndEmptySlotsAnswerWithoutTheEngine) {
    // Slot 9 was never loaded, yet both queries answer 0 without the engine.
    EXPECT_EQ(query(code::GET_TRACK_LENGTH, 9), 0u);
    EXPECT_EQ(query(code::GET_TRACK_POSITION, 9), 0u);
    loadAnswering(9, 2, 0, 51, 33);
    runCommand(onSlot(code::FREE_TRACK, 9));
    recorder().calls.clear();
    // The length measured at load outlives the free, while position falls back to 0.
    EXPECT_EQ(query(code::GET_TRACK_LENGTH, 9), 33u);
    EXPECT_EQ(query(code::GET_TRACK_POSITION, 9), 0u);
    runCommand(onSlot(code::FREE_TRACK, 9));
    EXPECT_TRUE(recorder().calls.empty()) << joined(recorder().calls);
}

// The kind graph of track_slot.h, every state by every command that moves it.
TEST_F(TrackSlots, KindTransitions) {
    struct Start {
        const char* name;
        std::uint32_t kind; // the load that makes the state; 0: none
    };
    // Kind 7 stands for a load of neither a stream nor music.
    const Start starts[] = {{"empty", 0}, {"stream", 1}, {"music", 2}, {"other", 7}};
    const std::uint32_t loads[] = {0, 1, 2, 3};
    for (const Start& start : starts) {
        for (const std::uint32_t kind : loads) {
            SCOPED_TRACE(std::string("from=") + start.name + " load=" + std::to_string(kind));
            resetServerState();
            // No engine answers are scripted here; only the kind the slot records is checked.
            if (start.kind != 0)
                runCommand(trackLoadBlock(5, "tone.wav", 0, start.kind));
            runCommand(trackLoadBlock(5, "tone.wav", 0, kind));
            EXPECT_EQ(trackSlotAt(serverState().tracks, 5)->kind, kind);
        }
        SCOPED_TRACE(std::string("from=") + start.name + " free");
        resetServerState();
        if (start.kind != 0)
            runCommand(trackLoadBlock(5, "tone.wav", 0, start.kind));
        for (const std::uint16_t code :
             {code::PLAY_TRACK, code::SET_TRACK_ATTRIBUTES, code::PAUSE_TRACK, code::RESUME_TRACK,
              code::STOP_TRACK, code::SET_TRACK_POSITION})
            runCommand(onSlot(code, 5));
        // Play, attributes and transport commands leave the kind unchanged.
        EXPECT_EQ(trackSlotAt(serverState().tracks, 5)->kind, start.kind);
        runCommand(onSlot(code::FREE_TRACK, 5));
        EXPECT_EQ(trackSlotAt(serverState().tracks, 5)->kind, 0u);
    }
}

TEST_F(TrackSlots, NumbersOutsideTheTableReachNoSlot) {
    // Slots 512 and 1 hold sounds that the out-of-table numbers below must not reach.
    loadAnswering(512, 1, 0, 41, 10);
    loadAnswering(1, 1, 0, 42, 10);
    for (const std::uint32_t slot : {0u, 513u, 514u, 65535u}) {
        SCOPED_TRACE("slot=" + std::to_string(slot));
        recorder().calls.clear();
        runCommand(trackLoadBlock(slot, "tone.wav", 0x1004, 1));
        runCommand(onSlot(code::PLAY_TRACK, slot));
        runCommand(onSlot(code::FREE_TRACK, slot));
        // Out-of-table numbers write no reply.
        EXPECT_EQ(query(code::GET_TRACK_LENGTH, slot), 0xAAAAAAAAu) << "the reply is left as it is";
        if (slot != 513) {
            // 513 is the CD's number in these codes, handled elsewhere.
            for (const std::uint16_t code :
                 {code::SET_TRACK_ATTRIBUTES, code::PAUSE_TRACK, code::RESUME_TRACK,
                  code::STOP_TRACK, code::SET_TRACK_POSITION})
                runCommand(onSlot(code, slot));
            EXPECT_EQ(query(code::GET_TRACK_POSITION, slot), 0xAAAAAAAAu);
        }
        EXPECT_TRUE(recorder().calls.empty()) << joined(recorder().calls);
        EXPECT_EQ(memoryCopiesAlive(), 0u);
    }
    // No load or command created a slot for 0 or 513, while 512 lies inside the table.
    EXPECT_EQ(trackSlotAt(serverState().tracks, 0), nullptr);
    EXPECT_EQ(trackSlotAt(serverState().tracks, 513), nullptr);
    EXPECT_NE(trackSlotAt(serverState().tracks, 512), nullptr);
}

TEST_F(TrackSlots, ReleaseFreesAHeldSlotAndCostsNothingForAnEmptyOne) {
    loadAnswering(7, 1, 0x1000, 41, 10);
    // Slot 6 was never loaded, so releasing it calls nothing.
    trackSlotRelease(serverState().tracks, 6);
    EXPECT_TRUE(recorder().calls.empty());
    trackSlotRelease(serverState().tracks, 7);
    EXPECT_EQ(
        joined(recorder().calls),
        joined({"BASS_ChannelStop(41)", "BASS_ChannelSetPosition(41,0)", "BASS_StreamFree(41)"}));
    EXPECT_EQ(memoryCopiesAlive(), 0u);
    // Numbers outside the table are passed to release with no expectation beyond returning.
    trackSlotRelease(serverState().tracks, 0);
    trackSlotRelease(serverState().tracks, 513);
}

} // namespace
