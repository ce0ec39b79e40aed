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

namespace {

using Bytes = std::vector<std::uint8_t>;

void putText(Bytes& bytes, std::string_view text) {
    bytes.insert(bytes.end(), text.begin(), text.end());
}

void putLittle32(Bytes& bytes, std::uint32_t value) {
    for (int k = 0; k < 4; ++k)
        bytes.push_back(static_cast<std::uint8_t>(value >> (8 * k)));
}

// Bytes a decoder that reads on past the frames takes for MPEG-1 layer III
// frame headers (0xFFFB, 128 kbit/s, 44.1 kHz), as a cover picture or other
// binary item may hold them.
Bytes frameLikeBytes() {
    Bytes bytes;
    for (int k = 0; k < 6; ++k) {
        putText(bytes, "\xFF\xFB\x90\x64");
        bytes.resize(bytes.size() + 413, static_cast<std::uint8_t>(0x55 + k));
    }
    return bytes;
}

Bytes id3v1Tag() {
    Bytes tag;
    putText(tag, "TAGA song");
    tag.resize(128, 0);
    tag.back() = 12;
    return tag;
}

// APE v2 (with a header) or v1 (a footer only), one text and one binary item.
Bytes apeTag(bool version2) {
    Bytes items;
    putLittle32(items, 6);
    putLittle32(items, 0);
    putText(items, std::string_view("Title\0A song", 12));
    const Bytes picture = frameLikeBytes();
    putLittle32(items, static_cast<std::uint32_t>(picture.size()));
    putLittle32(items, 1u << 1); // binary
    putText(items, std::string_view("Cover Art (Front)\0", 18));
    items.insert(items.end(), picture.begin(), picture.end());
    const auto frame = [&](bool header) {
        Bytes bytes;
        putText(bytes, "APETAGEX");
        putLittle32(bytes, version2 ? 2000 : 1000);
        putLittle32(bytes, static_cast<std::uint32_t>(items.size() + 32));
        putLittle32(bytes, 2);
        putLittle32(bytes, (version2 ? 0x80000000u : 0) | (header ? 0x20000000u : 0));
        bytes.resize(bytes.size() + 8, 0);
        return bytes;
    };
    Bytes tag = version2 ? frame(true) : Bytes{};
    tag.insert(tag.end(), items.begin(), items.end());
    const Bytes footer = frame(false);
    tag.insert(tag.end(), footer.begin(), footer.end());
    return tag;
}

Bytes lyrics3Tag(bool version2) {
    Bytes tag;
    putText(tag, "LYRICSBEGIN");
    if (!version2) {
        putText(tag, "Hello, world\r\nand goodbye");
        putText(tag, "LYRICSEND");
        return tag;
    }
    putText(tag, "IND0000210LYR00025Hello, world\r\nand goodbye");
    char size[7];
    std::snprintf(size, sizeof size, "%06zu", tag.size());
    putText(tag, size);
    putText(tag, "LYRICS200");
    return tag;
}

// An ID3v2.4 tag appended after the frames, found by its footer.
Bytes appendedId3v2Tag() {
    Bytes body;
    putText(body, "TIT2");
    const Bytes picture = frameLikeBytes();
    const auto size = static_cast<std::uint32_t>(picture.size() + 1);
    for (int shift : {21, 14, 7, 0})
        body.push_back(static_cast<std::uint8_t>(size >> shift & 0x7F));
    body.insert(body.end(), {0, 0, 3});
    body.insert(body.end(), picture.begin(), picture.end());
    const auto frame = [&](std::string_view id) {
        Bytes bytes;
        putText(bytes, id);
        bytes.insert(bytes.end(), {4, 0, 0x10});
        const auto length = static_cast<std::uint32_t>(body.size());
        for (int shift : {21, 14, 7, 0})
            bytes.push_back(static_cast<std::uint8_t>(length >> shift & 0x7F));
        return bytes;
    };
    Bytes tag = frame("ID3");
    tag.insert(tag.end(), body.begin(), body.end());
    const Bytes footer = frame("3DI");
    tag.insert(tag.end(), footer.begin(), footer.end());
    return tag;
}

} // namespace

// Taggers append their tags after the last frame, in any order. The length
// stays what LAME's gapless information gives (the frames written, without
// the encoder's delay and padding), and the stream plays that much and no
// tag bytes as sound, from a file and from memory.
TEST_F(StreamLengths, Mp3LengthIsTheEncodersWhateverTagsFollowTheFrames) {
    const int frames = RATE / 2;
    ASSERT_TRUE(writeSound("plain.mp3", stereoTone(frames), 2, RATE,
                           SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III))
        << "libsndfile could not write MP3";
    const Bytes plain = bytesOf("plain.mp3");
    struct Row {
        const char* tags;
        std::vector<Bytes> appended;
    };
    const std::vector<Row> rows{
        {"none", {}},
        {"ID3v1", {id3v1Tag()}},
        {"APEv2", {apeTag(true)}},
        {"APEv2, Lyrics3v2", {apeTag(true), lyrics3Tag(true)}},
        {"Lyrics3v2, APEv2, ID3v1", {lyrics3Tag(true), apeTag(true), id3v1Tag()}},
        {"APEv1, Lyrics3v1, ID3v1", {apeTag(false), lyrics3Tag(false), id3v1Tag()}},
        {"ID3v2 with a footer, APEv2", {appendedId3v2Tag(), apeTag(true)}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.tags);
        Bytes file = plain;
        for (const Bytes& tag : row.appended)
            file.insert(file.end(), tag.begin(), tag.end());
        writeBytes("tagged.mp3", file);
        for (const bool fromMemory : {false, true}) {
            SCOPED_TRACE(fromMemory ? "from memory" : "from the file");
            const EngineHandle s =
                fromMemory ? BASS_StreamCreateFile(true, file.data(), 0,
                                                   static_cast<std::uint32_t>(file.size()), 0)
                           : BASS_StreamCreateFile(false, "tagged.mp3", 0, 0, 0);
            ASSERT_NE(s, 0u);
            EXPECT_EQ(BASS_StreamGetLength(s) / 4, static_cast<std::uint32_t>(frames));
            EXPECT_EQ(framesPlayed(s, 4, frames / double(RATE) + 0.4), frames);
            BASS_StreamFree(s);
        }
    }
}
