// The streaming voice's states as a full table of transitions: from each
// state, each event, rendered through the loopback device. Each row says the
// state the voice is left in, what the call answered, what is heard next and
// where the voice says it is.
#include "engine/core/engine_internal.h"
#include "engine/voice/streaming.h"
#include "tests/support/analysis.h"
#include "tests/support/engine_render.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <optional>
#include <ostream>
#include <string>

namespace engine {

// So that a failed row names the states.
void PrintTo(VoiceState state, std::ostream* out) {
    *out << (state == VoiceState::Stopped   ? "Stopped"
             : state == VoiceState::Playing ? "Playing"
                                            : "Paused");
}

} // namespace engine

namespace {

using engine::VoiceState;

constexpr int RATE = 44100;
// Half a second of sound: 441 Hz in its first half, 882 Hz in its second, so
// that where the voice plays from is heard in the pitch.
constexpr std::int64_t TOTAL_FRAMES = RATE / 2;
constexpr std::int64_t HALF_FRAMES = TOTAL_FRAMES / 2;
constexpr double LOW_HZ = 441.0;
constexpr double HIGH_HZ = 882.0;
constexpr double AMPLITUDE = 0.5;
// What a row renders to reach its state, and after its event to hear it.
constexpr double STEP_SECONDS = 0.1;
constexpr std::int64_t STEP_FRAMES = RATE / 10;
// Past the end of the sound from a voice a step in.
constexpr double TO_THE_END_SECONDS = 0.45;
// The heard position may lag or lead the rendered count by a render slice,
// plus rounding.
constexpr std::int64_t POSITION_SLACK_FRAMES = 512;

// The two-tone sound as a PCM source of the voice's own.
struct ToneSource {
    std::int64_t next = 0;

    static long read(void* context, std::int16_t* pcm, long count) {
        auto& s = *static_cast<ToneSource*>(context);
        long done = 0;
        for (; done < count && s.next < TOTAL_FRAMES; ++done, ++s.next) {
            const double hz = s.next < HALF_FRAMES ? LOW_HZ : HIGH_HZ;
            const auto value = static_cast<std::int16_t>(std::lround(
                32767.0 * AMPLITUDE *
                std::sin(2 * std::numbers::pi * hz * static_cast<double>(s.next) / RATE)));
            pcm[2 * done] = value;
            pcm[2 * done + 1] = value;
        }
        return done;
    }

