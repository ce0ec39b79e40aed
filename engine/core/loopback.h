// Rendering the engine's output by hand, for tests and benchmarks: the engine
// opens OpenAL Soft's loopback device instead of an output device, and
// nothing plays until engineRender is called.
#pragma once

#include <cstdint>

// Before BASS_Init: render only when asked.
void engineUseTestLoopback(bool on);

// The output's rate in frames per second, once initialised.
int engineOutputFrequency();

// Renders frames of stereo float output, interleaved left and right, feeding
// streaming sources between slices as the engine thread would. False when
// the engine is not initialised in test mode.
bool engineRender(float* stereo, int frames);

// True while no output device is open (none opened, or the one there was
// went away): the engine plays silently, keeping time.
bool engineIsSilent();

// Tests: the output device reads as lost from now on, as ALC_CONNECTED reads
// after a real loss; the engine notices at its next look, and renders
// silence while every voice keeps time.
void engineFakeOutputLoss();
// Tests: a new loopback device takes the place of the lost one and
// everything is made again on it, the samples' sound included, before this
// returns. False when the output was not lost or nothing could be opened.
bool engineFakeOutputReturn();
// True while the output device is gone.
bool engineOutputLost();

// How many objects the engine holds, for leak checks.
struct EngineCounts {
    int samples = 0;
    int channels = 0;
    int streams = 0;
    int musics = 0;
};
EngineCounts engineLiveObjects();

// True while the output is paused because nothing has sounded for a while.
bool engineOutputPaused();
