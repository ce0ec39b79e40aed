// Thousands of sample channels at once: as many as the engine mixes are
// heard, the rest are virtual, and OpenAL Soft's voice storage stays as it
// was sized at the opening.
#include "engine/core/voice_reserve.h"
#include "engine/samples/sample_voices.h"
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
// sizes it there, and leaves later versions alone.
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

int voicesHeld() {
    engine::Guard guard(engine::stateMutex());
    return engine::sampleVoicesHeld();
}

TEST_F(ManyVoices, AsManyVoicesAsTheEngineMixesAreHeardAtAnyCount) {
    const std::vector<float> constant(static_cast<std::size_t>(RATE / 2), VOICE_LEVEL);
    ASSERT_TRUE(writeWav16(dir / "level.wav", constant, 1, RATE));
    const EngineHandle sample = BASS_SampleLoad(false, "level.wav", 0, 0, 65535, 0);
    ASSERT_NE(sample, 0u);
    const bool sized = libraryCopiesVoices();
    // The default fits the library's own storage: nothing is sized.
    EXPECT_EQ(engine::voicesStorage(), sized ? engine::LIBRARY_START_VOICES : 0);

    const auto heard = [&] {
        const StereoBuffer sound = render(0.08);
        return mean(sound.channel(LEFT, static_cast<std::size_t>(0.04 * RATE)));
    };
    ASSERT_NE(BASS_SamplePlayEx(sample, 0, -1, 100, 0, true), 0u);
    const double one = heard();
    ASSERT_GT(one, 0.5 * VOICE_LEVEL);

    int playing = 1;
    for (int target : {200, 254, 255, 256, 257, 512, 513, 1025, 2100, 4096}) {
        // Batches as a busy client sends them, the engine thread coming by
        // between them as it does in real time; every play gives a channel.
        while (playing < target) {
            const int batch = std::min(target - playing, 63);
            for (int i = 0; i < batch; ++i)
                ASSERT_NE(BASS_SamplePlayEx(sample, 0, -1, 100, 0, true), 0u)
                    << "voice " << playing + i + 1;
            playing += batch;
            render(0.005);
        }
        // More voices would make OpenAL Soft grow its storage inside a play.
        EXPECT_NEAR(heard() / one, std::min(playing, ENGINE_VOICES_DEFAULT), 0.5)
            << "voices playing " << playing;
    }
    EXPECT_EQ(voicesHeld(), ENGINE_VOICES_DEFAULT);
    EXPECT_EQ(engineLiveObjects().channels, 4096);
}

// A setting above what the library holds sizes the storage at the opening,
// and that many voices are heard.
TEST(ManyVoicesSetting, MoreVoicesAreSizedAtTheOpening) {
    EnteredScratchDir scratch("many-voices");
    constexpr int RATE = 44100;
    constexpr int MIXED = 600;
    const std::vector<float> constant(RATE / 2, VOICE_LEVEL);
    ASSERT_TRUE(writeWav16(scratch.path() / "level.wav", constant, 1, RATE));
    engineSetMixedVoices(MIXED);
    engineUseTestLoopback(true);
    ASSERT_NE(BASS_Init(-1, RATE, 0, nullptr), 0);
    if (libraryCopiesVoices()) {
        EXPECT_EQ(engine::voicesStorage(), 1024);
    }
    EXPECT_EQ(engine::voicesMixed(), MIXED);
    const EngineHandle sample = BASS_SampleLoad(false, "level.wav", 0, 0, 65535, 0);
    EXPECT_NE(sample, 0u);
    for (int i = 0; i < MIXED + 100 && sample != 0; ++i)
        EXPECT_NE(BASS_SamplePlayEx(sample, 0, -1, 100, 0, true), 0u);
    const StereoBuffer sound = renderOutput(0.08);
    const double level = mean(sound.channel(LEFT, static_cast<std::size_t>(0.04 * RATE)));
    // The pan law's make-up gain puts one voice at 1.0013 of its level.
    EXPECT_NEAR(level / VOICE_LEVEL, MIXED * 1.0013, 3.0);
    BASS_Free();
    engineUseTestLoopback(false);
    engineSetMixedVoices(ENGINE_VOICES_DEFAULT);
}

// Output in real time (OpenAL Soft's null backend here): a thousand voices
// beyond those mixed, and the engine thread gives the voices that free to
// virtual channels by itself.
TEST(ManyVoicesInRealTime, TheEngineThreadGivesFreedVoicesToVirtualChannels) {
    const std::filesystem::path dir = makeScratchDir("many-voices");
    const std::vector<float> constant(44100 / 2, VOICE_LEVEL);
    ASSERT_TRUE(writeWav16(dir / "level.wav", constant, 1, 44100));
    engineUseTestLoopback(false);
    ASSERT_NE(BASS_Init(-1, 44100, 0, nullptr), 0);
    const EngineHandle sample = BASS_SampleLoad(false, (dir / "level.wav").c_str(), 0, 0, 4000, 0);
    EXPECT_NE(sample, 0u);
    constexpr int VOICES = ENGINE_VOICES_DEFAULT + 1000;
    std::vector<EngineHandle> channels;
    for (int i = 0; i < VOICES && sample != 0; ++i)
        channels.push_back(BASS_SamplePlayEx(sample, 0, -1, 100, 0, true));
    EXPECT_EQ(std::count(channels.begin(), channels.end(), 0u), 0);
    EXPECT_EQ(voicesHeld(), ENGINE_VOICES_DEFAULT);
    // The first channels took the voices; as loud as the rest, they kept
    // them. Their stops free voices that nothing but the engine thread's
    // rounds give out again.
    for (int i = 0; i < 100 && sample != 0; ++i)
        EXPECT_EQ(BASS_ChannelStop(channels[static_cast<std::size_t>(i)]), 1);
    // It comes by every few milliseconds; a generous bound.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (voicesHeld() < ENGINE_VOICES_DEFAULT && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(voicesHeld(), ENGINE_VOICES_DEFAULT);
    BASS_Free();
    engineUseTestLoopback(true);
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

} // namespace
