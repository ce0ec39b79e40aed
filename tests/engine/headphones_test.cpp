// Headphones: with OpenAL Soft's HRTF, a 3D source reaches the two ears with
// the level and time differences of its angle; flat channels still follow
// the balance law exactly as on speakers.
#include "engine/core/engine_internal.h"
#include "engine/samples/sample_store.h"
#include "tests/engine/sample_test_fixture.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>

namespace {

class Headphones : public SampleEngine {
  protected:
    void TearDown() override {
        SampleEngine::TearDown();
        engineUseHeadphones(false);
        engineSetMixedVoices(ENGINE_VOICES_DEFAULT);
    }

    // Opens the engine again, with or without headphones.
    void reopen(bool headphones, int voices = ENGINE_VOICES_DEFAULT) {
        BASS_Free();
        engineUseHeadphones(headphones);
        engineSetMixedVoices(voices);
        openEngine(RATE, DEVICE_3D);
    }

    static bool isVirtual(EngineHandle channel) {
        engine::Guard guard(engine::stateMutex());
        return engine::channelIsVirtual(*engine::findChannel(channel));
    }

    EngineHandle loadNoise(std::uint32_t flags, int channels = 1) {
        ToneSpec noise;
        noise.noise = true;
        noise.seconds = 1.0;
        noise.channels = channels;
        return loadTone("noise" + std::to_string(serial++) + ".wav", noise, flags);
    }
};

struct Ears {
    double levelDifferenceDb; // left over right
    double timeDifferenceMs;  // how much later the right ear hears it
    double farEarDb;          // the quieter ear against the louder
};

// The interaural differences of a stretch of stereo sound: the level ratio,
// and the lag of the right channel that best matches the left (within 1 ms).
Ears ears(const StereoBuffer& sound) {
    const auto left = sound.channel(0, static_cast<std::size_t>(sound.rate) / 20);
    const auto right = sound.channel(1, static_cast<std::size_t>(sound.rate) / 20);
    const int reach = sound.rate / 1000;
    int bestLag = 0;
    double best = -1.0;
    for (int lag = -reach; lag <= reach; ++lag) {
        double sum = 0.0;
        for (std::size_t i = static_cast<std::size_t>(reach); i + reach < left.size(); ++i)
            sum += static_cast<double>(left[i]) *
                   right[static_cast<std::size_t>(static_cast<long>(i) + lag)];
        if (sum > best) {
            best = sum;
            bestLag = lag;
        }
    }
    const double l = rms(left);
    const double r = rms(right);
    return {toDecibels(l / r), 1000.0 * bestLag / sound.rate,
            toDecibels(std::min(l, r) / std::max(l, r))};
}

// A source of noise two units to the left, ahead and to the right: on
// speakers the far side of a source at the side is silent and both sides
// hear it at once; through HRTF the far ear hears it later and quieter, the
// more so the further round it is, and a source ahead reaches both ears
// alike.
TEST_F(Headphones, ThreeDSoundReachesTheEarsWithTheDifferencesOfItsAngle) {
    struct Place {
        const char* name;
        BASS_3DVECTOR position;
    };
    const Place places[] = {
        {"left", {-2.0f, 0.0f, 0.0f}},
        {"front", {0.0f, 0.0f, 2.0f}},
        {"right", {2.0f, 0.0f, 0.0f}},
    };
    for (const bool headphones : {false, true}) {
        SCOPED_TRACE(headphones ? "headphones" : "speakers");
        reopen(headphones);
        const EngineHandle sample = loadNoise(SAMPLE_3D);
        ASSERT_NE(sample, 0u);
        std::vector<Ears> heard;
        for (const Place& place : places) {
            const EngineHandle channel =
                BASS_SamplePlay3DEx(sample, &place.position, nullptr, nullptr, 0, -1, 100, true);
            ASSERT_NE(channel, 0u);
            heard.push_back(ears(render(0.4)));
            std::printf("%s, %s: level difference %+.1f dB, right ear later by %+.3f ms, far "
                        "ear %.1f dB\n",
                        headphones ? "headphones" : "speakers", place.name,
                        heard.back().levelDifferenceDb, heard.back().timeDifferenceMs,
                        heard.back().farEarDb);
            BASS_ChannelStop(channel);
        }
        const Ears& left = heard[0];
        const Ears& front = heard[1];
        const Ears& right = heard[2];
        EXPECT_NEAR(front.levelDifferenceDb, 0.0, 1.0);
        EXPECT_NEAR(front.timeDifferenceMs, 0.0, 0.05);
        EXPECT_GT(left.levelDifferenceDb, 6.0);
        EXPECT_LT(right.levelDifferenceDb, -6.0);
        if (headphones) {
            EXPECT_GT(left.farEarDb, -30.0) << "the far ear hears a source at the side";
            EXPECT_GT(left.timeDifferenceMs, 0.3) << "the right ear hears the left source later";
            EXPECT_LT(right.timeDifferenceMs, -0.3) << "the left ear hears the right source later";
        } else {
            EXPECT_LT(left.farEarDb, -60.0) << "speakers: the far side is silent";
            EXPECT_LT(right.farEarDb, -60.0);
        }
    }
}

// At a rate no data set is made for, OpenAL Soft cannot render HRTF: the
// engine plays as on speakers (the far side of a source at the side silent)
// and says so once.
TEST_F(Headphones, WithoutADataSetForTheRateItPlaysAsOnSpeakers) {
    BASS_Free();
    engineUseHeadphones(true);
    testing::internal::CaptureStderr();
    openEngine(22050, DEVICE_3D);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("headphones asked for, but HRTF needs stereo output at the rate of a "
                        "data set (44.1 or 48 kHz), not 22050 Hz"),
              std::string::npos)
        << said;
    const EngineHandle sample = loadNoise(SAMPLE_3D);
    ASSERT_NE(sample, 0u);
    const BASS_3DVECTOR right{2.0f, 0.0f, 0.0f};
    const EngineHandle channel =
        BASS_SamplePlay3DEx(sample, &right, nullptr, nullptr, 0, -1, 100, true);
    ASSERT_NE(channel, 0u);
    EXPECT_LT(ears(render(0.4)).farEarDb, -60.0);
    EXPECT_FALSE(engine::engineHrtfActive());

