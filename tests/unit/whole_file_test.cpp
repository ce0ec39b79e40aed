/*
 * Tests readWholeFile into a string, a byte vector and a caller-supplied target. It yields every
 * byte of a regular file no larger than the bound; otherwise it fails and leaves the output empty.
 */
#include "file_names/whole_file.h"

#include "testkit/scratch_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

void writeFile(const fs::path& path, const std::string& bytes) {
    // Writes the bytes raw; the temporary stream flushes and closes at the end of the statement.
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<long>(bytes.size()));
}

// Bytes of every value, a NUL among them, so that nothing is read as text.
std::string everyByte(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(i * 7 % 256);
    return bytes;
}

TEST(WholeFile, ReadsEveryByteOrNothingWithinItsBound) {
    EnteredScratchDir scratch("whole-file");
    const std::string content = everyByte(70000);
    writeFile("sound.bin", content);
    writeFile("empty.bin", "");
    // A FIFO with no writer, which the case below expects to be refused without blocking.
    ASSERT_EQ(mkfifo("pipe.bin", 0600), 0);
    fs::create_directory("folder.bin");

    struct Case {
        const char* name;
        std::uint64_t maxBytes;
        bool read;
        std::string expected;
    };
    // One byte short of the file's size is enough for the bound to refuse it.
    const Case cases[] = {
        {"sound.bin", content.size(), true, content},
        {"sound.bin", content.size() - 1, false, ""},
        {"empty.bin", 10, true, ""},
        {"missing.bin", 10, false, ""},
        {"pipe.bin", 10, false, ""}, // refused at once, no writer awaited
        {"folder.bin", 10, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " within " + std::to_string(c.maxBytes));
        // Pre-filled output shows that a failed read empties it rather than leaving old content.
        std::string text = "left over";
        EXPECT_EQ(readWholeFile(c.name, c.maxBytes, text), c.read);
        EXPECT_EQ(text, c.expected);
        std::vector<unsigned char> bytes{1, 2, 3};
        EXPECT_EQ(readWholeFile(c.name, c.maxBytes, bytes), c.read);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.expected);
    }
}

TEST(WholeFile, ATargetWithoutRoomFailsTheRead) {
    EnteredScratchDir scratch("whole-file");
    writeFile("sound.bin", everyByte(100));
    std::size_t asked = 0;
    // The target pairs a context pointer with an allocator asked for the file's size; answering
    // null must fail the read.
    const WholeFileTarget noRoom{&asked, [](void* context, std::size_t size) -> void* {
                                     *static_cast<std::size_t*>(context) = size;
                                     return nullptr;
                                 }};
    EXPECT_FALSE(readWholeFile("sound.bin", 1000, noRoom));
    EXPECT_EQ(asked, 100u) << "asked once, for the file's size";
}

} // namespace
