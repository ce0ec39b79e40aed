// The output device lost and a new one opened, on the loopback device: the
// loss faked as ALC_CONNECTED would read after a real one, the new device a
// new loopback device. Everything a client set up is made again on it, and
// what it plays is compared, sample by sample, with the same state built
// directly on one device that was never lost and played as long.
#include "engine/core/engine_internal.h"
#include "engine/core/loopback.h"
#include "engine/core/voice_reserve.h"
#include "engine/engine.h"
#include "testkit/cd_discs.h"
#include "testkit/music_module.h"
#include "testkit/sound_files.h"
#include "tests/support/analysis.h"
#include "tests/support/engine_render.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int RATE = 44100;
constexpr std::uint32_t FLAGS_3D = DEVICE_3D;
constexpr std::uint32_t STREAM_BYTES_PER_FRAME = 4;
// Before the loss, without a device, and after the return.
constexpr double PLAYED_BEFORE_S = 0.5;
constexpr double LOST_FOR_S = 1.2;
constexpr double PLAYED_AFTER_S = 3.5;
// Compared: the last stretch, once the reverb, which starts empty on the new
// device, has rung out what it was not fed while the device was gone.
constexpr double COMPARED_S = 1.0;

// The kinds of state a client sets up, each on its own or all together.
enum Part : unsigned {
    VOLUMES_AND_LOOP = 1,
    ONE_SHOTS_AND_DEFAULTS = 2,
    THREE_D_AND_REVERB = 4,
    STREAMS = 8,
    MUSIC = 16,
    CD = 32,
    EVERYTHING = 63,
};

struct Scene {
    EngineHandle loopSample = 0;
    EngineHandle shortSample = 0;
    EngineHandle longSample = 0;
    EngineHandle defaultsSample = 0;
    EngineHandle spatialSample = 0;
    EngineHandle loopChannel = 0;
    EngineHandle shortChannel = 0;
    EngineHandle longChannel = 0;
    EngineHandle spatialChannel = 0;
    EngineHandle playing = 0;
    EngineHandle paused = 0;
    EngineHandle ending = 0;
    EngineHandle music = 0;
};

std::vector<float> stereoTones(double leftHz, double rightHz, double seconds) {
    const auto frames = static_cast<std::size_t>(seconds * RATE);
    std::vector<float> out(frames * 2);
    for (std::size_t k = 0; k < frames; ++k) {
        const double t = static_cast<double>(k) / RATE;
        out[2 * k] = static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * leftHz * t));
        out[2 * k + 1] = static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * rightHz * t));
    }
    return out;
}

bool writeMono(const fs::path& path, double hz, double seconds, int rate) {
    ToneSpec tone;
    tone.frequencyHz = hz;
    tone.seconds = seconds;
    tone.sampleRate = rate;
    tone.amplitude = 0.4;
    return writeTone(path, tone);
}

class OutputReturn : public EngineInScratchDir {
  protected:
    void SetUp() override {
        EngineInScratchDir::SetUp();
        ASSERT_TRUE(writeMono(dir / "loop.wav", 1000.0, 1.0, 22050));
        ASSERT_TRUE(writeMono(dir / "short.wav", 1700.0, 1.0, RATE));
        ASSERT_TRUE(writeMono(dir / "long.wav", 2300.0, 6.0, RATE));
        ASSERT_TRUE(writeMono(dir / "defaults.wav", 2900.0, 6.0, RATE));
        ASSERT_TRUE(writeMono(dir / "spatial.wav", 600.0, 1.0, RATE));
        ASSERT_TRUE(writeWav16(dir / "stream.wav", stereoTones(311.0, 523.0, 8.0), 2, RATE));
        ASSERT_TRUE(writeWav16(dir / "paused.wav", stereoTones(830.0, 830.0, 8.0), 2, RATE));
        ASSERT_TRUE(writeWav16(dir / "ending.wav", stereoTones(3100.0, 3100.0, 1.0), 2, RATE));
        ASSERT_TRUE(musictest::writeModule(dir / "song.mod"));
        ASSERT_TRUE(cdtest::writeFolderDisc(dir));
    }

