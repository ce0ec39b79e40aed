// A test that runs inside a fresh exchange directory: root/work is the
// current directory, so the configuration file lies in root.
#pragma once

#include "testkit/scratch_dir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class InScratchDir : public ::testing::Test {
  protected:
    std::optional<EnteredScratchDir> scratch;
    std::filesystem::path root;
    std::filesystem::path work;

    void SetUp() override;
    void TearDown() override;

    void writeFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);
    std::vector<std::uint8_t> readFile(const std::filesystem::path& path);
};
