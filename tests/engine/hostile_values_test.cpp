// Values no sensible client sends, and some that a client measuring in
// millimetres does: whatever reaches the 3D and reverb calls, OpenAL Soft
// must mix it without aborting the process, into finite sound of sane size,
// and a voice must keep time at any speed.
#include "output/eax_presets.h"
#include "tests/engine/sample_test_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <string>

namespace {

using Limits = std::numeric_limits<float>;
constexpr float INF = Limits::infinity();
constexpr float NaN = Limits::quiet_NaN();
constexpr float MOST_SAMPLE = 16.0f;
constexpr int FRAMES_PER_CASE = 256;

std::string show(float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(v));
    return text;
}

std::string show(const BASS_3DVECTOR& v) {
    return "(" + show(v.x) + "," + show(v.y) + "," + show(v.z) + ")";
}

// One case: its label is written to standard error before it is mixed, so
// that when OpenAL Soft aborts the process the death test names the case.
// Output that is not finite or not of sane size ends the process too.
void mixCase(const std::string& label) {
    std::fprintf(stderr, "case %s\n", label.c_str());
    std::vector<float> out(2 * FRAMES_PER_CASE);
    if (!engineRender(out.data(), FRAMES_PER_CASE))
        std::_Exit(3);
    for (const float v : out)
        if (!(std::fabs(v) <= MOST_SAMPLE)) {
            std::fprintf(stderr, "output %g\n", static_cast<double>(v));
            std::_Exit(2);
        }
}

class HostileValues : public SampleEngine {
  protected:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        SampleEngine::SetUp();
    }

    // A looping 3D voice in front and a looping plain voice, so that every
    // change reaches both kinds of source and the reverb has input.
    void startVoices() {
        const EngineHandle threeD = loadTone(441.0, 0.5, 1, SAMPLE_3D);
        const EngineHandle plain = loadTone(441.0, 0.5, 2);
        const BASS_3DVECTOR front{0.0f, 0.0f, 2.0f};
        ASSERT_NE(BASS_SamplePlay3DEx(threeD, &front, nullptr, nullptr, 0, -1, 100, true), 0u);
        ASSERT_NE(BASS_SamplePlayEx(plain, 0, -1, 100, 0, true), 0u);
    }

    // Runs the cases in a process of their own: exit code 0 only when every
    // one of them mixed.
    static void expectEveryCaseMixes(const std::function<void()>& cases) {
        EXPECT_EXIT(
            {
                cases();
                std::fflush(stderr);
                std::_Exit(0);
            },
            ::testing::ExitedWithCode(0), "");
    }
};

// Set 3D factors, every environment at its preset and with values from
// nothing to absurd: the reverb's high band must never decay so fast that
// OpenAL Soft's filter set-up aborts.
TEST_F(HostileValues, EveryEnvironmentMixesUnderAnyFactorsAndValues) {
    startVoices();
    constexpr float factorRows[][3] = {
        {0.0f, 1.0f, 1.0f},
        {0.001f, 1.0f, 1.0f},
        {Limits::denorm_min(), 1.0f, 1.0f},
        {1.0f, 0.0f, 0.0f},
        {Limits::min(), 10.0f, 10.0f},
        {10.0f, 10.0f, 10.0f},
        {1e30f, 1e30f, 1e30f},
        {INF, INF, INF},
        {-0.0f, -0.0f, -0.0f},
        {NaN, NaN, NaN},
    };
    constexpr float values[] = {NaN,   INF,  -INF, 0.0f, -0.0f, -5.0f, Limits::denorm_min(),
                                0.05f, 0.1f, 1.0f, 2.0f, 20.0f, 1e30f, Limits::max()};
    expectEveryCaseMixes([&] {
        for (const auto& f : factorRows) {
            BASS_Set3DFactors(f[0], f[1], f[2]);
            BASS_Apply3D();
            const std::string factors =
                "factors " + show(f[0]) + " " + show(f[1]) + " " + show(f[2]);
            for (const EaxPreset& preset : eaxPresets) {
                BASS_SetEAXParameters(preset.environment, preset.volume, preset.decay,
                                      preset.damping);
                mixCase(factors + " preset " + std::to_string(preset.environment));
                for (const float decay : values)
                    for (const float damping : values) {
                        BASS_SetEAXParameters(-1, 1.0f, decay, damping);
                        mixCase(factors + " environment " + std::to_string(preset.environment) +
                                " decay " + show(decay) + " damping " + show(damping));
                    }
            }
            for (const float volume : values) {
                BASS_SetEAXParameters(-1, volume, -1.0f, -1.0f);
                mixCase(factors + " volume " + show(volume));
            }
        }
    });
}