    // Sets the parts up and starts them, as a client would.
    Scene build(unsigned parts) {
        Scene s;
        if (parts & VOLUMES_AND_LOOP) {
            EXPECT_EQ(BASS_SetVolume(80), 1);
            EXPECT_EQ(BASS_SetGlobalVolumes(60, 70, 90), 1);
            s.loopSample = BASS_SampleLoad(false, "loop.wav", 0, 0, 4, 0);
            s.loopChannel = BASS_SamplePlayEx(s.loopSample, 0, 33075, 70, -60, true);
            EXPECT_NE(s.loopChannel, 0u);
        }
        if (parts & ONE_SHOTS_AND_DEFAULTS) {
            // One ends while the device is gone, the other after it is back;
            // a third sample's defaults, set now, serve a play after.
            s.shortSample = BASS_SampleLoad(false, "short.wav", 0, 0, 4, 0);
            s.longSample = BASS_SampleLoad(false, "long.wav", 0, 0, 4, 0);
            s.defaultsSample = BASS_SampleLoad(false, "defaults.wav", 0, 0, 4, 0);
            BASS_SAMPLE info{};
            EXPECT_EQ(BASS_SampleGetInfo(s.defaultsSample, &info), 1);
            info.volume = 55;
            info.pan = 40;
            // Three quarters of its rate: a step OpenAL Soft takes exactly.
            info.freq = 33075;
            EXPECT_EQ(BASS_SampleSetInfo(s.defaultsSample, &info), 1);
            s.shortChannel = BASS_SamplePlayEx(s.shortSample, 0, -1, 90, 30, false);
            s.longChannel = BASS_SamplePlayEx(s.longSample, 0, -1, 65, -20, false);
            EXPECT_NE(s.shortChannel, 0u);
            EXPECT_NE(s.longChannel, 0u);
        }
        if (parts & THREE_D_AND_REVERB) {
            EXPECT_EQ(BASS_Set3DFactors(1.0f, 2.0f, 1.5f), 1);
            const BASS_3DVECTOR listener{1.0f, 0.0f, -1.0f};
            const BASS_3DVECTOR listenerVelocity{0.0f, 0.0f, 3.0f};
            const BASS_3DVECTOR front{0.3f, 0.0f, 1.0f};
            const BASS_3DVECTOR top{0.0f, 1.0f, 0.0f};
            EXPECT_EQ(BASS_Set3DPosition(&listener, &listenerVelocity, &front, &top), 1);
            BASS_Apply3D();
            EXPECT_EQ(BASS_SetEAXParameters(7, 0.6f, 1.2f, 0.5f), 1);
            s.spatialSample = BASS_SampleLoad(false, "spatial.wav", 0, 0, 4, SAMPLE_3D);
            const BASS_3DVECTOR at{3.0f, 0.5f, 2.0f};
            const BASS_3DVECTOR facing{0.0f, 0.0f, -1.0f};
            const BASS_3DVECTOR moving{-4.0f, 0.0f, 1.0f};
            s.spatialChannel =
                BASS_SamplePlay3DEx(s.spatialSample, &at, &facing, &moving, 0, -1, 85, true);
            EXPECT_NE(s.spatialChannel, 0u);
        }
        if (parts & STREAMS) {
            s.playing = BASS_StreamCreateFile(false, "stream.wav", 0, 0, 0);
            EXPECT_EQ(BASS_ChannelSetPosition(s.playing, 4 * RATE), 1);
            EXPECT_EQ(BASS_ChannelSetAttributes(s.playing, 52920, 75, ENGINE_LEAVE_PAN), 1);
            EXPECT_EQ(BASS_StreamPlay(s.playing, false, STREAM_LOOP), 1);
            s.paused = BASS_StreamCreateFile(false, "paused.wav", 0, 0, 0);
            EXPECT_EQ(BASS_StreamPlay(s.paused, false, 0), 1);
            // Ends while the device is gone.
            s.ending = BASS_StreamCreateFile(false, "ending.wav", 0, 0, 0);
            EXPECT_EQ(BASS_ChannelSetPosition(s.ending, 4 * RATE / 2), 1);
            EXPECT_EQ(BASS_StreamPlay(s.ending, false, 0), 1);
        }
        if (parts & MUSIC) {
            s.music = BASS_MusicLoad(false, "song.mod", 0, 0, MUSIC_LOOP);
            EXPECT_NE(s.music, 0u);
            EXPECT_EQ(BASS_ChannelSetAttributes(s.music, -1, 65, ENGINE_LEAVE_PAN), 1);
            EXPECT_EQ(BASS_MusicSetPanSep(s.music, 80), 1);
            EXPECT_EQ(BASS_MusicPlayEx(s.music, 1, -1, false), 1);
        }
        if (parts & CD) {
            EXPECT_EQ(BASS_CDInit(nullptr), 1);
            EXPECT_EQ(BASS_ChannelSetAttributes(0, -1, 85, ENGINE_LEAVE_PAN), 1);
            EXPECT_EQ(BASS_CDPlay(1, true, false), 1);
        }
        return s;
    }

