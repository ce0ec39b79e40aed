/*
 * Gives each test a fresh scratch directory to run in, with root and work paths taken from it, and
 * reads and writes whole files there as raw bytes; SetUp must run before any path is used.
 */
#include "tests/support/scratch_dir.h"

#include <fstream>
#include <iterator>

void InScratchDir::SetUp() {
    scratch.emplace("soundserver-unit", "work");
    root = scratch->path();
    // work is the directory named when the scratch directory was entered, one level below root.
    work = root / "work";
}

void InScratchDir::TearDown() {
    scratch.reset();
}

void InScratchDir::writeFile(const std::filesystem::path& path,
                             const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> InScratchDir::readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // Reads the stream to its end byte for byte; a file that will not open gives an empty vector.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
