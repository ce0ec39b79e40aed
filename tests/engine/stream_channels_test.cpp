// Streams of every channel count through the stereo output: a mono stream at
// the level of a centred sample, surround files by the standard downmix,
// lengths and positions in the file's own channel count.
#include "engine/engine.h"
#include "testkit/sound_files.h"
#include "tests/support/analysis.h"
#include "tests/support/engine_render.h"

#include <sndfile.h>

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int RATE = 44100;
constexpr double AMPLITUDE = 0.2;
constexpr double MINUS_3_DB = 0.70710678;

// A tone of its own for each channel, so that each channel's share of each
// side can be told apart: 1 s windows hold whole periods of every one.
double toneOf(int channel) {
    return 300.0 + 200.0 * channel;
}

std::vector<float> channelTones(int channels, int frames) {
    std::vector<float> out(static_cast<std::size_t>(frames * channels));
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            out[static_cast<std::size_t>(i * channels + c)] = static_cast<float>(
                AMPLITUDE * std::sin(2 * std::numbers::pi * toneOf(c) * i / RATE));
    return out;
}

// Amplitude of the tone at hz in signal (a single DFT bin).
double toneAmplitude(const std::vector<float>& signal, double hz) {
    std::complex<double> sum;
    for (std::size_t n = 0; n < signal.size(); ++n)
        sum += double{signal[n]} *
               std::polar(1.0, -2 * std::numbers::pi * hz * static_cast<double>(n) / RATE);
    return 2.0 * std::abs(sum) / static_cast<double>(signal.size());
}

std::vector<std::uint8_t> bytesOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Where the standard stereo downmix puts a channel, as gains on each side.
struct Gains {
    double left;
    double right;
};
const Gains L{1, 0}, R{0, 1}, C{MINUS_3_DB, MINUS_3_DB}, LFE{0, 0}, SL{MINUS_3_DB, 0},
    SR{0, MINUS_3_DB}, BC{0.5, 0.5};

// Each channel's tone heard on each side of out, after 0.1 s, as the layout
// says; prints the gains heard.
void expectDownmix(const char* name, const StereoBuffer& out, const std::vector<Gains>& layout,
                   double toleranceDb) {
    const std::vector<float> left = out.channel(0, RATE / 10, RATE / 2);
    const std::vector<float> right = out.channel(1, RATE / 10, RATE / 2);
    const double tolerance = 1.0 - std::pow(10.0, -toleranceDb / 20.0);
    std::printf("%s:", name);
    for (std::size_t c = 0; c < layout.size(); ++c) {
        const double heardLeft = toneAmplitude(left, toneOf(static_cast<int>(c))) / AMPLITUDE;
        const double heardRight = toneAmplitude(right, toneOf(static_cast<int>(c))) / AMPLITUDE;
        std::printf(" ch%zu L %.3f R %.3f;", c + 1, heardLeft, heardRight);
        EXPECT_NEAR(heardLeft, layout[c].left, tolerance + 0.01) << "channel " << c + 1 << " left";
        EXPECT_NEAR(heardRight, layout[c].right, tolerance + 0.01)
            << "channel " << c + 1 << " right";
    }
    std::printf("\n");
}

class StreamChannels : public EngineWithCd {
  protected:
    // Each side's level over 0.5 s of what plays now, after 0.1 s.
    std::pair<double, double> sideLevels() {
        const StereoBuffer out = render(0.6);
        return {rms(out.channel(0, RATE / 10, RATE / 2)), rms(out.channel(1, RATE / 10, RATE / 2))};
    }
};