// Listener and sources anywhere a float reaches, moving at any speed, facing
// any way: the mix stays finite.
TEST_F(HostileValues, ListenerAndSourcesAtAnyMagnitudeMix) {
    startVoices();
    const EngineHandle sample = loadTone(441.0, 0.5, 1, SAMPLE_3D);
    const float huge[] = {Limits::max(), -Limits::max(),       1e30f,          -1e30f,
                          1e18f,         Limits::denorm_min(), -Limits::min(), 0.0f};
    constexpr float distanceFactors[] = {0.0f, 1e-6f, 1.0f, 10.0f};
    expectEveryCaseMixes([&] {
        const BASS_3DVECTOR up{0.0f, 1.0f, 0.0f};
        for (const float df : distanceFactors) {
            BASS_Set3DFactors(df, 10.0f, 10.0f);
            for (const float a : huge)
                for (const float b : huge) {
                    const BASS_3DVECTOR listener{a, b, -a};
                    const BASS_3DVECTOR source{b, a, a};
                    const BASS_3DVECTOR front{a, 0.0f, b};
                    const BASS_3DVECTOR top{b, a, 0.0f};
                    BASS_Set3DPosition(&listener, &source, &front, &top);
                    BASS_Set3DPosition(nullptr, nullptr, &front, &up);
                    BASS_Apply3D();
                    const EngineHandle channel = BASS_SamplePlay3DEx(sample, &source, &listener,
                                                                     &listener, 0, -1, 100, true);
                    mixCase("distance factor " + show(df) + " listener " + show(listener) +
                            " source " + show(source) + " front " + show(front));
                    BASS_ChannelStop(channel);
                }
        }
    });
}

// Front and top vectors of any size but zero face the listener the same way:
// a source on the right is heard on the right alone, at its distance's level.
TEST_F(HostileValues, ListenerFacesTheSameWayWhateverTheSizeOfItsVectors) {
    const EngineHandle sample = loadTone(441.0, 1.0, 1, SAMPLE_3D);
    const BASS_3DVECTOR right{2.0f, 0.0f, 0.0f};
    ASSERT_NE(BASS_SamplePlay3DEx(sample, &right, nullptr, nullptr, 0, -1, 100, true), 0u);
    render(0.05);
    const StereoBuffer unit = render(0.1);
    for (const float size : {1e-30f, 1e-3f, 1e19f, 1e30f, Limits::max()}) {
        SCOPED_TRACE(size);
        const BASS_3DVECTOR front{0.0f, 0.0f, size};
        const BASS_3DVECTOR top{0.0f, size, 0.0f};
        EXPECT_EQ(BASS_Set3DPosition(nullptr, nullptr, &front, &top), 1);
        BASS_Apply3D();
        render(0.05);
        const StereoBuffer heard = render(0.1);
        EXPECT_NEAR(level(heard, 1), level(unit, 1), 0.01 * level(unit, 1));
        EXPECT_LT(level(heard, 0), 0.01 * level(unit, 1));
    }
}