    // Before the loss (or at that moment without one).
    void beforeTheLoss(const Scene& s) {
        if (s.paused != 0) {
            EXPECT_EQ(BASS_ChannelPause(s.paused), 1);
        }
    }

    // What the client does once the sound is back (or at that moment without
    // a loss), through the handles it had.
    void afterTheReturn(const Scene& s) {
        if (s.paused != 0) {
            EXPECT_EQ(BASS_ChannelResume(s.paused), 1);
        }
        if (s.loopChannel != 0) {
            EXPECT_EQ(BASS_ChannelSetAttributes(s.loopChannel, -1, 50, -1), 1);
        }
        // A new play of a sample takes its defaults.
        if (s.defaultsSample != 0) {
            EXPECT_NE(BASS_SamplePlayEx(s.defaultsSample, 0, -1, -1, ENGINE_LEAVE_PAN, false), 0u);
        }
        if (s.ending != 0) {
            EXPECT_EQ(BASS_ChannelGetPosition(s.ending), 4u * RATE);
        }
    }

    struct Played {
        StereoBuffer sound;
        std::uint32_t positions[4] = {};
    };

    // The parts played for the whole time, with or without a loss in the
    // middle, and what is heard at the end.
    Played play(unsigned parts, bool lose) {
        openEngine(RATE, FLAGS_3D);
        const Scene scene = build(parts);
        render(PLAYED_BEFORE_S);
        beforeTheLoss(scene);
        if (lose) {
            engineFakeOutputLoss();
            const StereoBuffer silent = render(LOST_FOR_S);
            EXPECT_TRUE(engineOutputLost());
            EXPECT_LT(peak(silent.samples), 1e-6) << "sound while the device is gone";
            EXPECT_TRUE(engineFakeOutputReturn());
            EXPECT_FALSE(engineOutputLost());
        } else {
            render(LOST_FOR_S);
        }
        afterTheReturn(scene);
        render(PLAYED_AFTER_S - COMPARED_S);
        Played played;
        played.sound = render(COMPARED_S);
        const EngineHandle channels[] = {scene.playing, scene.paused, scene.music, 0};
        for (int k = 0; k < 4; ++k)
            played.positions[k] = BASS_ChannelGetPosition(channels[k]);
        BASS_Free();
        return played;
    }
};

double correlation(const std::vector<float>& a, const std::vector<float>& b) {
    double ab = 0.0;
    double aa = 0.0;
    double bb = 0.0;
    for (std::size_t k = 0; k < std::min(a.size(), b.size()); ++k) {
        ab += static_cast<double>(a[k]) * b[k];
        aa += static_cast<double>(a[k]) * a[k];
        bb += static_cast<double>(b[k]) * b[k];
    }
    return aa > 0.0 && bb > 0.0 ? ab / std::sqrt(aa * bb) : 0.0;
}

