// A stream's length is what decodes, whatever its header says: MP3 by
// libmpg123's frame scan, files whose header promises more than they hold
// by what they hold. A stream played to its end stops at its length.
#include "engine/engine.h"
#include "testkit/sound_files.h"
#include "tests/support/analysis.h"
#include "tests/support/engine_render.h"

#include <sndfile.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int RATE = 44100;

std::vector<std::uint8_t> bytesOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

std::vector<float> stereoTone(int frames) {
    std::vector<float> out;
    for (int i = 0; i < frames; ++i) {
        const auto v = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 441.0 * i / RATE));
        out.insert(out.end(), {v, v});
    }
    return out;
}

// Where the data chunk's size field lies in a WAV that libsndfile wrote.
std::size_t dataSizeAt(const std::vector<std::uint8_t>& wav) {
    for (std::size_t at = 12; at + 8 <= wav.size(); ++at)
        if (wav[at] == 'd' && wav[at + 1] == 'a' && wav[at + 2] == 't' && wav[at + 3] == 'a')
            return at + 4;
    return 0;
}

// The frames libsndfile's header reading promises for a file.
sf_count_t headerFrames(const fs::path& path) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (f == nullptr)
        return -1;
    sf_close(f);
    return info.frames;
}

class StreamLengths : public EngineInScratchDir {
  protected:
    void SetUp() override {
        EngineInScratchDir::SetUp();
        openEngine(RATE);
    }

    // Plays the stream to its end (it must end by itself within seconds) and
    // gives the frames heard, as the position then says.
    std::int64_t framesPlayed(EngineHandle s, std::uint32_t bytesPerFrame, double seconds) {
        if (BASS_StreamPlay(s, false, 0) != 1)
            return -1;
        const StereoBuffer out = render(seconds);
        // Silent at the end: it has stopped.
        EXPECT_LT(rms(out.channel(0, out.frames() - RATE / 10)), 1e-4);
        return BASS_ChannelGetPosition(s) / bytesPerFrame;
    }
};

// Files whose header promises more than they hold, from a file and from a
// memory copy: each plays what it holds, and its length is exactly that.
TEST_F(StreamLengths, LengthIsWhatDecodesWhenTheHeaderPromisesMore) {
    const int frames = RATE / 2;
    ASSERT_TRUE(writeWav16("whole.wav", stereoTone(frames), 2, RATE));
    const std::vector<std::uint8_t> whole = bytesOf("whole.wav");
    const std::size_t sizeField = dataSizeAt(whole);
    ASSERT_NE(sizeField, 0u);
    auto withDataSize = [&](std::uint32_t size) {
        std::vector<std::uint8_t> bytes = whole;
        for (std::size_t k = 0; k < 4; ++k)
            bytes[sizeField + k] = static_cast<std::uint8_t>(size >> (8 * k));
        return bytes;
    };
    const auto dataBytes = static_cast<std::uint32_t>(frames * 4);
    writeBytes("streamed.wav", withDataSize(0xFFFFFFFF));
    writeBytes("toolong.wav", withDataSize(dataBytes + 6));
    // Cut short: half the sound, and a frame broken in two.
    writeBytes("cut.wav",
               std::vector<std::uint8_t>(whole.begin(), whole.end() - dataBytes / 2 - 2));

    // A FLAC whose STREAMINFO promises frames that are not there.
    ToneSpec tone;
    tone.seconds = 2.0;
    tone.channels = 2;
    tone.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    ASSERT_TRUE(writeTone("whole.flac", tone));
    const std::vector<std::uint8_t> flac = bytesOf("whole.flac");
    writeBytes("cut.flac", std::vector<std::uint8_t>(flac.begin(), flac.begin() + flac.size() / 3));

    struct Row {
        const char* name;
        std::int64_t frames; // what the file holds; -1: fewer than its header says
    };
    const Row rows[] = {
        {"streamed.wav", frames},
        {"toolong.wav", frames},
        {"cut.wav", frames / 2 - 1},
        {"cut.flac", -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<std::uint8_t> copy = bytesOf(row.name);
        for (const bool fromMemory : {false, true}) {
            SCOPED_TRACE(fromMemory ? "from memory" : "from the file");
            const EngineHandle s =
                fromMemory ? BASS_StreamCreateFile(true, copy.data(), 0,
                                                   static_cast<std::uint32_t>(copy.size()), 0)
                           : BASS_StreamCreateFile(false, row.name, 0, 0, 0);
            ASSERT_NE(s, 0u);
            const std::uint32_t length = BASS_StreamGetLength(s);
            ASSERT_EQ(length % 4, 0u);
            if (row.frames >= 0)
                EXPECT_EQ(length / 4, row.frames);
            else
                EXPECT_LT(length / 4, headerFrames(row.name) / 2);
            EXPECT_GT(length / 4, RATE / 10);
            EXPECT_EQ(framesPlayed(s, 4, length / 4.0 / RATE + 0.4), length / 4);
            BASS_StreamFree(s);
        }
    }
}

// MP3 written through libsndfile's LAME encoder: whole, and cut short under a
// header that counts every frame. The length is what decodes, to the frame:
// played to its end, the stream stops there.
TEST_F(StreamLengths, Mp3LengthIsWhatDecodes) {
    const int frames = RATE;
    // Debian's libsndfile writes MP3 through LAME; the engine's MP3 path must
    // not go untested where it cannot.
    ASSERT_TRUE(writeSound("whole.mp3", stereoTone(frames), 2, RATE,
                           SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III))
        << "libsndfile could not write MP3";
    const std::vector<std::uint8_t> whole = bytesOf("whole.mp3");
    writeBytes("cut.mp3",
               std::vector<std::uint8_t>(whole.begin(), whole.begin() + whole.size() / 2));
    for (const char* name : {"whole.mp3", "cut.mp3"}) {
        SCOPED_TRACE(name);
        const std::vector<std::uint8_t> copy = bytesOf(name);
        for (const bool fromMemory : {false, true}) {
            SCOPED_TRACE(fromMemory ? "from memory" : "from the file");
            const EngineHandle s =
                fromMemory ? BASS_StreamCreateFile(true, copy.data(), 0,
                                                   static_cast<std::uint32_t>(copy.size()), 0)
                           : BASS_StreamCreateFile(false, name, 0, 0, 0);
            ASSERT_NE(s, 0u);
            const std::uint32_t length = BASS_StreamGetLength(s);
            std::printf("%s: header says %lld frames, length %u frames\n", name,
                        static_cast<long long>(headerFrames(name)), length / 4);
            if (std::string(name) == "whole.mp3")
                EXPECT_EQ(length / 4, static_cast<std::uint32_t>(frames));
            else
                EXPECT_NEAR(length / 4.0, frames / 2.0, 0.1 * frames);
            EXPECT_EQ(framesPlayed(s, 4, length / 4.0 / RATE + 0.4), length / 4);
            BASS_StreamFree(s);
        }
    }
}

} // namespace
