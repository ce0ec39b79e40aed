/*
 * Checks that samples load from files and from memory with the right shape, or fail without
 * leaving anything behind. Each test writes a tone into the fixture's scratch directory with
 * libsndfile and loads it through BASS_SampleLoad, either directly or via loadTone. It then reads
 * the result back with BASS_SampleGetInfo and, where the sample is played, measures the pitch and
 * level of the rendered output. Failure cases expect a zero handle and no sample in
 * engineLiveObjects. The last test checks that BASS_Free frees every sample and that old handles
 * stay dead after a new BASS_Init.
 */
#include "tests/engine/sample_test_fixture.h"

#include <sndfile.h>

#include <fstream>

namespace {

using SampleLoading = SampleEngine;

// Each row writes a 0.3 s tone in its own format and rate, then loads it. Whatever the file held,
// the sample must come back as 16-bit mono at the file's own rate, and playing it must give the
// tone's pitch and level.
TEST_F(SampleLoading, EveryFormatLibsndfileReadsDecodesAndPlays) {
    struct Row {
        const char* name;
        int format;
        int rate;
    };
    const Row rows[] = {
        {"u8.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 44100},
        {"s16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100},
        {"s24.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 22050},
        {"s32.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_32, 44100},
        {"float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100},
        {"ima.wav", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, 44100},
        {"ms.wav", SF_FORMAT_WAV | SF_FORMAT_MS_ADPCM, 44100},
        {"tone.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 44100},
        {"tone.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100},
        {"tone.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100},
        {"tone.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000},
        {"tone.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100},
    };
    for (const Row& row : rows) {
        ToneSpec tone;
        tone.sampleRate = row.rate;
        tone.seconds = 0.3;
        tone.format = row.format;
        const EngineHandle sample = loadTone(row.name, tone);
        ASSERT_NE(sample, 0u) << row.name;
        BASS_SAMPLE info{};
        ASSERT_EQ(BASS_SampleGetInfo(sample, &info), 1) << row.name;
        EXPECT_EQ(info.freq, static_cast<std::uint32_t>(row.rate)) << row.name;
        EXPECT_EQ(info.chans, 1u) << row.name;
        EXPECT_EQ(info.bits, 16u) << row.name;
        // ADPCM writers pad the last block.
        EXPECT_GE(info.length, 0.29 * row.rate * 2) << row.name;
        // At 44100 Hz the bounds are 25578 and 35280 bytes around the 26460 bytes of 0.3 s of
        // 16-bit mono; the room above is for that padding.
        EXPECT_LT(info.length, 0.4 * row.rate * 2) << row.name;
        // Frequency -1 plays at the sample's own rate, so every row should sound at the same
        // pitch, the 22050 and 48000 Hz files included.
        const EngineHandle channel = BASS_SamplePlayEx(sample, 0, -1, 100, 0, false);
        ASSERT_NE(channel, 0u) << row.name;
        const StereoBuffer sound = render(0.2);
        // Measured from 2205 frames (0.05 s) into the render, past the start of the sound.
        EXPECT_NEAR(zeroCrossingFrequency(sound.channel(0, 2205, 4410), RATE), 440.0, 5.0)
            << row.name;
        EXPECT_NEAR(level(sound, 0, 0.05), TONE_RMS, TONE_RMS * 0.15) << row.name;
        BASS_SampleFree(sample);
    }
}

// Without flags a two-channel file stays stereo. SAMPLE_MONO or SAMPLE_3D fold it to one channel,
// and SAMPLE_8BITS halves the bytes per value but keeps the channel count. The added 0x20000 bit
// plays no part in the table, but it must come back unchanged in info.flags.
TEST_F(SampleLoading, FlagsChooseBitsAndChannels) {
    struct Row {
        int fileChannels;
        std::uint32_t flags;
        std::uint32_t chans, bits;
    };
    for (const Row& row : {Row{2, 0, 2, 16}, Row{2, SAMPLE_MONO, 1, 16}, Row{2, SAMPLE_3D, 1, 16},
                           Row{1, SAMPLE_8BITS, 1, 8}, Row{2, SAMPLE_8BITS, 2, 8}}) {
        ToneSpec tone;
        tone.channels = row.fileChannels;
        tone.seconds = 0.25;
        const EngineHandle sample =
            loadTone("flags" + std::to_string(serial++) + ".wav", tone, row.flags | 0x20000);
        ASSERT_NE(sample, 0u);
        BASS_SAMPLE info{};
        ASSERT_EQ(BASS_SampleGetInfo(sample, &info), 1);
        const std::string what = "file channels " + std::to_string(row.fileChannels) + " flags " +
                                 std::to_string(row.flags);
        EXPECT_EQ(info.chans, row.chans) << what;
        EXPECT_EQ(info.bits, row.bits) << what;
        // 0.25 s at 44100 Hz is 11025 frames; stereo 8-bit, for example, gives 11025 * 2 * 8 / 8 =
        // 22050 bytes.
        EXPECT_EQ(info.length, 11025u * row.chans * row.bits / 8) << what;
        EXPECT_EQ(info.flags, row.flags | 0x20000) << what;
        // 10 is loadTone's default max; 100 and 0 are the volume and pan a freshly loaded sample
        // starts with.
        EXPECT_EQ(info.max, 10u) << what;
        EXPECT_EQ(info.volume, 100u) << what;
        EXPECT_EQ(info.pan, 0) << what;
        const EngineHandle channel = BASS_SamplePlayEx(sample, 0, -1, 100, 0, false);
        const double heard = level(render(0.1), 0);
        // The level must hold within 5% whether the sound was folded to mono or cut to 8 bits.
        EXPECT_NEAR(heard, TONE_RMS, TONE_RMS * 0.05) << what;
        BASS_ChannelStop(channel);
    }
}

// Decoded to 8 bits, a sound keeps its centre: no DC offset of half a step
// (a faint tick at every start and end), and an 8-bit file keeps its bytes.
TEST_F(SampleLoading, EightBitSoundsStayCentred) {
    ToneSpec sine;
    sine.frequencyHz = 441.0; // a whole number of cycles in the sound
    sine.seconds = 1.0;
    sine.amplitude = 0.3;
    sine.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    // A float source cut to 8 bits, where a rounding offset would show.
    const EngineHandle eightBit = loadTone("float.wav", sine, SAMPLE_8BITS);
    ASSERT_NE(eightBit, 0u);
    BASS_SamplePlayEx(eightBit, 0, -1, 100, 0, false);
    const auto heard = render(1.0).channel(0);
    double sum = 0.0;
    for (const float v : heard)
        sum += v;
    // Over a whole number of cycles a centred sine averages to zero. Half a step on the 256-level
    // scale would be about 0.004, some forty times this limit.
    EXPECT_LT(std::fabs(sum / static_cast<double>(heard.size())), 1e-4);
    // A sine of amplitude 0.3 has an RMS of 0.3 / sqrt(2), about 0.212.
    EXPECT_NEAR(rms(heard), 0.3 / std::sqrt(2.0), 0.01);

    ToneSpec loud = sine;
    loud.amplitude = 0.999;
    loud.format = SF_FORMAT_WAV | SF_FORMAT_PCM_U8;
    // Near full scale, the U8 file reaches the lowest and highest byte values.
    ASSERT_TRUE(writeTone(dir / "u8.wav", loud));
    std::vector<float> played[2];
    // The same U8 file is played once without flags and once with SAMPLE_8BITS. The frames must
    // match exactly, so keeping 8 bits loses nothing of an 8-bit file.
    for (const std::uint32_t flags : {0u, SAMPLE_8BITS}) {
        const EngineHandle sample = BASS_SampleLoad(false, "u8.wav", 0, 0, 10, flags);
        ASSERT_NE(sample, 0u);
        BASS_SamplePlayEx(sample, 0, -1, 100, 0, false);
        played[flags == 0 ? 0 : 1] = render(0.2).channel(0);
        // The 1 s one-shot runs out here, so the next pass hears only its own channel.
        render(1.0);
    }
    ASSERT_EQ(played[0].size(), played[1].size());
    for (std::size_t i = 0; i < played[0].size(); ++i)
        ASSERT_EQ(played[1][i], played[0][i]) << "frame " << i;
}

TEST_F(SampleLoading, DosStyleNamesFindTheFile) {
    std::filesystem::create_directories(dir / "sounds");
    ToneSpec tone;
    tone.seconds = 0.1;
    ASSERT_TRUE(writeTone(dir / "sounds" / "boom.wav", tone));
    // Upper case and backslashes, as a DOS program passes them, must still reach sounds/boom.wav.
    const EngineHandle sample = BASS_SampleLoad(false, "SOUNDS\\BOOM.WAV", 0, 0, 10, 0);
    EXPECT_NE(sample, 0u);
}

TEST_F(SampleLoading, BadFilesGiveZeroAndLeaveNothing) {
    std::ofstream(dir / "empty.wav").close();
    std::ofstream(dir / "garbage.wav") << std::string(5000, 'x');
    // Starts like a RIFF header but ends before any format data.
    std::ofstream(dir / "header.wav") << "RIFF\x24\0\0\0WAVEfmt ";
    // A directory under a sound file's name.
    std::filesystem::create_directories(dir / "folder.wav");
    ToneSpec silentTone;
    silentTone.seconds = 0.0;
    ASSERT_TRUE(writeTone(dir / "noframes.wav", silentTone));
    ToneSpec good;
    good.seconds = 0.1;
    ASSERT_TRUE(writeTone(dir / "good.wav", good));
    // The empty name is tried too. Each failure must return 0 and leave no sample object behind.
    for (const char* name : {"missing.wav", "empty.wav", "garbage.wav", "header.wav", "folder.wav",
                             "noframes.wav", ""}) {
        EXPECT_EQ(BASS_SampleLoad(false, name, 0, 0, 10, 0), 0u) << name;
        EXPECT_EQ(engineLiveObjects().samples, 0) << name;
    }
    EXPECT_EQ(BASS_SampleLoad(false, nullptr, 0, 0, 10, 0), 0u);
    // A max of 0 channels is refused even for a good file.
    EXPECT_EQ(BASS_SampleLoad(false, "good.wav", 0, 0, 0, 0), 0u) << "no channel allowed";
    EXPECT_NE(BASS_SampleLoad(false, "good.wav", 0, 0, 10, 0), 0u);
    // Only the last load holds a sample.
    EXPECT_EQ(engineLiveObjects().samples, 1);
}

TEST_F(SampleLoading, FromMemory) {
    ToneSpec tone;
    tone.seconds = 0.1;
    ASSERT_TRUE(writeTone(dir / "memory.wav", tone));
    std::ifstream in(dir / "memory.wav", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Four junk bytes before the file make the offset argument matter.
    const std::string padded = "PAD!" + bytes;
    const EngineHandle sample =
        BASS_SampleLoad(true, padded.data(), 4, static_cast<std::uint32_t>(bytes.size()), 10, 0);
    ASSERT_NE(sample, 0u);
    BASS_SAMPLE info{};
    ASSERT_EQ(BASS_SampleGetInfo(sample, &info), 1);
    // 0.1 s at 44100 Hz is 4410 frames of 16-bit mono, or 8820 bytes.
    EXPECT_EQ(info.length, 4410u * 2);
    // From offset 0 the data starts with the junk rather than a header, so the load fails.
    EXPECT_EQ(BASS_SampleLoad(true, padded.data(), 0, 100, 10, 0), 0u);
}

TEST_F(SampleLoading, FreeAllAtShutdownLeavesNothing) {
    const EngineHandle sample = loadTone();
    ASSERT_NE(sample, 0u);
    BASS_SamplePlayEx(sample, 0, -1, 100, 0, true);
    const BASS_3DVECTOR right{3.0f, 0.0f, 0.0f};
    BASS_SamplePlay3DEx(sample, &right, nullptr, nullptr, 0, -1, 100, true);
    // BASS_Free runs while two looped channels, one of them 3D, are still playing, and it must
    // free their sample as well.
    ASSERT_EQ(BASS_Free(), 1);
    EXPECT_EQ(engineLiveObjects().samples, 0);
    BASS_SAMPLE info{};
    EXPECT_EQ(BASS_SampleGetInfo(sample, &info), 0);
    // The handle must stay dead across a fresh BASS_Init as well.
    ASSERT_NE(BASS_Init(-1, RATE, DEVICE_3D, nullptr), 0);
    EXPECT_EQ(BASS_SampleGetInfo(sample, &info), 0) << "an old handle reaches nothing";
}

} // namespace
