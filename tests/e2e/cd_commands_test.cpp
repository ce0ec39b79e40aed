/*
 * End-to-end tests of the CD commands against a real server process whose directory holds a disc
 * image, a malformed cue sheet or a damaged rip. Each test writes the disc files before start so
 * that OPEN_CD finds them, then sends the opening, OPEN_CD, queries and commands, and ends with
 * QUIT, expecting exit code 1. Track lengths come back as whole seconds, with 4294967 for a track
 * that has no answer. The track count is 0xFFFF while no CD is open.
 */
#include "testkit/cd_discs.h"
#include "tests/support/e2e_fixture.h"
#include "tests/support/wire.h"

#include <fstream>
#include <string>
#include <vector>

namespace {

namespace code = wire::code;

using CdCommands = RealServer;

TEST_F(CdCommands, CountsMeasuresPlaysAndPositionsAnImage) {
    // The image must exist before start, since OPEN_CD reads it from the server's directory.
    ASSERT_TRUE(cdtest::writeImageDisc(dir, false));
    start();
    ASSERT_TRUE(open().acknowledged);
    ASSERT_TRUE(send(CommandBytes(code::OPEN_CD)).acknowledged);
    EXPECT_EQ(answer16(send(CommandBytes(code::GET_CD_TRACK_COUNT))), 3);
    EXPECT_EQ(answer32(send(CommandBytes(code::GET_CD_TRACK_LENGTH).put16(2, 1))), 2u);
    // A track of 1480 ms reports 1, so lengths are truncated to whole seconds.
    EXPECT_EQ(answer32(send(CommandBytes(code::GET_CD_TRACK_LENGTH).put16(2, 3))), 1u) << "1480 ms";
    EXPECT_EQ(answer32(send(CommandBytes(code::GET_CD_TRACK_LENGTH).put16(2, 9))), 4294967u)
        << "no track 9";

    ASSERT_TRUE(send(CommandBytes(code::PLAY_CD_TRACK).put16(2, 1).put16(4, 1)).acknowledged);
    // Paused, the position stays where the seek put it.
    ASSERT_TRUE(send(CommandBytes(code::PAUSE_TRACK).put16(2, wire::CD_SLOT)).acknowledged);
    // The position is set to 1 while paused; the query below reads back 1.
    ASSERT_TRUE(send(CommandBytes(code::SET_TRACK_POSITION).put16(2, wire::CD_SLOT).put32(4, 1))
                    .acknowledged);
    EXPECT_EQ(answer32(send(CommandBytes(code::GET_TRACK_POSITION).put16(2, wire::CD_SLOT))), 1u);
    ASSERT_TRUE(send(CommandBytes(code::SET_TRACK_ATTRIBUTES).put16(2, wire::CD_SLOT).put16(6, 40))
                    .acknowledged);
    ASSERT_TRUE(send(CommandBytes(code::STOP_TRACK).put16(2, wire::CD_SLOT)).acknowledged);
    EXPECT_EQ(answer32(send(CommandBytes(code::GET_TRACK_POSITION).put16(2, wire::CD_SLOT))), 1u)
        << "stop keeps the position";
    ASSERT_TRUE(send(CommandBytes(code::RESUME_TRACK).put16(2, wire::CD_SLOT)).acknowledged);
    // Even a data track is acknowledged, so an acknowledgement alone does not show that anything
    // plays.
    ASSERT_TRUE(send(CommandBytes(code::PLAY_CD_TRACK).put16(2, 2)).acknowledged) << "a data track";

    ASSERT_TRUE(send(CommandBytes(code::CLOSE_CD)).acknowledged);
    // After CLOSE_CD the count gives the same 0xFFFF as when no CD was ever opened.
    EXPECT_EQ(answer16(send(CommandBytes(code::GET_CD_TRACK_COUNT))), 0xFFFF) << "closed";
    EXPECT_EQ(quit(), 1);
}

TEST_F(CdCommands, AMalformedSheetLeavesTheServerServingWithoutACd) {
    // The sheet has no FILE line, so no track names any sound.
    ASSERT_TRUE(cdtest::writeText(dir / "cdaudio.cue", "TRACK 01 AUDIO\nINDEX 01 00:00:00\n"));
    start();
    ASSERT_TRUE(open(44100, 4).acknowledged);
    ASSERT_TRUE(send(CommandBytes(code::OPEN_CD)).acknowledged);
    // OPEN_CD is still acknowledged, yet the server reports that no CD is open.
    EXPECT_EQ(answer16(send(CommandBytes(code::GET_CD_TRACK_COUNT))), 0xFFFF);
    EXPECT_EQ(answer32(send(CommandBytes(code::GET_CD_TRACK_LENGTH).put16(2, 1))), 4294967u);
    // Commands on the CD slot without a CD are acknowledged, and the position query gives the
    // no-track answer.
    ASSERT_TRUE(send(CommandBytes(code::PLAY_CD_TRACK).put16(2, 1)).acknowledged);
    EXPECT_EQ(answer32(send(CommandBytes(code::GET_TRACK_POSITION).put16(2, wire::CD_SLOT))),
              4294967u);
    // Unrelated commands still work after the failed sheet.
    ASSERT_TRUE(send(CommandBytes(code::SET_EAX_ENVIRONMENT).put16(2, 30)).acknowledged);
    ASSERT_TRUE(send(CommandBytes(code::SET_MASTER_VOLUME).put16(2, 50)).acknowledged);
    EXPECT_EQ(quit(), 1);
}

// A rip with one file gone and an image cut short still offers every track
// whose sound is there, and says once what it skipped.
TEST_F(CdCommands, ADamagedRipKeepsWhatIsThereAndSaysWhatItSkipped) {
    std::vector<char> bytes;
    // The bin holds two tones back to back. The sheet puts track 3 at 00:04:00, past where this
    // data ends, so track 3 has no sound.
    cdtest::appendRaw(bytes, cdtest::toneFrames(440.0, 150), false);
    cdtest::appendRaw(bytes, cdtest::toneFrames(660.0, 75), false);
    std::ofstream(dir / "Disc.bin", std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // FILE names a Windows absolute path, yet Disc.bin in the server's directory is used, since
    // tracks 1 and 2 are expected to measure 2 s and 1 s. The FLAC file does not exist.
    ASSERT_TRUE(cdtest::writeText(
        dir / "cdaudio.cue", "FILE \"E:\\Rips\\Disc.bin\" BINARY\n"
                             "TRACK 01 AUDIO\nINDEX 01 00:00:00\n"
                             "TRACK 02 AUDIO\nINDEX 01 00:02:00\n"
                             "TRACK 03 AUDIO\nINDEX 01 00:04:00\n"
                             "FILE Bonus Track.flac FLAC\nTRACK 04 AUDIO\nINDEX 01 00:00:00\n"));
    start({}, ErrorOutput::File);
    ASSERT_TRUE(open().acknowledged);
    ASSERT_TRUE(send(CommandBytes(code::OPEN_CD)).acknowledged);
    // All four tracks are counted, even the two with no sound.
    EXPECT_EQ(answer16(send(CommandBytes(code::GET_CD_TRACK_COUNT))), 4);
    // The expected lengths are 2 s and 1 s from the tones, then 0 for track 3 past the end and 0
    // for track 4, whose file is missing.
    const std::vector<std::uint32_t> seconds{2, 1, 0, 0};
    for (std::uint16_t track = 1; track <= 4; ++track)
        EXPECT_EQ(answer32(send(CommandBytes(code::GET_CD_TRACK_LENGTH).put16(2, track))),
                  seconds[track - 1])
            << "track " << track;
    EXPECT_EQ(quit(), 1);

    std::vector<std::string> sheetLines;
    // These lines are read after quit, once the server has ended, and only those naming the sheet
    // are kept.
    for (const std::string& line : errorLines())
        if (line.find("cdaudio.cue") != std::string::npos)
            sheetLines.push_back(line);
    // Exactly one line: every skip is reported together, not one line per track.
    ASSERT_EQ(sheetLines.size(), 1u);
    for (const char* named : {"Bonus Track.flac", "track 2", "track 3"})
        EXPECT_NE(sheetLines[0].find(named), std::string::npos) << named << ": " << sheetLines[0];
}

} // namespace