// Faster than sound: the doppler shift saturates at two octaves up or down,
// and below the speed of sound it is the real one.
TEST_F(HostileValues, DopplerShiftStaysWithinTwoOctaves) {
    constexpr float c = 343.3f;
    struct Row {
        const char* what;
        float listenerSpeed; // towards the source, units per second
        float sourceSpeed;   // towards the listener
        double lowest;       // of the heard frequency over the tone's own
        double highest;
    };
    const Row rows[] = {
        {"source approaching at a third of c", 0.0f, c / 3.0f, 1.49, 1.51},
        {"listener approaching at a third of c", c / 3.0f, 0.0f, 1.32, 1.34},
        {"source approaching at twice c", 0.0f, 2.0f * c, 1.5, 4.02},
        {"both approaching at ten times c", 10.0f * c, 10.0f * c, 1.5, 4.02},
        {"source receding at twice c", 0.0f, -2.0f * c, 0.248, 0.9},
        {"listener receding at c", -c, 0.0f, 0.248, 0.9},
        {"both receding at a thousand times c", -1000.0f * c, -1000.0f * c, 0.248, 0.9},
    };
    // A whole number of cycles, so that the loop's joint adds no crossing.
    const EngineHandle sample = loadTone(441.0, 1.0, 1, SAMPLE_3D);
    const BASS_3DVECTOR at{0.0f, 0.0f, 2.0f};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The listener at the origin faces the source at +z.
        const BASS_3DVECTOR listenerVelocity{0.0f, 0.0f, row.listenerSpeed};
        const BASS_3DVECTOR sourceVelocity{0.0f, 0.0f, -row.sourceSpeed};
        ASSERT_EQ(BASS_Set3DPosition(nullptr, &listenerVelocity, nullptr, nullptr), 1);
        BASS_Apply3D();
        const EngineHandle channel =
            BASS_SamplePlay3DEx(sample, &at, nullptr, &sourceVelocity, 0, -1, 100, true);
        ASSERT_NE(channel, 0u);
        render(0.05);
        const double heard = zeroCrossingFrequency(render(0.4).channel(0), RATE) / 441.0;
        EXPECT_GE(heard, row.lowest);
        EXPECT_LE(heard, row.highest);
        BASS_ChannelStop(channel);
    }
}

// A one-shot sound whose listener flees faster than sound still plays to its
// end, a quarter as fast at the slowest, and holds no DC level on the way.
TEST_F(HostileValues, AVoiceOutrunByItsListenerStillEnds) {
    const EngineHandle sample = loadTone(441.0, 0.25, 1, SAMPLE_3D);
    const BASS_3DVECTOR at{0.0f, 0.0f, 2.0f};
    const BASS_3DVECTOR fleeing{0.0f, 0.0f, -5000.0f};
    ASSERT_EQ(BASS_Set3DPosition(nullptr, &fleeing, nullptr, nullptr), 1);
    BASS_Apply3D();
    ASSERT_NE(BASS_SamplePlay3DEx(sample, &at, nullptr, nullptr, 0, -1, 100, false), 0u);
    const StereoBuffer sound = render(1.5);
    const auto left = sound.channel(0);
    double sum = 0.0;
    for (const float v : left)
        sum += v;
    EXPECT_LT(std::fabs(sum / static_cast<double>(left.size())), 1e-3) << "no DC level";
    EXPECT_GT(rms(sound.channel(0, 0, RATE / 2)), 0.01) << "heard while it plays";
    EXPECT_LT(rms(sound.channel(0, static_cast<std::size_t>(1.1 * RATE))), 1e-4)
        << "ended within four times its length";
    EXPECT_EQ(engineLiveObjects().channels, 0);
}

// Plain voices are not placed in space: a listener moving faster than sound
// leaves their pitch alone.
TEST_F(HostileValues, PlainVoicesKeepTheirPitchWhateverTheListenerDoes) {
    const EngineHandle sample = loadTone();
    ASSERT_NE(BASS_SamplePlayEx(sample, 0, -1, 100, 0, true), 0u);
    for (const float speed : {-10000.0f, 10000.0f}) {
        SCOPED_TRACE(speed);
        const BASS_3DVECTOR velocity{0.0f, 0.0f, speed};
        ASSERT_EQ(BASS_Set3DPosition(nullptr, &velocity, nullptr, nullptr), 1);
        BASS_Apply3D();
        render(0.05);
        EXPECT_NEAR(zeroCrossingFrequency(render(0.2).channel(0), RATE), 441.0, 2.0);
    }
}

} // namespace
