/*
 * Checks that a server with drive D mapped to a folder resolves DOS-style names to host files:
 * drive letters, upper case for a lower-case file, a trailing dot and a short name such as
 * LONGTR~1. It also checks that a FIFO, a folder and a device are refused without blocking. Each
 * row loads a track into its own slot and asks for the length; refusals answer NO_LENGTH.
 */
#include "tests/support/command_blocks.h"
#include "tests/support/e2e_files.h"
#include "tests/support/e2e_fixture.h"
#include "tests/support/wire.h"

#include <sys/stat.h>

#include <string>

namespace {

namespace code = wire::code;

// Rows load the same names with flags 0 and with this value, so both load paths meet each name.
constexpr std::uint32_t MEMORY_COPY = 0x1000;
// The length answer for a load that was refused.
constexpr std::uint32_t NO_LENGTH = 0xFFFFFFFF;

} // namespace

using DosNamedServer = RealServer;

// The server works in root/work, so drive C's top lines up with root; drive
// D is mapped by the user to a folder elsewhere.
TEST_F(DosNamedServer, LoadsThroughDriveLettersAndRefusesWhatIsNoRegularFile) {
    std::filesystem::create_directories(dir / "Sounds");
    ASSERT_TRUE(writeStereoWav(dir / "Sounds" / "tone.wav"));
    std::filesystem::create_directories(root / "cd" / "Music");
    ASSERT_TRUE(writeStereoWav(root / "cd" / "Music" / "long track name.wav"));
    // No process writes to this FIFO, and opening it for reading blocks until one does, so the
    // test hangs if the server waits on it.
    ASSERT_EQ(mkfifo((dir / "pipe.wav").c_str(), 0600), 0);
    // Maps drive D to root/cd, outside the server's work directory.
    start({"SOUNDSERVER_DRIVE_D=" + (root / "cd").string()});
    ASSERT_TRUE(open().acknowledged);

    struct Row {
        std::uint32_t slot;
        const char* name;
        std::uint32_t flags;
        std::uint32_t kind;
        std::uint32_t length;
    };
    // TONE.WAV. names the same file as TONE.WAV, and LONGTR~1.WAV finds "long track name.wav".
    // PIPE.WAV still finds pipe.wav and is still refused.
    const Row rows[] = {
        {1, "C:\\WORK\\SOUNDS\\TONE.WAV", 0, wire::KIND_STREAM, STEREO_WAV_BYTES},
        {2, "C:\\WORK\\SOUNDS\\TONE.WAV.", MEMORY_COPY, wire::KIND_STREAM, STEREO_WAV_BYTES},
        {3, "D:\\MUSIC\\LONGTR~1.WAV", 0, wire::KIND_STREAM, STEREO_WAV_BYTES},
        {4, "D:\\MUSIC\\LONGTR~1.WAV", MEMORY_COPY, wire::KIND_STREAM, STEREO_WAV_BYTES},
        // A FIFO nobody writes to and a folder: refused at once, never waited on.
        {5, "pipe.wav", 0, wire::KIND_STREAM, NO_LENGTH},
        {6, "PIPE.WAV", MEMORY_COPY, wire::KIND_STREAM, NO_LENGTH},
        {7, "C:\\WORK\\PIPE.WAV", 0, wire::KIND_MUSIC, NO_LENGTH},
        {8, "Sounds", 0, wire::KIND_STREAM, NO_LENGTH},
        {9, "/dev/zero", MEMORY_COPY, wire::KIND_STREAM, NO_LENGTH},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name + std::string(" flags=") + std::to_string(row.flags));
        ASSERT_TRUE(send(trackLoadBlock(row.slot, row.name, row.flags, row.kind)).acknowledged);
        EXPECT_EQ(ask(code::GET_TRACK_LENGTH, row.slot), row.length);
    }
    // LOAD_SAMPLE with the same unusable names only has to be acknowledged, and the server must
    // keep serving afterwards, as the quit below shows.
    for (const char* name : {"pipe.wav", "C:\\WORK\\PIPE.WAV", "Sounds"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(send(CommandBytes(code::LOAD_SAMPLE)
                             .put16(2, 1)
                             .putText(name)
                             .put32(wire::LOAD_FLAGS, 0))
                        .acknowledged);
    }
    EXPECT_EQ(quit(), 1);
}
