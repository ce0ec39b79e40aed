/*
 * Checks the engine's volume controls against rendered output, one sound family at a time, on the
 * test loopback device. SetUp writes a disc, a tone and a module into the entered scratch
 * directory. It then loads one sample, one stream and one music from there by relative name. start
 * plays a family, and expectRatio compares the rendered level before and after a volume change,
 * both on the sound already playing and on a fresh play of it. Each expectRatio first puts the
 * master and class volumes back to 100, so the cases in a test do not depend on one another.
 */
#include "engine/engine.h"
#include "engine/core/loopback.h"
#include "testkit/cd_discs.h"
#include "testkit/music_module.h"
#include "testkit/scratch_dir.h"
#include "testkit/sound_files.h"
#include "tests/support/analysis.h"
#include "tests/support/engine_render.h"

#include <gtest/gtest.h>
#include <optional>

#include <array>
#include <string>

namespace {

namespace fs = std::filesystem;

enum class Family { Sample, Stream, Music, Cd };
// The order matters, because it is the order of the ratios in the class-volume cases.
constexpr std::array<Family, 4> families{Family::Sample, Family::Stream, Family::Music, Family::Cd};

const char* familyName(Family family) {
    switch (family) {
    case Family::Sample:
        return "sample";
    case Family::Stream:
        return "stream";
    case Family::Music:
        return "music";
    case Family::Cd:
        return "CD";
    }
    // Reached only for a value outside the four enumerators.
    return "?";
}

// One sound of each family, each played alone, so that the level heard is
// that family's alone.
class VolumeClasses : public ::testing::Test {
  protected:
    std::optional<EnteredScratchDir> scratch;
    fs::path dir;
    EngineHandle sample = 0;
    EngineHandle stream = 0;
    EngineHandle music = 0;

    void SetUp() override {
        scratch.emplace("volumes");
        dir = scratch->path();
        ASSERT_TRUE(cdtest::writeFolderDisc(dir));
        ToneSpec tone;
        tone.seconds = 0.5;
        ASSERT_TRUE(writeTone(dir / "tone.wav", tone));
        ASSERT_TRUE(musictest::writeModule(dir / "tune.mod"));
        // The loopback is chosen before BASS_Init, so the engine sounds only when renderOutput
        // asks it to.
        engineUseTestLoopback(true);
        ASSERT_NE(BASS_Init(-1, 44100, 0, nullptr), 0);
        // Relative names resolve in the scratch directory that scratch has entered.
        sample = BASS_SampleLoad(false, "tone.wav", 0, 0, 10, 0);
        ASSERT_NE(sample, 0u);
        stream = BASS_StreamCreateFile(false, "tone.wav", 0, 0, 0);
        ASSERT_NE(stream, 0u);
        music = BASS_MusicLoad(false, "tune.mod", 0, 0, MUSIC_LOOP);
        ASSERT_NE(music, 0u);
        // The CD source is the folder disc written into the same directory above.
        ASSERT_EQ(BASS_CDInit(nullptr), 1);
    }

    void TearDown() override {
        // The CD is freed before the engine, and both before the scratch directory is left.
        BASS_CDFree();
        BASS_Free();
        scratch.reset();
    }

    double renderLevel() {
        const StereoBuffer out = renderOutput(0.2);
        // Renders 0.2 s and measures only the second half of the left channel, since channel's
        // second argument is the first frame: at 44.1 kHz that is frames 4410 to 8819 of 8820.
        return rms(out.channel(0, out.frames() / 2));
    }

    // Starts the family's sound, looping, and returns what stops it.
    EngineHandle start(Family family) {
        switch (family) {
        case Family::Sample:
            return BASS_SamplePlayEx(sample, 0, -1, 100, 0, true);
        case Family::Stream:
            EXPECT_EQ(BASS_StreamPlay(stream, true, STREAM_LOOP), 1);
            return stream;
        case Family::Music:
            EXPECT_EQ(BASS_MusicPlayEx(music, 0, -1, true), 1);
            return music;
        case Family::Cd:
            EXPECT_EQ(BASS_CDPlay(1, true, false), 1);
            // The CD has no handle of its own here; 0 is what the tests pass to stop it and to set
            // its volume.
            return 0;
        }
        return 0;
    }

