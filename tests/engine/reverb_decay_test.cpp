// The reverberation's decay as heard: the tail of a burst played in 3D,
// measured in the middle band and across the whole band, for every preset
// and for the client's own values.
#include "engine/engine.h"
#include "engine/core/loopback.h"
#include "output/eax_presets.h"
#include "testkit/scratch_dir.h"
#include "testkit/sound_files.h"
#include "tests/support/analysis.h"
#include "tests/support/engine_render.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>

namespace {

namespace fs = std::filesystem;

// A modest rate keeps rendering the long tails quick.
constexpr int RATE = 32000;
constexpr double TONE_BURST_S = 0.1;
constexpr double NOISE_BURST_S = 0.01;
constexpr double MIDDLE_HZ = 1000.0;

// Decay times in seconds: how long a tail takes to fall 60 dB.
struct Decay {
    double middle = 0.0;    // a 1 kHz burst's tail, from its loudest
    double middleFit = 0.0; // the same, from the slope of its first 35 dB
    double broadband = 0.0; // a noise burst's tail, from its first 35 dB
    double fallAt2s = 0.0;  // dB the noise burst's tail has fallen 2 s after it
};

std::vector<float> span(const std::vector<float>& v, std::size_t first) {
    return {v.begin() + static_cast<std::ptrdiff_t>(std::min(first, v.size())), v.end()};
}

double levelDb(const std::vector<float>& left, const std::vector<float>& right) {
    return toDecibels(std::hypot(rms(left), rms(right)));
}

class ReverbDecay : public ::testing::Test {
  protected:
    fs::path dir;
    EngineHandle tone = 0;
    EngineHandle noise = 0;

    void SetUp() override {
        dir = makeScratchDir("reverb-decay");
        // A Hann-windowed 1 kHz burst, narrow enough in frequency to measure
        // the middle band alone, and a short noise burst for the whole band.
        std::vector<float> burst(static_cast<std::size_t>(TONE_BURST_S * RATE));
        for (std::size_t i = 0; i < burst.size(); ++i) {
            const double phase = static_cast<double>(i) / static_cast<double>(burst.size());
            const double window = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * phase);
            burst[i] = static_cast<float>(
                0.5 * window *
                std::sin(2.0 * std::numbers::pi * MIDDLE_HZ * static_cast<double>(i) / RATE));
        }
        ASSERT_TRUE(writeWav16(dir / "tone.wav", burst, 1, RATE));
        std::mt19937 random(7);
        std::uniform_real_distribution<float> uniform(-0.5f, 0.5f);
        std::vector<float> hiss(static_cast<std::size_t>(NOISE_BURST_S * RATE));
        for (float& v : hiss)
            v = uniform(random);
        ASSERT_TRUE(writeWav16(dir / "noise.wav", hiss, 1, RATE));
    }

    void TearDown() override {
        BASS_Free();
        engineUseTestLoopback(false);
        fs::remove_all(dir);
    }

    // A fresh engine, so that no earlier tail lingers.
    void open(std::int32_t environment, float volume, float decay, float damping) {
        BASS_Free();
        engineUseTestLoopback(true);
        ASSERT_NE(BASS_Init(-1, RATE, DEVICE_3D, nullptr), 0);
        tone = BASS_SampleLoad(false, (dir / "tone.wav").c_str(), 0, 0, 1, SAMPLE_3D);
        noise = BASS_SampleLoad(false, (dir / "noise.wav").c_str(), 0, 0, 1, SAMPLE_3D);
        ASSERT_NE(tone, 0u);
        ASSERT_NE(noise, 0u);
        ASSERT_EQ(BASS_SetEAXParameters(environment, volume, decay, damping), 1);
    }

    StereoBuffer burst(EngineHandle sample, double seconds) {
        const BASS_3DVECTOR front{0.0f, 0.0f, 1.0f};
        EXPECT_NE(BASS_SamplePlay3DEx(sample, &front, nullptr, nullptr, 0, -1, 100, false), 0u);
        return renderOutput(seconds);
    }