    // A device opened after a loss, at the same rate, is settled the same way.
    engineFakeOutputLoss();
    render(0.1);
    testing::internal::CaptureStderr();
    ASSERT_TRUE(engineFakeOutputReturn());
    const std::string saidAgain = testing::internal::GetCapturedStderr();
    EXPECT_EQ(saidAgain.find("headphones asked for"), std::string::npos)
        << "the same cause said twice: " << saidAgain;
    EXPECT_FALSE(engine::engineHrtfActive());
    render(0.05);
    EXPECT_LT(ears(render(0.4)).farEarDb, -60.0);
}

// Flat channels of mono and stereo samples, across the pan range: the same
// levels on both sides with headphones as on speakers, and the far side
// silent at either end.
TEST_F(Headphones, FlatChannelsFollowTheBalanceLawAsOnSpeakers) {
    const std::int32_t pans[] = {-100, -60, 0, 30, 100};
    struct Heard {
        double left;
        double right;
    };
    std::vector<Heard> onSpeakers;
    for (const bool headphones : {false, true}) {
        reopen(headphones);
        std::size_t row = 0;
        for (const int channels : {1, 2}) {
            const EngineHandle sample = loadTone(441.0, 0.5, channels);
            ASSERT_NE(sample, 0u);
            for (const std::int32_t pan : pans) {
                SCOPED_TRACE(std::to_string(channels) + " channels, pan " + std::to_string(pan));
                const EngineHandle channel = BASS_SamplePlayEx(sample, 0, -1, 80, pan, false);
                ASSERT_NE(channel, 0u);
                const StereoBuffer out = render(0.3);
                const Heard heard{level(out, 0, 0.05), level(out, 1, 0.05)};
                BASS_ChannelStop(channel);
                if (!headphones) {
                    onSpeakers.push_back(heard);
                    continue;
                }
                const Heard& speakers = onSpeakers[row++];
                for (const auto& [side, ours, theirs] :
                     {std::tuple{"left", heard.left, speakers.left},
                      std::tuple{"right", heard.right, speakers.right}}) {
                    if (theirs < 1e-4)
                        EXPECT_LT(ours, 1e-4) << side << " side";
                    else
                        EXPECT_NEAR(toDecibels(ours / theirs), 0.0, 0.1) << side << " side";
                }
            }
        }
    }
}

struct Sides {
    double left;
    double right;
};

// Both sides of a flat channel as the balance law has them: the same as a
// reference, and silent where the reference is.
void expectSidesAsBefore(const Sides& heard, const Sides& reference) {
    for (const auto& [side, ours, theirs] : {std::tuple{"left", heard.left, reference.left},
                                             std::tuple{"right", heard.right, reference.right}}) {
        if (theirs < 1e-4)
            EXPECT_LT(ours, 1e-4) << side << " side";
        else
            EXPECT_NEAR(toDecibels(ours / theirs), 0.0, 0.1) << side << " side";
    }
}

Sides sidesOf(const StereoBuffer& sound) {
    return {rms(sound.channel(0)), rms(sound.channel(1))};
}

