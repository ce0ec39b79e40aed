// Thousands of sample channels at once: every one of them is heard, across
// the counts at which OpenAL Soft's voice storage used to grow inside a play.
#include "engine/core/voice_reserve.h"
#include "testkit/scratch_dir.h"
#include "tests/engine/sample_test_fixture.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <thread>
#include <vector>

namespace {

constexpr int LEFT = 0;
// A constant level sums exactly whatever each voice's start, so the output's
// mean counts the voices that sound. 16/32768 is exact in 16-bit PCM.
constexpr float VOICE_LEVEL = 16.0f / 32768.0f;

using ManyVoices = SampleEngine;

// OpenAL Soft before 1.21 copies its voice storage to grow it; the engine
// sizes and grows it there, and leaves later versions alone.
bool libraryCopiesVoices() {
    const char* version = alGetString(AL_VERSION);
    int major = 0;
    int minor = 0;
    const char* soft = version != nullptr ? std::strstr(version, "ALSOFT ") : nullptr;
    if (soft == nullptr || std::sscanf(soft, "ALSOFT %d.%d", &major, &minor) != 2)
        return false;
    return major == 1 && minor < 21;
}

double mean(const std::vector<float>& signal) {
    return std::accumulate(signal.begin(), signal.end(), 0.0) / static_cast<double>(signal.size());
}

TEST_F(ManyVoices, EveryVoiceSoundsAcrossTheStorageSteps) {
    const std::vector<float> constant(static_cast<std::size_t>(RATE / 2), VOICE_LEVEL);
    ASSERT_TRUE(writeWav16(dir / "level.wav", constant, 1, RATE));
    const EngineHandle sample = BASS_SampleLoad(false, "level.wav", 0, 0, 4000, 0);
    ASSERT_NE(sample, 0u);
    const bool sized = libraryCopiesVoices();
    // Rendered on demand, the engine starts from the library's own count.
    EXPECT_EQ(engine::voicesCapacity(), sized ? engine::LIBRARY_START_VOICES : 0);

    const auto heard = [&] {
        const StereoBuffer sound = render(0.08);
        return mean(sound.channel(LEFT, static_cast<std::size_t>(0.04 * RATE)));
    };
    ASSERT_NE(BASS_SamplePlayEx(sample, 0, -1, 100, 0, true), 0u);
    const double one = heard();
    ASSERT_GT(one, 0.5 * VOICE_LEVEL);

    int playing = 1;
    for (int target : {255, 256, 257, 512, 513, 1000, 1024, 1025, 1400, 1800, 2100}) {
        // Batches as a busy client sends them, the engine thread coming by
        // between them as it does in real time.
        while (playing < target) {
            const int batch = std::min(target - playing, 63);
            for (int i = 0; i < batch; ++i)
                ASSERT_NE(BASS_SamplePlayEx(sample, 0, -1, 100, 0, true), 0u)
                    << "voice " << playing + i + 1;
            playing += batch;
            render(0.005);
        }
        EXPECT_NEAR(heard() / one, playing, 0.5) << "voices playing " << playing;
    }
    // Grown by the engine thread ahead of the plays, not inside one of them.
    if (sized) {
        EXPECT_GT(engine::voicesCapacity(), playing);
    }
}

// Output in real time (OpenAL Soft's null backend here): the storage is sized
// at open, and the engine thread grows it by itself once every voice is taken.
TEST(ManyVoicesInRealTime, StorageIsSizedAtOpenAndGrownByTheEngineThread) {
    const std::filesystem::path dir = makeScratchDir("many-voices");
    const std::vector<float> constant(44100 / 2, VOICE_LEVEL);
    ASSERT_TRUE(writeWav16(dir / "level.wav", constant, 1, 44100));
    engineUseTestLoopback(false);
    ASSERT_NE(BASS_Init(-1, 44100, 0, nullptr), 0);
    const bool sized = libraryCopiesVoices();
    EXPECT_EQ(engine::voicesCapacity(), sized ? engine::PRESIZED_VOICES : 0);
    const EngineHandle sample = BASS_SampleLoad(false, (dir / "level.wav").c_str(), 0, 0, 4000, 0);
    EXPECT_NE(sample, 0u);
    constexpr int VOICES = engine::PRESIZED_VOICES + 100;
    int played = 0;
    for (int i = 0; i < VOICES && sample != 0; ++i)
        played += BASS_SamplePlayEx(sample, 0, -1, 100, 0, true) != 0 ? 1 : 0;
    EXPECT_EQ(played, VOICES);
    // The engine thread comes by every few milliseconds; a generous bound.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (sized && engine::voicesCapacity() <= VOICES &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (sized) {
        EXPECT_EQ(engine::voicesCapacity(), 2 * engine::PRESIZED_VOICES);
    }
    BASS_Free();
    engineUseTestLoopback(true);
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

} // namespace
