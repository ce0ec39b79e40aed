// Pausing the output while nothing sounds. A device left running mixes
// silence for ever (OpenAL Soft's mixer thread wakes every period); once
// nothing has sounded for IDLE_PAUSE_AFTER (and a reverberation tail has
// died away) the output is paused, and the next thing that sounds resumes it
// before it starts, so that nothing of its beginning is lost.
//
// What pausing means depends on the output:
//   a device that has OpenAL Soft's pause extension: alcDevicePauseSOFT;
//   the wave writer: never paused, its recording keeps real time, silences
//     included (OpenAL Soft 1.19's writer would also go on writing over the
//     start of its file after a pause);
//   no device (none opened, or it went away): nothing is paused, and the
//     clock runs on;
//   test output: engineRender renders silence without mixing, as a paused
//     device would, on the clock of the frames rendered.
//
// Everything here runs with the state lock held.
#pragma once

#include <chrono>

namespace engine {

using EngineClock = std::chrono::steady_clock;

inline constexpr auto IDLE_PAUSE_AFTER = std::chrono::seconds(2);

// After the output opened: whether and how it may be paused.
void outputIdleSetUp();

// BASS_Stop and BASS_Start: the client's own pause of the output, which
// pauses a device with the pause extension, the wave writer included.
void outputStop();
void outputStart();

// Something is about to start sounding: resumes a paused output first and
// wakes the engine thread, which watches for the end of what sounds.
void outputWillSound();

// Notes whether anything sounds now, and pauses the output once nothing has
// for long enough. Returns when to look again if nothing changes:
// EngineClock::time_point::max() while paused or when it never pauses.
EngineClock::time_point outputIdleCheck();

// True while anything sounds: a sample channel not paused, a stream, a
// music or the CD playing.
bool anythingSounding();

// The output's clock: real time, or the frames rendered for a test.
EngineClock::time_point outputNow();

} // namespace engine
