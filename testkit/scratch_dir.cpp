/*
 * Creates uniquely named directories under the temporary directory, and a holder that enters one,
 * then goes back and removes it on destruction.
 */
#include "testkit/scratch_dir.h"

#include <random>
#include <system_error>
#include <unistd.h>

std::filesystem::path makeScratchDir(const std::string& stem) {
    // One generator per process, seeded with the pid and shared by every call.
    static std::mt19937 random(static_cast<unsigned>(getpid()));
    for (;;) {
        auto dir = std::filesystem::temp_directory_path() /
                   (stem + "-" + std::to_string(getpid()) + "-" + std::to_string(random()));
        // Returns false when the name already exists, so a new number is tried.
        if (std::filesystem::create_directories(dir))
            return dir;
    }
}

EnteredScratchDir::EnteredScratchDir(const std::string& stem, const std::filesystem::path& below)
    : root(makeScratchDir(stem)), previous(std::filesystem::current_path()) {
    const std::filesystem::path inside = root / below;
    std::filesystem::create_directories(inside);
    std::filesystem::current_path(inside);
}

EnteredScratchDir::~EnteredScratchDir() {
    std::error_code ignored;
    // Goes back before removing; errors are ignored so the destructor cannot throw.
    std::filesystem::current_path(previous, ignored);
    std::filesystem::remove_all(root, ignored);
}
