// Scratch directories for tests, benchmarks and fuzz targets: a fresh empty
// folder under the system's temporary directory, and the one way to work
// inside such a folder for a while.
#pragma once

#include <filesystem>
#include <string>

// A fresh empty directory under the system's temporary directory, named
// after the stem, this process and a random number.
std::filesystem::path makeScratchDir(const std::string& stem);

// Makes a fresh scratch directory (or a folder `below` inside it) the
// current directory. Going out of scope returns to the directory that was
// current before, wherever the holder has moved since, and removes the
// scratch directory with everything in it.
class EnteredScratchDir {
  public:
    explicit EnteredScratchDir(const std::string& stem, const std::filesystem::path& below = {});
    ~EnteredScratchDir();
    EnteredScratchDir(const EnteredScratchDir&) = delete;
    EnteredScratchDir& operator=(const EnteredScratchDir&) = delete;

    // The scratch directory itself (not the folder below it).
    const std::filesystem::path& path() const { return root; }

  private:
    std::filesystem::path root;
    std::filesystem::path previous;
};