TEST_F(OutputReturn, EverythingIsMadeAgainWhereItsClockSays) {
    // How the sound after the return is compared with the sound without a
    // loss: sample by sample, or by level and pitch where a 3D channel moves.
    // A moving channel's clock runs at its own rate, not at the doppler
    // shift OpenAL Soft mixes it at, so it comes back a little off in phase.
    enum class Compared { Exactly, ByLevelAndPitch, Closely };
    struct Case {
        const char* what;
        unsigned parts;
        Compared compared;
    };
    const Case cases[] = {
        {"volumes and a looping sample at its rate, volume and pan", VOLUMES_AND_LOOP,
         Compared::Exactly},
        {"one-shots ending on time, a sample's defaults", ONE_SHOTS_AND_DEFAULTS,
         Compared::Exactly},
        {"a moving 3D sample, the listener, the factors and the reverb", THREE_D_AND_REVERB,
         Compared::ByLevelAndPitch},
        {"streams playing at a rate, paused, and ending", STREAMS, Compared::Exactly},
        {"a music at its order, volume and pan separation", MUSIC, Compared::Exactly},
        {"a CD track", CD, Compared::Exactly},
        {"everything at once", EVERYTHING, Compared::Closely},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Played direct = play(c.parts, false);
        const Played returned = play(c.parts, true);
        for (int side = 0; side < 2; ++side) {
            SCOPED_TRACE(side == 0 ? "left" : "right");
            const std::vector<float> want = direct.sound.channel(side);
            const std::vector<float> got = returned.sound.channel(side);
            ASSERT_GT(rms(want), 0.005);
            EXPECT_NEAR(toDecibels(rms(got) / rms(want)), 0.0, 0.2);
            if (c.compared == Compared::ByLevelAndPitch) {
                const double wantHz = zeroCrossingFrequency(want, RATE);
                EXPECT_NEAR(zeroCrossingFrequency(got, RATE), wantHz, 0.002 * wantHz);
            } else {
                EXPECT_GT(correlation(got, want), c.compared == Compared::Exactly ? 0.99 : 0.95);
            }
        }
        // Where the reverb is loaded the loopback device renders in blocks
        // of four frames, and its mixer runs up to three frames ahead of what
        // was handed out; and OpenAL Soft steps a source at another rate in
        // fixed point, 1/4096 of a frame a frame (1.2 s at 1.2 times takes
        // it 2.6 frames from real time, which the stand-in keeps).
        const double slack[] = {8.0 * STREAM_BYTES_PER_FRAME, 4.0 * STREAM_BYTES_PER_FRAME, 0.0,
                                1.0};
        const char* names[] = {"stream", "paused stream", "music", "CD"};
        for (int k = 0; k < 4; ++k) {
            SCOPED_TRACE(names[k]);
            EXPECT_NEAR(returned.positions[k], direct.positions[k], slack[k]);
        }
    }
}

TEST_F(OutputReturn, TheVoicesThePauseWhileIdleAndTheClientsStopHoldOnTheNewDevice) {
    constexpr int MIXED = 600;
    engineSetMixedVoices(MIXED);
    openEngine(RATE, FLAGS_3D);
    const auto storage = [] {
        engine::Guard guard(engine::stateMutex());
        return std::pair{engine::voicesStorage(), engine::voicesMixed()};
    };
    const auto sized = storage();
    const EngineHandle sample = BASS_SampleLoad(false, "short.wav", 0, 0, 4, 0);
    const EngineHandle once = BASS_SamplePlayEx(sample, 0, -1, 100, 0, false);
    ASSERT_NE(once, 0u);
    render(0.2);
    engineFakeOutputLoss();
    render(0.2);
    EXPECT_EQ(storage().second, 0) << "voices mixed without a device";
    ASSERT_TRUE(engineFakeOutputReturn());
    EXPECT_EQ(storage(), sized);
    // The one-shot ends on the new device, and 2 s later the output pauses.
    render(2.0 + 1.0);
    EXPECT_EQ(BASS_ChannelGetPosition(once), ENGINE_ERROR);
    EXPECT_TRUE(engineOutputPaused());

    // Stopped by the client before the loss, the output stays stopped after
    // the return until the client starts it.
    const EngineHandle loop = BASS_SamplePlayEx(sample, 0, -1, 100, 0, true);
    render(0.2);
    EXPECT_GT(rms(render(0.2).channel(0)), 0.05);
    EXPECT_EQ(BASS_Stop(), 1);
    engineFakeOutputLoss();
    render(0.2);
    ASSERT_TRUE(engineFakeOutputReturn());
    EXPECT_LT(peak(render(0.3).samples), 1e-6) << "the client's stop did not hold";
    EXPECT_EQ(BASS_Start(), 1);
    EXPECT_GT(rms(render(0.3).channel(0)), 0.05) << "nothing after the client's start";
    EXPECT_NE(BASS_ChannelGetPosition(loop), ENGINE_ERROR);
    engineSetMixedVoices(ENGINE_VOICES_DEFAULT);
}

} // namespace