// The balance law: at the centre both sides play at full level. A mono
// stream, from a file, from memory or as a CD track, sounds like the same
// tone as a centred sample and as a stereo stream, on both sides.
TEST_F(StreamChannels, MonoPlaysAtFullLevelOnBothSidesLikeACentredSample) {
    const std::vector<float> mono = channelTones(1, RATE);
    std::vector<float> stereo;
    for (const float v : mono)
        stereo.insert(stereo.end(), {v, v});
    ASSERT_TRUE(writeWav16("mono.wav", mono, 1, RATE));
    ASSERT_TRUE(writeWav16("stereo.wav", stereo, 2, RATE));
    fs::create_directory("cdaudio");
    ASSERT_TRUE(writeWav16("cdaudio/track01.wav", mono, 1, RATE));
    const std::vector<std::uint8_t> copy = bytesOf("mono.wav");

    const EngineHandle sample = BASS_SampleLoad(false, "mono.wav", 0, 0, 10, 0);
    ASSERT_NE(sample, 0u);
    ASSERT_NE(BASS_SamplePlayEx(sample, 0, -1, 100, 0, false), 0u);
    const auto [sampleLeft, sampleRight] = sideLevels();
    ASSERT_GT(sampleLeft, 0.1);
    EXPECT_NEAR(toDecibels(sampleRight / sampleLeft), 0.0, 0.1);
    BASS_SampleFree(sample);

    enum class Kind { FileStream, MemoryStream, StereoStream, CdTrack };
    struct Row {
        const char* name;
        Kind kind;
    };
    const Row rows[] = {{"mono file stream", Kind::FileStream},
                        {"mono memory stream", Kind::MemoryStream},
                        {"stereo stream", Kind::StereoStream},
                        {"mono CD track", Kind::CdTrack}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EngineHandle stream = 0;
        switch (row.kind) {
        case Kind::FileStream:
            stream = BASS_StreamCreateFile(false, "mono.wav", 0, 0, 0x20000);
            break;
        case Kind::MemoryStream:
            stream = BASS_StreamCreateFile(true, copy.data(), 0,
                                           static_cast<std::uint32_t>(copy.size()), 0x20000);
            break;
        case Kind::StereoStream:
            stream = BASS_StreamCreateFile(false, "stereo.wav", 0, 0, 0x20000);
            break;
        case Kind::CdTrack:
            ASSERT_EQ(BASS_CDInit(nullptr), 1);
            ASSERT_EQ(BASS_CDPlay(1, false, false), 1);
            break;
        }
        if (row.kind != Kind::CdTrack) {
            ASSERT_NE(stream, 0u);
            ASSERT_EQ(BASS_StreamPlay(stream, false, 0), 1);
        }
        const auto [left, right] = sideLevels();
        const double leftDb = toDecibels(left / sampleLeft);
        const double rightDb = toDecibels(right / sampleRight);
        std::printf("%s against a centred sample: left %+.2f dB, right %+.2f dB\n", row.name,
                    leftDb, rightDb);
        EXPECT_NEAR(leftDb, 0.0, 0.2);
        EXPECT_NEAR(rightDb, 0.0, 0.2);
        if (row.kind == Kind::CdTrack)
            BASS_CDFree();
        else
            BASS_StreamFree(stream);
    }
}