    // Each tail is rendered until it has fallen well past 60 dB.
    Decay measure(std::int32_t environment, float volume, float decay, float damping) {
        const double seconds = 1.3 * decay + 0.5;
        Decay out;
        open(environment, volume, decay, damping);
        const StereoBuffer middle = burst(tone, seconds);
        const auto tailStart = static_cast<std::size_t>(TONE_BURST_S * RATE);
        const auto left = span(bandPass(middle.channel(0), RATE, MIDDLE_HZ), tailStart);
        const auto right = span(bandPass(middle.channel(1), RATE, MIDDLE_HZ), tailStart);
        out.middle = fallTime(left, right, RATE, 60.0);
        out.middleFit = decayTime60(left, right, RATE);
        open(environment, volume, decay, damping);
        const StereoBuffer broad = burst(noise, std::max(0.8 * decay + 1.0, 2.1));
        const auto noiseEnd = static_cast<std::size_t>(NOISE_BURST_S * RATE);
        out.broadband =
            decayTime60(span(broad.channel(0), noiseEnd), span(broad.channel(1), noiseEnd), RATE);
        // The tail's loudest 10 ms against the 50 ms from 2 s on.
        double loudest = -400.0;
        const std::size_t window = RATE / 100;
        for (std::size_t i = noiseEnd; i + window < static_cast<std::size_t>(RATE); i += window)
            loudest = std::max(loudest,
                               levelDb(broad.channel(0, i, window), broad.channel(1, i, window)));
        const std::size_t at2s = 2 * static_cast<std::size_t>(RATE);
        out.fallAt2s = loudest - levelDb(broad.channel(0, at2s, 5 * window),
                                         broad.channel(1, at2s, 5 * window));
        const double asked = static_cast<double>(decay);
        std::printf(
            "%-10s %6.3f %6.3f %4.2f | %7.3f %+4.0f%% | %7.3f %+4.0f%% | %7.3f   | %4.0f dB\n",
            environment < 0 ? "custom" : ("preset " + std::to_string(environment)).c_str(),
            static_cast<double>(volume), asked, static_cast<double>(damping), out.middle,
            100.0 * (out.middle / asked - 1.0), out.middleFit,
            100.0 * (out.middleFit / asked - 1.0), out.broadband, out.fallAt2s);
        return out;
    }

    // The middle band decays in the time asked for; no band of the tail rings
    // longer than that, and a tail of up to 1 s is gone 2 s after the burst.
    static void expectDecay(const Decay& heard, float decay) {
        const double asked = static_cast<double>(decay);
        EXPECT_NEAR(heard.middle, asked, 0.25 * asked) << "middle band";
        EXPECT_LT(heard.broadband, 1.25 * asked) << "whole band";
        if (asked <= 1.0) {
            EXPECT_GT(heard.fallAt2s, 60.0) << "the tail is gone two seconds after the burst";
        }
    }
};

void printHeading() {
    std::printf(
        "                              | middle band, seconds        | broadband | fallen\n"
        "environment volume decay damp | to -60 dB    | fitted 35 dB | fitted    | at 2 s\n");
}

TEST_F(ReverbDecay, EveryPresetDecaysAsAsked) {
    printHeading();
    for (const EaxPreset& preset : eaxPresets) {
        SCOPED_TRACE("preset " + std::to_string(preset.environment));
        const Decay heard =
            measure(preset.environment, preset.volume, preset.decay, preset.damping);
        expectDecay(heard, preset.decay);
    }
}

TEST_F(ReverbDecay, CustomDecaysAtEveryDamping) {
    printHeading();
    for (const float damping : {0.5f, 1.0f, 1.8f, 2.0f})
        for (const float decay : {0.1f, 0.3f, 1.0f, 3.0f, 10.0f, 20.0f}) {
            if (damping == 1.8f && decay > 3.0f)
                continue;
            SCOPED_TRACE("decay " + std::to_string(decay) + " damping " + std::to_string(damping));
            expectDecay(measure(-1, 1.0f, decay, damping), decay);
        }
}

// A sound looping in 3D feeds the reverb all along; once it stops, the tail
// must die away as asked, even with the lows damped hardest.
TEST_F(ReverbDecay, ALoopedSoundLeavesNoStandingTail) {
    ToneSpec loopTone;
    loopTone.frequencyHz = 220.0;
    loopTone.sampleRate = RATE;
    ASSERT_TRUE(writeTone(dir / "loop.wav", loopTone));
    for (const float decay : {0.3f, 1.0f, 3.0f}) {
        SCOPED_TRACE("decay " + std::to_string(decay));
        open(-1, 1.0f, decay, 2.0f);
        const EngineHandle loop =
            BASS_SampleLoad(false, (dir / "loop.wav").c_str(), 0, 0, 1, SAMPLE_3D);
        ASSERT_NE(loop, 0u);
        const BASS_3DVECTOR front{0.0f, 0.0f, 1.0f};
        const EngineHandle channel =
            BASS_SamplePlay3DEx(loop, &front, nullptr, nullptr, 0, -1, 100, true);
        ASSERT_NE(channel, 0u);
        const StereoBuffer playing = renderOutput(6.0);
        const std::size_t last = playing.frames() - static_cast<std::size_t>(RATE / 20);
        const double before = levelDb(playing.channel(0, last), playing.channel(1, last));
        ASSERT_EQ(BASS_ChannelStop(channel), 1);
        const double twice = 2.0 * static_cast<double>(decay);
        const StereoBuffer after = renderOutput(twice);
        const auto end = static_cast<std::size_t>((twice - 0.05) * RATE);
        const double tail = levelDb(after.channel(0, end), after.channel(1, end));
        std::printf("looped 220 Hz, decay %.1f s, damping 2: %.0f dB down %.1f s after stop\n",
                    static_cast<double>(decay), before - tail, twice);
        EXPECT_GT(before, -40.0) << "the loop itself is heard";
        EXPECT_GT(before - tail, 40.0);
    }
}

} // namespace