    // The family's level after the change relative to before it: the change
    // is made while it plays, and a fresh play must hear it too.
    void expectRatio(Family family, void (*change)(), double ratio, const std::string& what) {
        BASS_SetVolume(100);
        BASS_SetGlobalVolumes(100, 100, 100);
        const EngineHandle playing = start(family);
        const double before = renderLevel();
        // An ASSERT returns from expectRatio only, so the caller's loop goes on with the next
        // family.
        ASSERT_GT(before, 0.02) << familyName(family) << " must be heard";
        change();
        // The tolerance applies to the ratio: with 0.2 before and master 50, anything from 0.094
        // to 0.106 after passes.
        EXPECT_NEAR(renderLevel() / before, ratio, 0.03) << what << ", " << familyName(family);
        BASS_ChannelStop(playing);
        // Renders past the stop, so the fresh start below does not hear the old play.
        renderLevel();
        // The change is still in force here; only the next expectRatio resets it.
        const EngineHandle again = start(family);
        EXPECT_NEAR(renderLevel() / before, ratio, 0.03)
            << what << ", " << familyName(family) << " played afresh";
        BASS_ChannelStop(again);
        renderLevel();
    }
};

TEST_F(VolumeClasses, MasterVolumeActsOnEverything) {
    for (const Family family : families) {
        expectRatio(
            family, [] { BASS_SetVolume(50); }, 0.5, "master 50");
        expectRatio(
            family, [] { BASS_SetVolume(0); }, 0.0, "master 0");
        expectRatio(
            family, [] { BASS_SetVolume(-1); }, 1.0, "master -1 leaves it");
        // Starting from 100, a level left unchanged by 250 shows the value is clamped to 100.
        expectRatio(
            family, [] { BASS_SetVolume(250); }, 1.0, "master above 100 is clamped");
    }
}

TEST_F(VolumeClasses, ClassVolumesActOnlyOnTheirClass) {
    struct Case {
        const char* what;
        void (*change)();
        std::array<double, 4> ratios; // sample, stream, music, CD
    };
    // BASS_SetGlobalVolumes takes music, sample and stream in that order, so the position of the
    // 50 picks the class. The CD follows the stream class, hence its 0.5 in the second case.
    const std::array<Case, 4> cases{{
        {"sample class 50", [] { BASS_SetGlobalVolumes(-1, 50, -1); }, {0.5, 1.0, 1.0, 1.0}},
        {"stream class 50", [] { BASS_SetGlobalVolumes(-1, -1, 50); }, {1.0, 0.5, 1.0, 0.5}},
        {"music class 50", [] { BASS_SetGlobalVolumes(50, -1, -1); }, {1.0, 1.0, 0.5, 1.0}},
        {"all left", [] { BASS_SetGlobalVolumes(-1, -1, -1); }, {1.0, 1.0, 1.0, 1.0}},
    }};
    // Each case runs against all four families, 16 expectRatio calls in all.
    for (const Case& c : cases)
        for (std::size_t f = 0; f < families.size(); ++f)
            expectRatio(families[f], c.change, c.ratios[f], c.what);
}

// Each factor of 0.5 multiplies the others: 0.5 × 0.5 × 0.5 = 0.125.
TEST_F(VolumeClasses, ChannelVolumeMultipliesWithMasterAndClass) {
    expectRatio(
        Family::Cd,
        [] {
            BASS_SetVolume(50);
            BASS_SetGlobalVolumes(-1, -1, 50);
            // Channel 0 is the CD, as in start; the frequency and pan passed as -1 are left as
            // they are.
            BASS_ChannelSetAttributes(0, -1, 50, -1);
        },
        0.125, "master, stream class and CD volume 50");
    // expectRatio resets the master and class volumes but not the CD's own, so it is set back to
    // 100 here.
    BASS_ChannelSetAttributes(0, -1, 100, -1);
}

} // namespace