// Every channel count plays, each channel heard where the standard stereo
// downmix puts it: fronts on their side, the centre on both at -3 dB,
// surrounds on their side at -3 dB, the back centre on both at -6 dB, the
// LFE channel left out.
TEST_F(StreamChannels, EveryChannelCountMixesDownToStereo) {
    struct Row {
        const char* name;
        int format;
        std::vector<Gains> layout;
        double toleranceDb;
    };
    const int wav = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    const int ogg = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    const Row rows[] = {
        {"3.wav", wav, {L, R, C}, 0.1},
        {"4.wav", wav, {L, R, SL, SR}, 0.1},
        {"5.wav", wav, {L, R, C, SL, SR}, 0.1},
        {"6.wav", wav, {L, R, C, LFE, SL, SR}, 0.1},
        {"6x.wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, {L, R, C, LFE, SL, SR}, 0.1},
        {"7.wav", wav, {L, R, C, LFE, BC, SL, SR}, 0.1},
        {"8.wav", wav, {L, R, C, LFE, SL, SR, SL, SR}, 0.1},
        {"6.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, {L, R, C, LFE, SL, SR}, 0.1},
        // Vorbis keeps its own channel order: L C R, surrounds, LFE last.
        {"3.ogg", ogg, {L, C, R}, 0.5},
        {"6.ogg", ogg, {L, C, R, SL, SR, LFE}, 0.5},
        {"9.wav", wav, {L, R, SL, SR, SL, SR, SL, SR, SL}, 0.1},
    };
    const int frames = RATE;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const int channels = static_cast<int>(row.layout.size());
        ASSERT_TRUE(
            writeSound(row.name, channelTones(channels, frames), channels, RATE, row.format));
        const EngineHandle s = BASS_StreamCreateFile(false, row.name, 0, 0, 0x20000);
        ASSERT_NE(s, 0u);
        const auto bytesPerFrame = static_cast<std::uint32_t>(2 * channels);
        EXPECT_EQ(BASS_StreamGetLength(s), frames * bytesPerFrame);
        ASSERT_EQ(BASS_StreamPlay(s, false, 0), 1);
        const StereoBuffer out = render(0.7);
        EXPECT_NEAR(BASS_ChannelGetPosition(s) / bytesPerFrame, 0.7 * RATE, 512);
        expectDownmix(row.name, out, row.layout, row.toleranceDb);
        BASS_StreamFree(s);
    }
}

// A CD folder's tracks are mixed down as streams are: a rip in surround
// keeps its centre and surrounds.
TEST_F(StreamChannels, ACdTrackOfAnyChannelCountMixesDownAsAStreamDoes) {
    fs::create_directory("cdaudio");
    const std::vector<Gains> quad{L, R, SL, SR};
    const std::vector<Gains> surround{L, R, C, LFE, SL, SR};
    ASSERT_TRUE(writeSound("cdaudio/track01.wav", channelTones(4, 2 * RATE), 4, RATE,
                           SF_FORMAT_WAV | SF_FORMAT_PCM_16));
    ASSERT_TRUE(writeSound("cdaudio/track02.flac", channelTones(6, 2 * RATE), 6, RATE,
                           SF_FORMAT_FLAC | SF_FORMAT_PCM_16));
    ASSERT_EQ(BASS_CDInit(nullptr), 1);
    ASSERT_EQ(BASS_CDGetTracks(), 2u);
    const std::pair<const char*, const std::vector<Gains>*> tracks[] = {
        {"CD track 1, 4 channels", &quad}, {"CD track 2, 6 channels", &surround}};
    for (std::uint32_t track = 1; track <= 2; ++track) {
        const auto& [name, layout] = tracks[track - 1];
        SCOPED_TRACE(name);
        EXPECT_EQ(BASS_CDGetTrackLength(track), 2000u);
        ASSERT_EQ(BASS_CDPlay(track, false, false), 1);
        expectDownmix(name, render(0.7), *layout, 0.1);
    }

    // From a sheet, a surround track ends with its file when the next
    // track's pregap lies in a stereo one, rather than not playing at all.
    ASSERT_EQ(BASS_CDFree(), 1);
    fs::rename("cdaudio", "rip");
    ASSERT_TRUE(writeSound("rip/stereo.wav", channelTones(2, 2 * RATE), 2, RATE,
                           SF_FORMAT_WAV | SF_FORMAT_PCM_16));
    std::ofstream("cdaudio.cue")
        << "FILE rip/track02.flac WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"
           "FILE rip/stereo.wav WAVE\nTRACK 02 AUDIO\nINDEX 00 00:00:00\n"
           "INDEX 01 00:01:00\n";
    ASSERT_EQ(BASS_CDInit(nullptr), 1);
    ASSERT_EQ(BASS_CDGetTracks(), 2u);
    EXPECT_EQ(BASS_CDGetTrackLength(1), 2000u);
    ASSERT_EQ(BASS_CDPlay(1, false, false), 1);
    expectDownmix("CD track 1 from a sheet, 6 channels", render(0.7), surround, 0.1);
}

} // namespace