// With HRTF a flat channel needs both its side buffers' voices. Virtual
// while a louder channel holds them, it takes them when they free and plays
// its sides with the balance law, as a channel that sounded from the start.
TEST_F(Headphones, AVirtualFlatChannelPlaysItsSidesWhenItTakesAVoice) {
    reopen(true, 2);
    const EngineHandle sample = loadTone(441.0, 0.5);
    const EngineHandle louder = loadTone(3000.0, 0.5);
    ASSERT_NE(sample, 0u);
    ASSERT_NE(louder, 0u);
    for (const std::int32_t pan : {-100, -60, 30}) {
        SCOPED_TRACE("pan " + std::to_string(pan));
        EngineHandle channel = BASS_SamplePlayEx(sample, 0, -1, 60, pan, true);
        ASSERT_NE(channel, 0u);
        render(0.05);
        const Sides direct = sidesOf(render(0.2));
        ASSERT_GT(std::max(direct.left, direct.right), 0.05);
        BASS_ChannelStop(channel);

        const EngineHandle loud = BASS_SamplePlayEx(louder, 0, -1, 100, 0, true);
        ASSERT_NE(loud, 0u);
        channel = BASS_SamplePlayEx(sample, 0, -1, 60, pan, true);
        ASSERT_NE(channel, 0u);
        render(0.05);
        EXPECT_TRUE(isVirtual(channel)) << "both voices are the louder channel's";
        ASSERT_EQ(BASS_ChannelStop(loud), 1);
        render(0.05);
        EXPECT_FALSE(isVirtual(channel));
        expectSidesAsBefore(sidesOf(render(0.2)), direct);
        BASS_ChannelStop(channel);
    }
}

// A device opened after a loss renders for headphones again: 3D sound
// through HRTF, and flat channels, the one that played across the loss and
// a new one, on their side buffers made again with the samples' sound.
TEST_F(Headphones, ADeviceThatReturnsRendersForHeadphonesAgain) {
    reopen(true);
    const EngineHandle flat = loadTone(441.0, 0.5);
    const EngineHandle spatial = loadNoise(SAMPLE_3D);
    ASSERT_NE(flat, 0u);
    ASSERT_NE(spatial, 0u);
    const EngineHandle across = BASS_SamplePlayEx(flat, 0, -1, 70, -100, true);
    ASSERT_NE(across, 0u);
    render(0.05);
    const Sides before = sidesOf(render(0.2));
    EXPECT_LT(before.right, 1e-4);

    engineFakeOutputLoss();
    render(0.3);
    ASSERT_TRUE(engineFakeOutputReturn());
    EXPECT_TRUE(engine::engineHrtfActive());
    render(0.05);
    expectSidesAsBefore(sidesOf(render(0.2)), before);
    ASSERT_EQ(BASS_ChannelStop(across), 1);

    const EngineHandle again = BASS_SamplePlayEx(flat, 0, -1, 70, -100, true);
    ASSERT_NE(again, 0u);
    render(0.05);
    expectSidesAsBefore(sidesOf(render(0.2)), before);
    ASSERT_EQ(BASS_ChannelStop(again), 1);

    const BASS_3DVECTOR left{-2.0f, 0.0f, 0.0f};
    ASSERT_NE(BASS_SamplePlay3DEx(spatial, &left, nullptr, nullptr, 0, -1, 100, true), 0u);
    const Ears heard = ears(render(0.4));
    EXPECT_GT(heard.farEarDb, -30.0) << "the far ear hears a source at the side";
    EXPECT_GT(heard.timeDifferenceMs, 0.3) << "the right ear hears the left source later";
}

// A device that returns without HRTF (here headphones are no longer asked
// for, as a new device at a rate without a data set would refuse them):
// the samples come back without side buffers, and a flat channel that
// played on its sides plays its planes, at the same levels.
TEST_F(Headphones, ADeviceThatReturnsWithoutHrtfPlaysFlatChannelsOnTheirPlanes) {
    reopen(true);
    const EngineHandle flat = loadTone(441.0, 0.5);
    ASSERT_NE(flat, 0u);
    const EngineHandle across = BASS_SamplePlayEx(flat, 0, -1, 70, -60, true);
    ASSERT_NE(across, 0u);
    render(0.05);
    const Sides before = sidesOf(render(0.2));

    engineFakeOutputLoss();
    render(0.3);
    engineUseHeadphones(false);
    ASSERT_TRUE(engineFakeOutputReturn());
    EXPECT_FALSE(engine::engineHrtfActive());
    render(0.05);
    expectSidesAsBefore(sidesOf(render(0.2)), before);
    ASSERT_EQ(BASS_ChannelStop(across), 1);
    ASSERT_NE(BASS_SamplePlayEx(flat, 0, -1, 70, -60, true), 0u);
    render(0.05);
    expectSidesAsBefore(sidesOf(render(0.2)), before);
}

} // namespace
