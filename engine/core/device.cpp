// The output device: opening and closing the engine, starting and stopping
// output, the master and class volumes.
#include "engine/core/device.h"
#include "diagnostics/diagnostics.h"

#include "engine/core/engine_internal.h"
#include "engine/core/engine_thread.h"
#include "engine/core/library_chatter.h"
#include "engine/core/loopback.h"
#include "engine/core/output_clock.h"
#include "engine/core/output_idle.h"
#include "engine/core/output_periods.h"
#include "engine/core/three_d.h"
#include "engine/core/voice_reserve.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

using namespace engine;

namespace {

bool testLoopbackRequested = false;

// Asked for so that thousands of sample channels can sound at once beside the
// sources reserved for streams, modules and the CD.
constexpr ALCint MONO_SOURCES = 4096;
constexpr ALCint STEREO_SOURCES = 512;
constexpr int DEFAULT_LOOPBACK_FREQUENCY = 44100;

// OpenAL Soft 1.19's loopback device crashes in its reverb when asked for
// frame counts that are not a multiple of four (a 110-frame slice at
// 22,050 Hz, or the frames that elapsed while playing silently). While the
// reverb is loaded it is only asked for whole blocks of four, and the frames
// of a last block beyond those wanted are handed out first by the next
// render; without it, every count renders as asked, to the frame.
constexpr int RENDER_BLOCK_FRAMES = 4;
struct RenderCarry {
    std::array<float, 2 * RENDER_BLOCK_FRAMES> frames{};
    int first = 0;
    int count = 0;
};
RenderCarry renderCarry;

LPALCLOOPBACKOPENDEVICESOFT loopbackOpen = nullptr;
LPALCISRENDERFORMATSUPPORTEDSOFT loopbackFormatSupported = nullptr;
LPALCRENDERSAMPLESSOFT loopbackRender = nullptr;

void loadExtensions() {
    loopbackOpen = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
        alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    loopbackFormatSupported = reinterpret_cast<LPALCISRENDERFORMATSUPPORTEDSOFT>(
        alcGetProcAddress(nullptr, "alcIsRenderFormatSupportedSOFT"));
    loopbackRender = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(
        alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
}

std::vector<ALCint> contextAttributes(int frequency, bool loopback, bool want3D) {
    std::vector<ALCint> attrs{ALC_MONO_SOURCES, MONO_SOURCES, ALC_STEREO_SOURCES, STEREO_SOURCES};
    if (frequency > 0)
        attrs.insert(attrs.end(), {ALC_FREQUENCY, frequency});
    if (loopback)
        attrs.insert(attrs.end(), {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT,
                                   ALC_FLOAT_SOFT});
    if (want3D)
        attrs.insert(attrs.end(), {ALC_MAX_AUXILIARY_SENDS, 1});
    attrs.push_back(0);
    return attrs;
}

bool openLoopback(OutputState& out, int frequency, bool want3D) {
    if (loopbackOpen == nullptr || loopbackRender == nullptr)
        return false;
    const int rate = frequency > 0 ? frequency : DEFAULT_LOOPBACK_FREQUENCY;
    out.device = loopbackOpen(nullptr);
    if (out.device == nullptr)
        return false;
    if (loopbackFormatSupported != nullptr &&
        !loopbackFormatSupported(out.device, rate, ALC_STEREO_SOFT, ALC_FLOAT_SOFT)) {
        alcCloseDevice(out.device);
        out.device = nullptr;
        return false;
    }
    const auto attrs = contextAttributes(rate, true, want3D);
    out.began = std::chrono::steady_clock::now();
    out.context = alcCreateContext(out.device, attrs.data());
    if (out.context == nullptr) {
        alcCloseDevice(out.device);
        out.device = nullptr;
        return false;
    }
    out.frequency = rate;
    return true;
}

bool openOutputDevice(OutputState& out, int frequency, bool want3D) {
    quietSoundLibraries();
    out.device = alcOpenDevice(nullptr);
    if (out.device == nullptr)
        return false;
    const auto attrs = contextAttributes(frequency, false, want3D);
    // The device starts to play early inside alcCreateContext, tens of
    // milliseconds before the context's own set-up is done.
    out.began = std::chrono::steady_clock::now();
    out.context = alcCreateContext(out.device, attrs.data());
    if (out.context == nullptr) {
        alcCloseDevice(out.device);
        out.device = nullptr;
        return false;
    }
    ALCint rate = 0;
    alcGetIntegerv(out.device, ALC_FREQUENCY, 1, &rate);
    out.frequency = rate > 0 ? rate : DEFAULT_LOOPBACK_FREQUENCY;
    return true;
}

// OpenAL Soft reads its configuration when the first device opens.
bool openWithShortPeriods(OutputState& out, int frequency, bool want3D) {
    const ShortPeriodRequest periods;
    loadExtensions();
    return openOutputDevice(out, frequency, want3D);
}

// OpenAL Soft opens no device below 8,000 Hz. The top is the highest rate
// sound hardware commonly plays; a client's larger value would only cost
// mixing time, which grows with the rate.
int clampFrequency(std::uint32_t frequency) {
    if (frequency == 0)
        return 0;
    return static_cast<int>(std::clamp<std::uint32_t>(frequency, 8000, 192000));
}

void closeDevice(OutputState& out) {
    alcMakeContextCurrent(nullptr);
    if (out.context != nullptr)
        alcDestroyContext(out.context);
    if (out.device != nullptr)
        alcCloseDevice(out.device);
    out = OutputState{};
    renderCarry = RenderCarry{};
}

} // namespace

void engine::renderLoopback(float* stereo, int frames) {
    outputClockRendered(frames);
    RenderCarry& carry = renderCarry;
    int done = 0;
    const auto takeCarried = [&] {
        for (; carry.count > 0 && done < frames; ++done, ++carry.first, --carry.count) {
            stereo[2 * done] = carry.frames[static_cast<std::size_t>(2 * carry.first)];
            stereo[2 * done + 1] = carry.frames[static_cast<std::size_t>(2 * carry.first + 1)];
        }
    };
    takeCarried();
    if (!reverbLoaded()) {
        if (done < frames)
            loopbackRender(output().device, stereo + 2 * done, frames - done);
        return;
    }
    const int whole = (frames - done) / RENDER_BLOCK_FRAMES * RENDER_BLOCK_FRAMES;
    if (whole > 0)
        loopbackRender(output().device, stereo + 2 * done, whole);
    done += whole;
    if (done < frames) {
        loopbackRender(output().device, carry.frames.data(), RENDER_BLOCK_FRAMES);
        carry.first = 0;
        carry.count = RENDER_BLOCK_FRAMES;
        takeCarried();
    }
}

void engineUseTestLoopback(bool on) {
    testLoopbackRequested = on;
}

int engineOutputFrequency() {
    Guard guard(stateMutex());
    return output().initialised ? output().frequency : 0;
}

std::chrono::steady_clock::time_point engineOutputBegan() {
    Guard guard(stateMutex());
    return output().initialised ? output().began : std::chrono::steady_clock::time_point{};
}

bool engineIsSilent() {
    Guard guard(stateMutex());
    return output().initialised && output().silent;
}

bool engineRender(float* stereo, int frames) {
    Guard guard(stateMutex());
    OutputState& out = output();
    if (!out.initialised || !out.testDriven)
        return false;
    // Slices of about 5 ms, with the engine thread's work between them, as
    // real-time output would see it.
    const int slice = std::max(1, out.frequency / 200);
    for (int done = 0; done < frames;) {
        const int count = std::min(slice, frames - done);
        engineHousekeeping();
        outputIdleCheck();
        if (out.started && !out.idlePaused) {
            renderLoopback(stereo + 2 * done, count);
        } else {
            std::fill(stereo + 2 * done, stereo + 2 * (done + count), 0.0f);
        }
        done += count;
        out.renderedFrames += count;
    }
    return true;
}

EngineCounts engineLiveObjects() {
    Guard guard(stateMutex());
    EngineCounts counts;
    if (output().initialised)
        counts = familiesCount();
    return counts;
}

int engine::deviceOpen(std::uint32_t frequency, std::uint32_t flags, const EngineParts& parts) {
    {
        Guard guard(stateMutex());
        OutputState& out = output();
        if (out.initialised)
            return 0;
        const bool want3D = (flags & DEVICE_3D) != 0;
        const int rate = clampFrequency(frequency);
        if (testLoopbackRequested) {
            loadExtensions();
            if (!openLoopback(out, rate, want3D))
                return 0;
            out.testDriven = true;
        } else if (!openWithShortPeriods(out, rate, want3D)) {
            if (!openLoopback(out, rate, want3D))
                return 0;
            out.silent = true;
            diagnose("no audio output device could be opened; playing silently");
        }
        if (alcMakeContextCurrent(out.context) == ALC_FALSE) {
            closeDevice(out);
            return 0;
        }
        out.has3D = want3D;
        out.hasEfx = want3D && alcIsExtensionPresent(out.device, "ALC_EXT_EFX") == ALC_TRUE;
        alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
        alSpeedOfSound(SPEED_OF_SOUND_MPS);
        alListenerf(AL_GAIN, 1.0f);
        voicesSizeStorage();
        engineState().parts = &parts;
        out.initialised = true;
        out.started = true;
        outputIdleSetUp();
    }
    if (!output().testDriven)
        engineThreadStart();
    return 1;
}

int BASS_Start() {
    Guard guard(stateMutex());
    OutputState& out = output();
    if (!out.initialised)
        return 0;
    outputStart();
    return 1;
}

int BASS_Stop() {
    Guard guard(stateMutex());
    OutputState& out = output();
    if (!out.initialised)
        return 0;
    outputStop();
    return 1;
}

int BASS_Free() {
    if (!output().initialised)
        return 0;
    engineThreadStop();
    Guard guard(stateMutex());
    OutputState& out = output();
    if (!out.initialised)
        return 0;
    familiesReleaseAll();
    closeDevice(out);
    return 1;
}

int BASS_SetVolume(std::int32_t volume) {
    Guard guard(stateMutex());
    OutputState& out = output();
    if (!out.initialised)
        return 0;
    if (volume == ENGINE_LEAVE)
        return 1;
    out.masterGain = volumeToGain(volume);
    alListenerf(AL_GAIN, out.masterGain);
    return 1;
}

int BASS_SetGlobalVolumes(std::int32_t music, std::int32_t sample, std::int32_t stream) {
    Guard guard(stateMutex());
    OutputState& out = output();
    if (!out.initialised)
        return 0;
    if (music != ENGINE_LEAVE)
        out.musicGain = volumeToGain(music);
    if (sample != ENGINE_LEAVE)
        out.sampleGain = volumeToGain(sample);
    if (stream != ENGINE_LEAVE)
        out.streamGain = volumeToGain(stream);
    familiesRefreshGains();
    return 1;
}