    static bool seek(void* context, std::int64_t frame) {
        auto& s = *static_cast<ToneSource*>(context);
        if (frame < 0 || frame > TOTAL_FRAMES)
            return false;
        s.next = frame;
        return true;
    }
};

enum class From { Stopped, Playing, PlayingLooped, Paused, StoppedMidway, Ended };
enum class Event { Play, PlayFromStart, Pause, Resume, Stop, SetPositionHalf, RenderToTheEnd };
enum class Heard { Silence, Low, High };

struct Transition {
    From from;
    Event event;
    VoiceState to;
    // What the call answered; none for play and for rendering on.
    std::optional<bool> answer;
    Heard heard;
    // Where the voice says it is once the step after the event is heard.
    std::int64_t position;
};

const char* name(From f) {
    switch (f) {
    case From::Stopped:
        return "Stopped";
    case From::Playing:
        return "Playing";
    case From::PlayingLooped:
        return "PlayingLooped";
    case From::Paused:
        return "Paused";
    case From::StoppedMidway:
        return "StoppedMidway";
    case From::Ended:
        return "Ended";
    }
    return "?";
}

const char* name(Event e) {
    switch (e) {
    case Event::Play:
        return "Play";
    case Event::PlayFromStart:
        return "PlayFromStart";
    case Event::Pause:
        return "Pause";
    case Event::Resume:
        return "Resume";
    case Event::Stop:
        return "Stop";
    case Event::SetPositionHalf:
        return "SetPositionHalf";
    case Event::RenderToTheEnd:
        return "RenderToTheEnd";
    }
    return "?";
}

void PrintTo(const Transition& t, std::ostream* out) {
    *out << name(t.from) << " + " << name(t.event);
}

using S = VoiceState;
constexpr std::int64_t STEP = STEP_FRAMES;
constexpr std::int64_t TWO_STEPS = 2 * STEP_FRAMES;

const Transition TRANSITIONS[] = {
    // A voice just made: stopped at frame 0.
    {From::Stopped, Event::Play, S::Playing, {}, Heard::Low, STEP},
    {From::Stopped, Event::PlayFromStart, S::Playing, {}, Heard::Low, STEP},
    {From::Stopped, Event::Pause, S::Stopped, false, Heard::Silence, 0},
    {From::Stopped, Event::Resume, S::Stopped, false, Heard::Silence, 0},
    {From::Stopped, Event::Stop, S::Stopped, false, Heard::Silence, 0},
    {From::Stopped, Event::SetPositionHalf, S::Stopped, true, Heard::Silence, HALF_FRAMES},
    {From::Stopped, Event::RenderToTheEnd, S::Stopped, {}, Heard::Silence, 0},
    // Playing a step in.
    {From::Playing, Event::Play, S::Playing, {}, Heard::Low, TWO_STEPS},
    {From::Playing, Event::PlayFromStart, S::Playing, {}, Heard::Low, STEP},
    {From::Playing, Event::Pause, S::Paused, true, Heard::Silence, STEP},
    {From::Playing, Event::Resume, S::Playing, false, Heard::Low, TWO_STEPS},
    {From::Playing, Event::Stop, S::Stopped, true, Heard::Silence, STEP},
    {From::Playing, Event::SetPositionHalf, S::Playing, true, Heard::High, HALF_FRAMES + STEP},
    {From::Playing, Event::RenderToTheEnd, S::Stopped, {}, Heard::Silence, TOTAL_FRAMES},
    // Looping a step in: the end goes on from frame 0, with no gap.
    {From::PlayingLooped,
     Event::RenderToTheEnd,
     S::Playing,
     {},
     Heard::Low,
     STEP + static_cast<std::int64_t>(TO_THE_END_SECONDS* RATE) + STEP - TOTAL_FRAMES},
    {From::PlayingLooped, Event::Stop, S::Stopped, true, Heard::Silence, STEP},
    // Paused a step in.
    {From::Paused, Event::Play, S::Playing, {}, Heard::Low, TWO_STEPS},
    {From::Paused, Event::PlayFromStart, S::Playing, {}, Heard::Low, STEP},
    {From::Paused, Event::Pause, S::Paused, false, Heard::Silence, STEP},
    {From::Paused, Event::Resume, S::Playing, true, Heard::Low, TWO_STEPS},
    {From::Paused, Event::Stop, S::Stopped, true, Heard::Silence, STEP},
    {From::Paused, Event::SetPositionHalf, S::Paused, true, Heard::Silence, HALF_FRAMES},
    {From::Paused, Event::RenderToTheEnd, S::Paused, {}, Heard::Silence, STEP},
    // Stopped a step in: the position is kept for the next play.
    {From::StoppedMidway, Event::Play, S::Playing, {}, Heard::Low, TWO_STEPS},
    {From::StoppedMidway, Event::PlayFromStart, S::Playing, {}, Heard::Low, STEP},
    {From::StoppedMidway, Event::Pause, S::Stopped, false, Heard::Silence, STEP},
    {From::StoppedMidway, Event::Resume, S::Stopped, false, Heard::Silence, STEP},
    {From::StoppedMidway, Event::Stop, S::Stopped, false, Heard::Silence, STEP},
    {From::StoppedMidway, Event::SetPositionHalf, S::Stopped, true, Heard::Silence, HALF_FRAMES},
    // Played to its end: the next play starts at frame 0 again.
    {From::Ended, Event::Play, S::Playing, {}, Heard::Low, STEP},
    {From::Ended, Event::PlayFromStart, S::Playing, {}, Heard::Low, STEP},
    {From::Ended, Event::Pause, S::Stopped, false, Heard::Silence, TOTAL_FRAMES},
    {From::Ended, Event::Resume, S::Stopped, false, Heard::Silence, TOTAL_FRAMES},
    {From::Ended, Event::Stop, S::Stopped, false, Heard::Silence, TOTAL_FRAMES},
    {From::Ended, Event::SetPositionHalf, S::Stopped, true, Heard::Silence, HALF_FRAMES},
};

class StreamingVoiceStates : public EngineInScratchDir,
                             public ::testing::WithParamInterface<Transition> {
  protected:
    ToneSource tone;
    engine::StreamingVoice* voice = nullptr;

    void SetUp() override {
        EngineInScratchDir::SetUp();
        openEngine(RATE);
        engine::PcmSource source;
        source.context = &tone;
        source.channels = 2;
        source.sampleRate = RATE;
        source.totalFrames = TOTAL_FRAMES;
        source.read = ToneSource::read;
        source.seek = ToneSource::seek;
        engine::Guard guard(engine::stateMutex());
        voice = engine::streamingVoiceCreate(source);
        ASSERT_NE(voice, nullptr);
    }

    // The voice goes before the engine, so that no callback reads the tone
    // once the test is over.
    void TearDown() override {
        {
            engine::Guard guard(engine::stateMutex());
            engine::streamingVoiceDestroy(voice);
        }
        EngineInScratchDir::TearDown();
    }

    VoiceState state() {
        engine::Guard guard(engine::stateMutex());
        return engine::streamingVoiceState(voice);
    }

    std::int64_t position() {
        engine::Guard guard(engine::stateMutex());
        return engine::streamingVoicePosition(voice);
    }

    void play(bool loop, bool fromStart) {
        engine::Guard guard(engine::stateMutex());
        engine::streamingVoicePlay(voice, loop, fromStart);
    }

    void reach(From from) {
        switch (from) {
        case From::Stopped:
            return;
        case From::Playing:
        case From::Paused:
        case From::StoppedMidway:
            play(false, false);
            render(STEP_SECONDS);
            break;
        case From::PlayingLooped:
            play(true, false);
            render(STEP_SECONDS);
            break;
        case From::Ended:
            play(false, false);
            render(STEP_SECONDS + TO_THE_END_SECONDS);
            break;
        }
        engine::Guard guard(engine::stateMutex());
        if (from == From::Paused) {
            ASSERT_TRUE(engine::streamingVoicePause(voice));
        }
        if (from == From::StoppedMidway) {
            ASSERT_TRUE(engine::streamingVoiceStop(voice));
        }
    }

    std::optional<bool> apply(Event event) {
        if (event == Event::RenderToTheEnd) {
            render(TO_THE_END_SECONDS);
            return {};
        }
        engine::Guard guard(engine::stateMutex());
        switch (event) {
        case Event::Play:
            engine::streamingVoicePlay(voice, false, false);
            return {};
        case Event::PlayFromStart:
            engine::streamingVoicePlay(voice, false, true);
            return {};
        case Event::Pause:
            return engine::streamingVoicePause(voice);
        case Event::Resume:
            return engine::streamingVoiceResume(voice);
        case Event::Stop:
            return engine::streamingVoiceStop(voice);
        case Event::SetPositionHalf:
            return engine::streamingVoiceSetPosition(voice, HALF_FRAMES);
        case Event::RenderToTheEnd:
            break;
        }
        return {};
    }
};

// Silence, or which of the two tones: judged on the second half of what was
// rendered, once a voice that has just started has certainly begun.
Heard whatIsHeard(const StereoBuffer& out) {
    const std::vector<float> all = out.channel(0);
    if (peak(all) < 1e-4)
        return Heard::Silence;
    const std::vector<float> late = out.channel(0, out.frames() / 2);
    const double hz = zeroCrossingFrequency(late, out.rate);
    if (std::abs(hz - LOW_HZ) < 30.0)
        return Heard::Low;
    if (std::abs(hz - HIGH_HZ) < 40.0)
        return Heard::High;
    ADD_FAILURE() << "heard neither tone nor silence: " << hz << " Hz, peak " << peak(all);
    return Heard::Silence;
}

const char* name(Heard h) {
    switch (h) {
    case Heard::Silence:
        return "silence";
    case Heard::Low:
        return "the low tone";
    case Heard::High:
        return "the high tone";
    }
    return "?";
}

TEST_P(StreamingVoiceStates, EventLeadsToItsStateAndSound) {
    const Transition& t = GetParam();
    ASSERT_NO_FATAL_FAILURE(reach(t.from));
    EXPECT_EQ(apply(t.event), t.answer);
    const Heard heard = whatIsHeard(render(STEP_SECONDS));
    EXPECT_EQ(state(), t.to);
    EXPECT_STREQ(name(heard), name(t.heard));
    EXPECT_NEAR(static_cast<double>(position()), static_cast<double>(t.position),
                static_cast<double>(POSITION_SLACK_FRAMES));
}

INSTANTIATE_TEST_SUITE_P(Table, StreamingVoiceStates, ::testing::ValuesIn(TRANSITIONS),
                         [](const ::testing::TestParamInfo<Transition>& row) {
                             return std::string(name(row.param.from)) + "_" + name(row.param.event);
                         });

} // namespace
