// Files the end-to-end tests make and watch beside the real server: the
// stereo stream most of them load, and the exchange files they wait on.
#pragma once

#include "client/command_builder.h"
#include "testkit/sound_files.h"
#include "tests/support/analysis.h"

#include <sndfile.h>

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

// Puts the command into the directory's command file the way a careful
// client does while a signal may already be pending: written under another
// name and renamed, so the server never reads it half written.
inline void writeCommandFile(const std::filesystem::path& dir, const CommandBytes& command) {
    const std::filesystem::path next = dir / "TILVO.QBW.new";
    std::ofstream(next, std::ios::binary)
        .write(reinterpret_cast<const char*>(command.bytes.data()),
               static_cast<std::streamsize>(command.bytes.size()));
    std::filesystem::rename(next, dir / "TILVO.QBW");
}

// A signal file the server cannot delete: a folder with something inside,
// made under another name and renamed into place whole, so that the server
// never sees it empty (and deletes it) before its inside is there.
inline void placeUndeletableSignal(const std::filesystem::path& dir) {
    const std::filesystem::path making = dir / "TILVO.QBS.new";
    std::filesystem::create_directories(making / "inside");
    std::filesystem::rename(making, dir / "TILVO.QBS");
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

// The whole of what OpenAL Soft's wave backend wrote, interleaved stereo;
// empty when it cannot be read as stereo.
inline StereoBuffer readCapture(const std::filesystem::path& path) {
    StereoBuffer capture;
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr || info.channels != 2) {
        if (file != nullptr)
            sf_close(file);
        return capture;
    }
    capture.rate = info.samplerate;
    capture.samples.resize(static_cast<std::size_t>(info.frames) * 2);
    sf_readf_float(file, capture.samples.data(), info.frames);
    sf_close(file);
    return capture;
}
