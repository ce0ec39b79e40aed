// Pause on each kind of playing channel (a stream, a module, the CD): the
// channel falls silent at the position it had, and resume goes on from there
// with the sound back.
#include "engine/engine.h"
#include "testkit/cd_discs.h"
#include "testkit/music_module.h"
#include "testkit/sound_files.h"
#include "tests/support/analysis.h"
#include "tests/support/engine_render.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr int RATE = 44100;
constexpr EngineHandle CD_CHANNEL = 0;
// Heard position may lag or lead the rendered count by up to a 5 ms render
// slice, plus rounding.
constexpr double POSITION_SLACK_FRAMES = 512;
// A 0.5-amplitude sine, as a stereo source heard at full volume.
constexpr double FULL_LEVEL = 0.5 / 1.4142;

// One second of a stereo 441 Hz sine at amplitude 0.5.
std::vector<float> stereoTone() {
    std::vector<float> out;
    for (int i = 0; i < RATE; ++i) {
        const auto v = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 441.0 * i / RATE));
        out.push_back(v);
        out.push_back(v);
    }
    return out;
}

double level(double seconds) {
    return rms(renderOutput(seconds).channel(0));
}

struct PausedFamily {
    const char* name;
    // Starts the channel sounding and returns it; 0 when it did not start.
    std::function<EngineHandle()> start;
    // How long the paused channel is listened to.
    double pausedSeconds;
    // Checks made while paused, after the silence and the held position.
    std::function<void(EngineHandle)> whilePaused;
    // Checks after resume: the level of the next 0.1 s and the position held.
    std::function<void(EngineHandle, double level, std::uint32_t held)> resumed;
};

const PausedFamily FAMILIES[] = {
    {"stream",
     [] {
         if (!writeWav16("tone.wav", stereoTone(), 2, RATE))
             return EngineHandle{ENGINE_ERROR};
         const EngineHandle s = BASS_StreamCreateFile(false, "tone.wav", 0, 0, 0);
         if (BASS_StreamPlay(s, false, 0) != 1)
             return EngineHandle{ENGINE_ERROR};
         renderOutput(0.2);
         return s;
     },
     0.3, [](EngineHandle) {},
     [](EngineHandle s, double heard, std::uint32_t held) {
         EXPECT_GT(heard, 0.2);
         // Stereo 16-bit: four bytes a frame.
         EXPECT_NEAR(BASS_ChannelGetPosition(s) / 4.0, held / 4.0 + RATE / 10,
                     POSITION_SLACK_FRAMES);
     }},
    {"music",
     [] {
         if (!musictest::writeModule("song.mod"))
             return EngineHandle{ENGINE_ERROR};
         const EngineHandle m = BASS_MusicLoad(false, "song.mod", 0, 0, 0);
         if (BASS_MusicPlayEx(m, 0, -1, true) != 1)
             return EngineHandle{ENGINE_ERROR};
         renderOutput(0.3);
         return m;
     },
     0.3, [](EngineHandle) {},
     [](EngineHandle, double heard, std::uint32_t) { EXPECT_GT(heard, 0.05); }},
    {"cd",
     [] {
         if (!cdtest::writeImageDisc(std::filesystem::current_path(), false) ||
             BASS_CDInit(nullptr) != 1 || BASS_CDPlay(1, false, false) != 1 ||
             BASS_ChannelSetPosition(CD_CHANNEL, 500) != 1)
             return EngineHandle{ENGINE_ERROR};
         renderOutput(0.1);
         return CD_CHANNEL;
     },
     0.2, [](EngineHandle cd) { EXPECT_EQ(BASS_ChannelPause(cd), 0) << "already paused"; },
     [](EngineHandle cd, double heard, std::uint32_t held) {
         EXPECT_NEAR(heard, FULL_LEVEL, 0.03);
         EXPECT_GT(BASS_ChannelGetPosition(cd), held);
     }},
};

class PauseHolds : public EngineWithCd, public testing::WithParamInterface<PausedFamily> {};

TEST_P(PauseHolds, ThePositionInSilenceAndResumeGoesOn) {
    const PausedFamily& family = GetParam();
    const EngineHandle channel = family.start();
    ASSERT_NE(channel, EngineHandle{ENGINE_ERROR});
    ASSERT_EQ(BASS_ChannelPause(channel), 1);
    const std::uint32_t held = BASS_ChannelGetPosition(channel);
    EXPECT_LT(level(family.pausedSeconds), 1e-4);
    EXPECT_EQ(BASS_ChannelGetPosition(channel), held);
    family.whilePaused(channel);
    ASSERT_EQ(BASS_ChannelResume(channel), 1);
    family.resumed(channel, level(0.1), held);
}

INSTANTIATE_TEST_SUITE_P(Channels, PauseHolds, testing::ValuesIn(FAMILIES),
                         [](const auto& row) { return std::string(row.param.name); });

} // namespace
