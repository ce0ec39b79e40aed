// Files the end-to-end tests make and watch beside the real server: the
// stereo stream most of them load, and the exchange files they wait on.
#pragma once

#include "tests/support/sound_files.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

// The decoded length of the stream writeStereoWav writes: 1.5 s of 16-bit
// stereo at 44.1 kHz.
inline constexpr std::uint32_t STEREO_WAV_BYTES = 264600;

inline bool writeStereoWav(const std::filesystem::path& path) {
    ToneSpec tone;
    tone.seconds = 1.5;
    tone.channels = 2;
    return writeTone(path, tone);
}

inline std::vector<std::uint8_t> fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// True once the file is gone, false when it is still there after the limit.
inline bool waitGone(const std::filesystem::path& path, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::filesystem::exists(path)) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
