#include "engine/core/loopback.h"
#include "engine/engine.h"
#include "testkit/cd_discs.h"
#include "testkit/sound_files.h"
#include "tests/support/analysis.h"
#include "tests/support/engine_render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>

namespace {

namespace fs = std::filesystem;
using cdtest::discPlan;

constexpr EngineHandle CD_CHANNEL = 0;

struct DiscKind {
    std::string name;
    std::function<bool(const fs::path&)> write;
};

const std::vector<DiscKind> discKinds{
    {"folder", cdtest::writeFolderDisc},
    {"image", [](const fs::path& dir) { return cdtest::writeImageDisc(dir, false); }},
    {"motorola image", [](const fs::path& dir) { return cdtest::writeImageDisc(dir, true); }},
    {"per-track files", cdtest::writeFileDisc},
};

// Runs the engine through the loopback device in a scratch directory that
// becomes the current one, where the CD source is looked for.
class CdPlayback : public EngineWithCd {
  protected:
    // The level of what the next stretch sounds like.
    double level(double seconds = 0.1) { return rms(render(seconds).channel(0)); }
};

// A 0.5-amplitude sine, as a stereo source heard at full volume.
constexpr double FULL_LEVEL = 0.5 / 1.4142;

TEST_F(CdPlayback, EverySourceOffersTheSameDisc) {
    for (const DiscKind& kind : discKinds) {
        SCOPED_TRACE(kind.name);
        for (const auto& entry : fs::directory_iterator(dir))
            fs::remove_all(entry.path());
        ASSERT_TRUE(kind.write(dir));
        ASSERT_EQ(BASS_CDInit(nullptr), 1);
        ASSERT_EQ(BASS_CDGetTracks(), discPlan.size());
        for (std::size_t t = 0; t < discPlan.size(); ++t)
            EXPECT_EQ(BASS_CDGetTrackLength(static_cast<std::uint32_t>(t + 1)),
                      discPlan[t].lengthMs)
                << "track " << t + 1;
        EXPECT_EQ(BASS_CDGetTrackLength(0), ENGINE_ERROR);
        EXPECT_EQ(BASS_CDGetTrackLength(4), ENGINE_ERROR);

        EXPECT_EQ(BASS_CDPlay(2, false, false), 0) << "a data track does not play";
        EXPECT_LT(level(), 1e-4);

        for (const std::uint32_t track : {1u, 3u}) {
            ASSERT_EQ(BASS_CDPlay(track, false, false), 1) << "track " << track;
            const StereoBuffer heard = render(0.25);
            const auto left = heard.channel(0, heard.frames() / 2);
            EXPECT_NEAR(zeroCrossingFrequency(left, heard.rate), discPlan[track - 1].toneHz, 5.0)
                << "track " << track;
            EXPECT_NEAR(rms(left), FULL_LEVEL, 0.03) << "track " << track;
            EXPECT_NEAR(rms(heard.channel(1, heard.frames() / 2)), FULL_LEVEL, 0.03)
                << "track " << track;
        }
        EXPECT_EQ(BASS_CDPlay(2, false, false), 0);
        EXPECT_GT(level(), 0.1) << "a refused data track leaves the playing track alone";
        ASSERT_EQ(BASS_CDFree(), 1);
        EXPECT_LT(level(), 1e-4) << "closing the CD silences it";
        EXPECT_EQ(BASS_CDGetTracks(), ENGINE_ERROR);
    }
}

TEST_F(CdPlayback, TransportPositionAndVolume) {
    ASSERT_TRUE(cdtest::writeImageDisc(dir, false));
    ASSERT_EQ(BASS_CDInit(nullptr), 1);
    EXPECT_EQ(BASS_ChannelGetPosition(CD_CHANNEL), ENGINE_ERROR) << "nothing played yet";
    EXPECT_EQ(BASS_ChannelPause(CD_CHANNEL), 0);

    ASSERT_EQ(BASS_CDPlay(1, false, false), 1);
    render(0.3);
    const std::uint32_t early = BASS_ChannelGetPosition(CD_CHANNEL);
    EXPECT_GT(early, 150u);
    EXPECT_LE(early, 300u);
    render(0.3);
    const std::uint32_t later = BASS_ChannelGetPosition(CD_CHANNEL);
    EXPECT_GT(later, early + 200);

    // Seek within the track, and refuse one past its end.
    ASSERT_EQ(BASS_ChannelSetPosition(CD_CHANNEL, 1500), 1);
    render(0.1);
    const std::uint32_t afterSeek = BASS_ChannelGetPosition(CD_CHANNEL);
    EXPECT_GE(afterSeek, 1500u);
    EXPECT_LT(afterSeek, 1700u);
    EXPECT_EQ(BASS_ChannelSetPosition(CD_CHANNEL, 2001), 0);
    ASSERT_EQ(BASS_ChannelSetPosition(CD_CHANNEL, 500), 1);
    render(0.1);

    // Volume 50 halves the amplitude; -1 leaves it.
    ASSERT_EQ(BASS_ChannelSetAttributes(CD_CHANNEL, -1, 50, -1), 1);
    render(0.1);
    EXPECT_NEAR(level() / FULL_LEVEL, 0.5, 0.03);
    ASSERT_EQ(BASS_ChannelSetAttributes(CD_CHANNEL, -1, -1, -1), 1);
    render(0.1);
    EXPECT_NEAR(level() / FULL_LEVEL, 0.5, 0.03);
    ASSERT_EQ(BASS_ChannelSetAttributes(CD_CHANNEL, -1, 100, -1), 1);

    // Stop silences the CD and keeps its position.
    ASSERT_EQ(BASS_ChannelStop(CD_CHANNEL), 1);
    const std::uint32_t stopped = BASS_ChannelGetPosition(CD_CHANNEL);
    EXPECT_LT(level(0.2), 1e-4);
    EXPECT_EQ(BASS_ChannelGetPosition(CD_CHANNEL), stopped);
    EXPECT_GT(stopped, 500u);
    EXPECT_EQ(BASS_ChannelResume(CD_CHANNEL), 0) << "a stopped CD is not resumed";
}

TEST_F(CdPlayback, ATrackPlaysOnceOrLoops) {
    ASSERT_TRUE(cdtest::writeImageDisc(dir, false));
    ASSERT_EQ(BASS_CDInit(nullptr), 1);
    ASSERT_EQ(BASS_CDPlay(3, false, false), 1);
    ASSERT_EQ(BASS_ChannelSetPosition(CD_CHANNEL, 1300), 1);
    render(0.4);
    EXPECT_LT(level(0.2), 1e-4) << "played once, the track ends";

    ASSERT_EQ(BASS_CDPlay(3, true, false), 1);
    ASSERT_EQ(BASS_ChannelSetPosition(CD_CHANNEL, 1300), 1);
    render(0.4);
    EXPECT_NEAR(level(0.2), FULL_LEVEL, 0.03) << "looped, it goes on from its start";
    EXPECT_LT(BASS_ChannelGetPosition(CD_CHANNEL), 1000u);
}

TEST_F(CdPlayback, AGapInTheFolderIsADataTrack) {
    fs::create_directory(dir / "cdaudio");
    ASSERT_TRUE(cdtest::writeSoundFile(dir / "cdaudio" / "track04.wav",
                                       cdtest::toneFrames(440.0, 75),
                                       SF_FORMAT_WAV | SF_FORMAT_PCM_16));
    ASSERT_TRUE(cdtest::writeText(dir / "cdaudio" / "notes.txt", "not a track"));
    ASSERT_EQ(BASS_CDInit(nullptr), 1);
    EXPECT_EQ(BASS_CDGetTracks(), 4u);
    EXPECT_EQ(BASS_CDGetTrackLength(2), 0u);
    EXPECT_EQ(BASS_CDGetTrackLength(4), 1000u);
    EXPECT_EQ(BASS_CDPlay(1, false, false), 0);
    EXPECT_EQ(BASS_CDPlay(4, false, false), 1);
}

// A rip cut short, a FLAC whose STREAMINFO promises twice what the file
// holds, is a track as long as what decodes, as a stream of the file is; it
// plays to that end and stops.
TEST_F(CdPlayback, ATrackCutShortIsAsLongAsWhatDecodes) {
    ASSERT_TRUE(cdtest::writeSoundFile(dir / "whole.flac", cdtest::toneFrames(440.0, 150),
                                       SF_FORMAT_FLAC | SF_FORMAT_PCM_16));
    std::ifstream in(dir / "whole.flac", std::ios::binary);
    const std::vector<char> whole{std::istreambuf_iterator<char>(in), {}};
    fs::create_directory(dir / "cdaudio");
    ASSERT_TRUE(
        cdtest::writeBytes(dir / "cdaudio" / "track01.flac",
                           std::vector<char>(whole.begin(), whole.begin() + whole.size() / 2)));
    const EngineHandle stream = BASS_StreamCreateFile(false, "cdaudio/track01.flac", 0, 0, 0);
    ASSERT_NE(stream, 0u);
    const std::uint32_t streamMs = BASS_StreamGetLength(stream) / 4 * 1000 / 44100;
    BASS_StreamFree(stream);

    ASSERT_EQ(BASS_CDInit(nullptr), 1);
    const std::uint32_t length = BASS_CDGetTrackLength(1);
    EXPECT_EQ(length, streamMs);
    EXPECT_LT(length, 1500u) << "the header says 2000 ms";
    EXPECT_GT(length, 500u);
    ASSERT_EQ(BASS_CDPlay(1, false, false), 1);
    const StereoBuffer heard = render(length / 1000.0 + 0.4);
    EXPECT_NEAR(rms(heard.channel(0, 44100 / 10, 44100 / 5)), FULL_LEVEL, 0.03);
    EXPECT_LT(rms(heard.channel(0, heard.frames() - 44100 / 10)), 1e-4) << "it has stopped";
    EXPECT_NEAR(BASS_ChannelGetPosition(CD_CHANNEL), length, 30.0);
}

// An enhanced CD's image: a data track in 2048-byte sectors before the audio,
// so the audio's bytes start after 100 x 2048, not 100 x 2352.
TEST_F(CdPlayback, MixedSectorSizesInOneImage) {
    std::vector<char> bytes(100 * 2048, 0x55);
    cdtest::appendRaw(bytes, cdtest::toneFrames(660.0, 75), false);
    std::ofstream(dir / "mixed.bin", std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(cdtest::writeText(dir / "CdAudio.Cue",
                                  "FILE mixed.bin BINARY\nTRACK 01 MODE1/2048\nINDEX 01 00:00:00\n"
                                  "TRACK 02 AUDIO\nINDEX 01 00:01:25\n"));
    ASSERT_EQ(BASS_CDInit(nullptr), 1);
    EXPECT_EQ(BASS_CDGetTrackLength(1), 1333u);
    EXPECT_EQ(BASS_CDGetTrackLength(2), 1000u);
    ASSERT_EQ(BASS_CDPlay(2, false, false), 1);
    const StereoBuffer heard = render(0.2);
    const auto left = heard.channel(0, heard.frames() / 2);
    EXPECT_NEAR(zeroCrossingFrequency(left, heard.rate), 660.0, 5.0);
    EXPECT_NEAR(rms(left), FULL_LEVEL, 0.03);
}

TEST_F(CdPlayback, MalformedOrMissingSourcesGiveNoCd) {
    struct Case {
        std::string name;
        std::string sheet;
    };
    const std::vector<Case> cases{
        {"track before file", "TRACK 01 AUDIO\nINDEX 01 00:00:00\n"},
        {"no index 01", "FILE \"image.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 00 00:00:00\n"},
        {"bad time", "FILE \"image.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:61:00\n"},
        {"open quote", "FILE \"image.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"},
        {"no file of the sheet is there",
         "FILE \"nowhere.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"},
        {"binary noise", std::string("\x00\xFF\x01garbage", 10)},
    };
    std::ofstream(dir / "image.bin", std::ios::binary) << std::string(2352 * 10, '\0');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(cdtest::writeText(dir / "cdaudio.cue", c.sheet));
        EXPECT_EQ(BASS_CDInit(nullptr), 0);
        EXPECT_EQ(BASS_CDGetTracks(), ENGINE_ERROR);
        EXPECT_EQ(BASS_CDGetTrackLength(1), ENGINE_ERROR);
        EXPECT_EQ(BASS_CDPlay(1, false, false), 0);
        EXPECT_EQ(BASS_ChannelGetPosition(CD_CHANNEL), ENGINE_ERROR);
        EXPECT_EQ(BASS_CDFree(), 0);
    }
}

// What a listener hears of a track: its tone and level over the second half
// of a stretch, so that the start of the stretch may settle.
struct Heard {
    double hz;
    double level;
};

Heard hear(const StereoBuffer& heard) {
    const auto left = heard.channel(0, heard.frames() / 2);
    return {zeroCrossingFrequency(left, heard.rate), rms(left)};
}

// A rip leaves logs, sheets and notes beside its tracks under their names;
// they sort before the sound files and must not hide them.
TEST_F(CdPlayback, OnlyAudioFilesInTheFolderAreTracks) {
    const fs::path folder = dir / "cdaudio";
    fs::create_directory(folder);
    const auto tone = [](double hz) { return cdtest::toneFrames(hz, 75); };
    ASSERT_TRUE(cdtest::writeSoundFile(folder / "track01.wav", tone(440.0),
                                       SF_FORMAT_WAV | SF_FORMAT_PCM_16));
    ASSERT_TRUE(cdtest::writeText(folder / "track01.txt", "ripped with care"));
    ASSERT_TRUE(
        cdtest::writeSoundFile(folder / "02.ogg", tone(550.0), SF_FORMAT_OGG | SF_FORMAT_VORBIS));
    ASSERT_TRUE(cdtest::writeText(folder / "02.log", "no errors"));
    ASSERT_TRUE(cdtest::writeSoundFile(folder / "Track03.flac", tone(660.0),
                                       SF_FORMAT_FLAC | SF_FORMAT_PCM_16));
    ASSERT_TRUE(cdtest::writeText(folder / "Track03.cue", "FILE \"Track03.flac\" FLAC\n"));
    ASSERT_TRUE(cdtest::writeText(folder / "track04.txt", "a note past the last track"));

    ASSERT_EQ(BASS_CDInit(nullptr), 1);
    EXPECT_EQ(BASS_CDGetTracks(), 3u) << "a note is no track";
    const std::vector<double> tones{440.0, 550.0, 660.0};
    for (std::uint32_t track = 1; track <= 3; ++track) {
        SCOPED_TRACE("track " + std::to_string(track));
        EXPECT_EQ(BASS_CDGetTrackLength(track), 1000u);
        ASSERT_EQ(BASS_CDPlay(track, false, false), 1);
        const Heard heard = hear(render(0.25));
        EXPECT_NEAR(heard.hz, tones[track - 1], 5.0);
        EXPECT_NEAR(heard.level, FULL_LEVEL, 0.03);
    }
}

// Sheets as rippers write them: names with spaces and no quotes, comments
// with odd quotes, paths of the machine that ripped, UTF-16 text.
TEST_F(CdPlayback, SheetsAsRippersWriteThem) {
    struct Case {
        std::string name;
        std::string sheet;
    };
    const std::string track = "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n";
    const auto utf16 = [](const std::string& text, bool bigEndian) {
        std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
        for (const char c : text) {
            out += bigEndian ? '\0' : c;
            out += bigEndian ? c : '\0';
        }
        return out;
    };
    const std::string plain = "FILE \"My Disc.bin\" BINARY\n" + track;
    const std::vector<Case> cases{
        {"unquoted name with spaces", "FILE My Disc.bin BINARY\n" + track},
        {"odd quotes in comments",
         "REM COMMENT \"ripped by \"me\nTITLE \"The \"Best\" Of\nPERFORMER \"Someone\n" + plain},
        {"a path of the ripping machine", "FILE \"D:\\RIP\\My Disc.bin\" BINARY\n" + track},
        {"an unquoted path of the ripping machine",
         "FILE C:\\Users\\Me\\Music\\My Disc.bin BINARY\n" + track},
        {"UTF-16 little-endian", utf16(plain, false)},
        {"UTF-16 big-endian", utf16("REM \"x\r\n" + plain, true)},
    };
    std::vector<char> bytes;
    cdtest::appendRaw(bytes, cdtest::toneFrames(440.0, 150), false);
    std::ofstream(dir / "My Disc.bin", std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(cdtest::writeText(dir / "cdaudio.cue", c.sheet));
        ASSERT_EQ(BASS_CDInit(nullptr), 1);
        EXPECT_EQ(BASS_CDGetTracks(), 1u);
        EXPECT_EQ(BASS_CDGetTrackLength(1), 2000u);
        ASSERT_EQ(BASS_CDPlay(1, false, false), 1);
        const Heard heard = hear(render(0.25));
        EXPECT_NEAR(heard.hz, 440.0, 5.0);
        EXPECT_NEAR(heard.level, FULL_LEVEL, 0.03);
        ASSERT_EQ(BASS_CDFree(), 1);
    }
}

// A file that is missing, or an image cut short, costs only the tracks whose
// sound it held: a track without its file is a data track, a track cut short
// ends where its sound ends.
TEST_F(CdPlayback, AMissingFileOrACutImageCostsOnlyItsTracks) {
    ASSERT_TRUE(cdtest::writeSoundFile(dir / "one.wav", cdtest::toneFrames(440.0, 150),
                                       SF_FORMAT_WAV | SF_FORMAT_PCM_16));
    std::vector<char> bytes;
    cdtest::appendRaw(bytes, cdtest::toneFrames(550.0, 150), false);
    cdtest::appendRaw(bytes, cdtest::toneFrames(660.0, 75), false);
    std::ofstream(dir / "cut.bin", std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Track 3 was to hold 150 sectors, track 4 to follow it; the image ends
    // 75 sectors into track 3.
    ASSERT_TRUE(cdtest::writeText(dir / "cdaudio.cue",
                                  "FILE one.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"
                                  "FILE gone.wav WAVE\nTRACK 02 AUDIO\nINDEX 01 00:00:00\n"
                                  "FILE cut.bin BINARY\nTRACK 03 AUDIO\nINDEX 01 00:00:00\n"
                                  "TRACK 04 AUDIO\nINDEX 01 00:02:00\nTRACK 05 AUDIO\n"
                                  "INDEX 01 00:04:00\n"));
    ASSERT_EQ(BASS_CDInit(nullptr), 1);
    ASSERT_EQ(BASS_CDGetTracks(), 5u);
    const std::vector<std::uint32_t> lengths{2000, 0, 2000, 1000, 0};
    const std::vector<double> tones{440.0, 0.0, 550.0, 660.0, 0.0};
    for (std::uint32_t track = 1; track <= 5; ++track) {
        SCOPED_TRACE("track " + std::to_string(track));
        EXPECT_EQ(BASS_CDGetTrackLength(track), lengths[track - 1]);
        if (tones[track - 1] == 0.0) {
            EXPECT_EQ(BASS_CDPlay(track, false, false), 0) << "no sound, a data track";
            continue;
        }
        ASSERT_EQ(BASS_CDPlay(track, false, false), 1);
        const Heard heard = hear(render(0.25));
        EXPECT_NEAR(heard.hz, tones[track - 1], 5.0);
        EXPECT_NEAR(heard.level, FULL_LEVEL, 0.03);
    }
    // The track cut short plays to where its sound ends, and stops there.
    ASSERT_EQ(BASS_CDPlay(4, false, false), 1);
    ASSERT_EQ(BASS_ChannelSetPosition(CD_CHANNEL, 800), 1);
    EXPECT_NEAR(level(0.1), FULL_LEVEL, 0.03);
    render(0.3);
    EXPECT_LT(level(0.2), 1e-4);
}

// However a disc was ripped, its tracks measure and play as a drive plays
// them: from INDEX 01 to the next track's INDEX 01, into the next track's
// pregap without a gap, and no further.
TEST_F(CdPlayback, TracksMeasureAndPlayAsADriveDoesHoweverTheDiscWasRipped) {
    using cdtest::PregapRip;
    const std::vector<std::pair<std::string, PregapRip>> rips{
        {"one image", PregapRip::Image},
        {"pregap at the start of each file", PregapRip::AtStartOfEachFile},
        {"pregap at the end of the file before", PregapRip::AtEndOfPreviousFile},
    };
    const auto& plan = cdtest::pregapDiscPlan;
    for (const auto& [name, rip] : rips) {
        SCOPED_TRACE(name);
        for (const auto& entry : fs::directory_iterator(dir))
            fs::remove_all(entry.path());
        ASSERT_TRUE(cdtest::writePregapDisc(dir, rip));
        ASSERT_EQ(BASS_CDInit(nullptr), 1);
        ASSERT_EQ(BASS_CDGetTracks(), plan.size());
        for (std::size_t t = 0; t < plan.size(); ++t)
            EXPECT_EQ(BASS_CDGetTrackLength(static_cast<std::uint32_t>(t + 1)), plan[t].lengthMs)
                << "track " << t + 1;

        // Track 1's last 100 ms, then the pregap of track 2 with no gap.
        ASSERT_EQ(BASS_CDPlay(1, false, false), 1);
        ASSERT_EQ(BASS_ChannelSetPosition(CD_CHANNEL, 1900), 1);
        const StereoBuffer across = render(0.2);
        const auto left = across.channel(0);
        const std::size_t tenth = static_cast<std::size_t>(across.rate) / 10;
        EXPECT_NEAR(zeroCrossingFrequency(across.channel(0, 0, tenth), across.rate), 440.0, 10.0);
        EXPECT_NEAR(zeroCrossingFrequency(across.channel(0, tenth), across.rate), cdtest::PREGAP_HZ,
                    10.0);
        const std::size_t window = static_cast<std::size_t>(across.rate) / 200;
        double quietest = 1.0;
        for (std::size_t at = 0; at + window <= left.size(); at += window)
            quietest = std::min(quietest, rms({left.begin() + static_cast<long>(at),
                                               left.begin() + static_cast<long>(at + window)}));
        EXPECT_GT(quietest, 0.3) << "a gap between a track and the next one's pregap";
        const std::uint32_t inPregap = BASS_ChannelGetPosition(CD_CHANNEL);
        EXPECT_GE(inPregap, 2050u);
        EXPECT_LE(inPregap, 2200u);

        // At the end of the pregap the track stops.
        ASSERT_EQ(BASS_ChannelSetPosition(CD_CHANNEL, 3800), 1);
        const Heard pregap = hear(render(0.1));
        EXPECT_NEAR(pregap.hz, cdtest::PREGAP_HZ, 10.0);
        render(0.3);
        EXPECT_LT(level(0.2), 1e-4) << "track 1 plays on past track 2's pregap";

        // Track 2 ends in track 3's pregap, the last track with its file.
        ASSERT_EQ(BASS_CDPlay(2, false, false), 1);
        ASSERT_EQ(BASS_ChannelSetPosition(CD_CHANNEL, 4700), 1);
        EXPECT_NEAR(hear(render(0.2)).hz, cdtest::PREGAP_HZ, 10.0);
        ASSERT_EQ(BASS_CDPlay(3, false, false), 1);
        ASSERT_EQ(BASS_ChannelSetPosition(CD_CHANNEL, 1800), 1);
        EXPECT_NEAR(hear(render(0.1)).hz, 660.0, 10.0);
        render(0.3);
        EXPECT_LT(level(0.2), 1e-4);

        // Looped, track 1 goes on from its INDEX 01, not from its pregap.
        ASSERT_EQ(BASS_CDPlay(1, true, false), 1);
        ASSERT_EQ(BASS_ChannelSetPosition(CD_CHANNEL, 3900), 1);
        render(0.2);
        const Heard looped = hear(render(0.2));
        EXPECT_NEAR(looped.hz, 440.0, 10.0);
        EXPECT_NEAR(looped.level, FULL_LEVEL, 0.03);
        ASSERT_EQ(BASS_CDFree(), 1);
    }
}

// Silent pregaps, stored in an image, at the start of each file, at the end
// of the file before, or given only as PREGAP lines: every layout measures
// as a drive does (the pregap counts in the track before it) and sounds the
// same, a track's tone followed by the next track's pregap as silence.
TEST_F(CdPlayback, SilentPregapsMeasureAndSoundTheSameInEveryLayout) {
    using cdtest::PregapRip;
    const std::vector<std::pair<std::string, PregapRip>> rips{
        {"one image", PregapRip::Image},
        {"pregap at the start of each file", PregapRip::AtStartOfEachFile},
        {"pregap at the end of the file before", PregapRip::AtEndOfPreviousFile},
        {"PREGAP lines", PregapRip::PregapLines},
    };
    const auto& plan = cdtest::pregapDiscPlan;
    std::vector<StereoBuffer> first; // the first layout's tracks 1 and 2, whole
    for (const auto& [name, rip] : rips) {
        SCOPED_TRACE(name);
        for (const auto& entry : fs::directory_iterator(dir))
            fs::remove_all(entry.path());
        ASSERT_TRUE(cdtest::writePregapDisc(dir, rip, cdtest::PregapSound::Silence));
        ASSERT_EQ(BASS_CDInit(nullptr), 1);
        ASSERT_EQ(BASS_CDGetTracks(), plan.size());
        for (std::size_t t = 0; t < plan.size(); ++t)
            EXPECT_EQ(BASS_CDGetTrackLength(static_cast<std::uint32_t>(t + 1)), plan[t].lengthMs)
                << "track " << t + 1;
        std::vector<StereoBuffer> heard;
        for (std::uint32_t track : {1u, 2u}) {
            ASSERT_EQ(BASS_CDPlay(track, false, false), 1);
            heard.push_back(render(plan[track - 1].lengthMs / 1000.0 + 0.3));
            const StereoBuffer& out = heard.back();
            const auto seconds = [&](double from, double to) {
                return out.channel(0, static_cast<std::size_t>(from * out.rate),
                                   static_cast<std::size_t>((to - from) * out.rate));
            };
            const double toneEnds = plan[track - 1].sectors / 75.0;
            EXPECT_NEAR(rms(seconds(0.1, toneEnds - 0.1)), FULL_LEVEL, 0.03) << "track " << track;
            EXPECT_NEAR(zeroCrossingFrequency(seconds(0.1, toneEnds - 0.1), out.rate),
                        plan[track - 1].toneHz, 10.0);
            EXPECT_LT(rms(seconds(toneEnds + 0.05, plan[track - 1].lengthMs / 1000.0 + 0.3)), 1e-4)
                << "track " << track << ": the next track's pregap is not silence";
            EXPECT_EQ(BASS_ChannelGetPosition(CD_CHANNEL), plan[track - 1].lengthMs)
                << "track " << track << " ends where it measures";
        }
        if (first.empty()) {
            first = heard;
        } else {
            for (std::size_t k = 0; k < heard.size(); ++k) {
                double largest = 0.0;
                for (std::size_t i = 0; i < heard[k].samples.size(); ++i)
                    largest = std::max<double>(largest,
                                               std::abs(heard[k].samples[i] - first[k].samples[i]));
                EXPECT_LT(largest, 1e-4) << "track " << k + 1 << " sounds other than in one image";
            }
        }
        ASSERT_EQ(BASS_CDFree(), 1);
    }
}

// The classic game disc: a data track, then audio tracks, the first after a
// PREGAP line; one audio track with a POSTGAP line. Each gap counts as a
// drive counts it, the data track's included, and an audio track's plays as
// silence at its end.
TEST_F(CdPlayback, GapLinesCountWhereADriveCountsThem) {
    std::vector<char> bytes(75 * cdtest::SECTOR_BYTES, 0);
    cdtest::appendRaw(bytes, cdtest::toneFrames(440.0, 150), false);
    cdtest::appendRaw(bytes, cdtest::toneFrames(660.0, 111), false);
    ASSERT_TRUE(cdtest::writeBytes(dir / "game.bin", bytes));
    ASSERT_TRUE(cdtest::writeText(dir / "cdaudio.cue",
                                  "FILE \"game.bin\" BINARY\n  TRACK 01 MODE1/2352\n"
                                  "    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n    PREGAP 00:02:00\n"
                                  "    INDEX 01 00:01:00\n    POSTGAP 00:01:00\n"
                                  "  TRACK 03 AUDIO\n    INDEX 01 00:03:00\n"));
    ASSERT_EQ(BASS_CDInit(nullptr), 1);
    ASSERT_EQ(BASS_CDGetTracks(), 3u);
    EXPECT_EQ(BASS_CDGetTrackLength(1), 3000u);
    EXPECT_EQ(BASS_CDGetTrackLength(2), 3000u);
    EXPECT_EQ(BASS_CDGetTrackLength(3), 1480u);
    ASSERT_EQ(BASS_CDPlay(2, false, false), 1);
    ASSERT_EQ(BASS_ChannelSetPosition(CD_CHANNEL, 1800), 1);
    EXPECT_NEAR(hear(render(0.15)).hz, 440.0, 10.0);
    render(0.1);
    EXPECT_LT(level(0.6), 1e-4) << "the postgap is not silence";
    render(0.5);
    EXPECT_EQ(BASS_ChannelGetPosition(CD_CHANNEL), 3000u) << "the track ends after its postgap";
}

// A client sets its volumes, the CD's among them, before it opens the CD.
TEST_F(CdPlayback, AVolumeSetBeforeTheCdOpensIsKept) {
    ASSERT_TRUE(cdtest::writeImageDisc(dir, false));
    ASSERT_EQ(BASS_ChannelSetAttributes(CD_CHANNEL, -1, 40, -1), 1);
    ASSERT_EQ(BASS_CDInit(nullptr), 1);
    ASSERT_EQ(BASS_CDPlay(1, true, false), 1);
    EXPECT_NEAR(hear(render(0.25)).level / FULL_LEVEL, 0.4, 0.03);
    // Closing and opening again keeps it too.
    ASSERT_EQ(BASS_CDFree(), 1);
    ASSERT_EQ(BASS_CDInit(nullptr), 1);
    ASSERT_EQ(BASS_CDPlay(3, true, false), 1);
    EXPECT_NEAR(hear(render(0.25)).level / FULL_LEVEL, 0.4, 0.03);
}

// A drive that is not there, or a path that is no drive, goes through
// libcdio and its log: the call fails and the process goes on.
TEST_F(CdPlayback, AMissingDriveIsRefusedAndTheProcessGoesOn) {
    EXPECT_EQ(BASS_CDInit("/nonexistent/cdrom"), 0);
    EXPECT_EQ(BASS_CDInit(dir.c_str()), 0);
    EXPECT_EQ(BASS_CDGetTracks(), ENGINE_ERROR);
}

TEST_F(CdPlayback, ClosedEngineMeansNoCd) {
    ASSERT_TRUE(cdtest::writeFolderDisc(dir));
    ASSERT_EQ(BASS_CDInit(nullptr), 1);
    ASSERT_EQ(BASS_CDPlay(1, true, false), 1);
    render(0.1);
    ASSERT_EQ(BASS_Free(), 1);
    EXPECT_EQ(BASS_CDGetTracks(), ENGINE_ERROR);
    EXPECT_EQ(BASS_CDInit(nullptr), 0);
    engineUseTestLoopback(true);
    ASSERT_NE(BASS_Init(-1, 44100, 0, nullptr), 0);
    EXPECT_EQ(BASS_CDGetTracks(), ENGINE_ERROR) << "a new engine starts without a CD";
}

} // namespace
