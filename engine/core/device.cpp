// The output device: opening and closing the engine, starting and stopping
// output, the master and class volumes.
#include "engine/core/device.h"
#include "diagnostics/diagnostics.h"

#include "engine/core/device_choice.h"
#include "engine/core/device_watch.h"

#include "engine/core/engine_internal.h"
#include "engine/core/engine_thread.h"
#include "engine/core/library_chatter.h"
#include "engine/core/loopback.h"
#include "engine/core/output_clock.h"
#include "engine/core/output_idle.h"
#include "engine/core/output_periods.h"
#include "engine/core/sources.h"
#include "engine/core/voice_reserve.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

using namespace engine;

namespace {

OpenRequests& requests() {
    // Every request read here is set under the state lock by engineUseTestLoopback or
    // engineUseHeadphones and takes effect only at the next opening or context set-up.
    return engineState().requests;
}

// Asked for so that thousands of sample channels can sound at once beside the
// sources reserved for streams, modules and the CD.
constexpr ALCint MONO_SOURCES = 4096;
constexpr ALCint STEREO_SOURCES = 512;
// The rate a loopback device renders at when the client gave none (0), and the rate outputOpen
// records when the device reports none.
constexpr int DEFAULT_LOOPBACK_FREQUENCY = 44100;

OutputExtensions& extensions() {
    return engineState().extensions;
}

// Any of the three may come back null; openLoopback needs the open and render calls and skips the
// format check without it. openWithShortPeriods loads them too, so the loopback fallback in
// deviceOpen finds them loaded.
void loadExtensions() {
    extensions().loopbackOpen = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
        alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    extensions().loopbackFormatSupported = reinterpret_cast<LPALCISRENDERFORMATSUPPORTEDSOFT>(
        alcGetProcAddress(nullptr, "alcIsRenderFormatSupportedSOFT"));
    extensions().loopbackRender = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(
        alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
}

// HRTF is asked for with headphones and asked off otherwise, so that OpenAL
// Soft does not turn it on by itself where it takes the output for
// headphones; its configuration's hrtf setting still decides over both.
std::vector<ALCint> contextAttributes(int frequency, bool loopback, bool want3D,
                                      bool hrtf = requests().headphones) {
    // Key and value pairs ended by a zero. The hrtf default is read from the requests at each
    // call. For example, 48000 Hz on a loopback without 3D gives the two source counts, HRTF, the
    // frequency, stereo, float, then 0.
    std::vector<ALCint> attrs{ALC_MONO_SOURCES, MONO_SOURCES,  ALC_STEREO_SOURCES,
                              STEREO_SOURCES,   ALC_HRTF_SOFT, hrtf ? ALC_TRUE : ALC_FALSE};
    // A rate of 0 (no client rate) leaves the choice to OpenAL Soft.
    if (frequency > 0)
        attrs.insert(attrs.end(), {ALC_FREQUENCY, frequency});
    // A loopback device has no format of its own, so stereo float is named, two floats a frame, as
    // renderLoopback's buffer holds them.
    if (loopback)
        attrs.insert(attrs.end(), {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT,
                                   ALC_FLOAT_SOFT});
    // Only a 3D opening asks for an auxiliary send, one per source.
    if (want3D)
        attrs.insert(attrs.end(), {ALC_MAX_AUXILIARY_SENDS, 1});
    attrs.push_back(0);
    return attrs;
}

bool openLoopback(OpenedOutput& opened, int frequency, bool want3D) {
    if (extensions().loopbackOpen == nullptr || extensions().loopbackRender == nullptr)
        return false;
    // A client rate of 0 becomes 44100 here, since the loopback renders at exactly the rate it is
    // given, and that rate is recorded as the output's frequency.
    const int rate = frequency > 0 ? frequency : DEFAULT_LOOPBACK_FREQUENCY;
    opened.device = extensions().loopbackOpen(nullptr);
    if (opened.device == nullptr)
        return false;
    // The format is checked only when the extension offers the check; on refusal the device is
    // closed and opened is left empty.
    if (extensions().loopbackFormatSupported != nullptr &&
        !extensions().loopbackFormatSupported(opened.device, rate, ALC_STEREO_SOFT,
                                              ALC_FLOAT_SOFT)) {
        outputClose(opened);
        return false;
    }
    const auto attrs = contextAttributes(rate, true, want3D);
    // Taken before the context is made, as outputOpen does, so both paths mark the start alike.
    opened.began = std::chrono::steady_clock::now();
    opened.context = alcCreateContext(opened.device, attrs.data());
    if (opened.context == nullptr) {
        outputClose(opened);
        return false;
    }
    opened.frequency = rate;
    return true;
}

// The chosen device, or the default one when none is chosen or the chosen
// one cannot be opened now.
ALCdevice* openChosenDevice() {
    const char* name = outputChosenDevice();
    if (name != nullptr) {
        if (ALCdevice* device = alcOpenDevice(name))
            return device;
        // Keyed on the device name, so each name that fails is reported once, however many
        // openings try it.
        diagnoseOnce(std::string("device unavailable: ") + name,
                     "the output device " + clientText(name) +
                         " could not be opened (soundserver --list-devices lists the devices); "
                         "using the default device");
    }
    return alcOpenDevice(nullptr);
}

// OpenAL Soft reads its configuration when it is first used.
bool openWithShortPeriods(OpenedOutput& opened, int frequency, bool want3D) {
    // Constructed before loadExtensions and kept alive until outputOpen returns, so it is in place
    // when OpenAL Soft is first used.
    const ShortPeriodRequest periods;
    loadExtensions();
    return outputOpen(opened, frequency, want3D);
}

// OpenAL Soft opens no device below 8,000 Hz. The top is the highest rate
// sound hardware commonly plays; a client's larger value would only cost
// mixing time, which grows with the rate.
int clampFrequency(std::uint32_t frequency) {
    if (frequency == 0)
        return 0;
    // 0 stays 0 (the device's own rate); 4000 becomes 8000, 96000 stays, 300000 becomes 192000.
    return static_cast<int>(std::clamp<std::uint32_t>(frequency, 8000, 192000));
}

// Whether the device renders with HRTF, and when headphones were asked for
// and it does not, why, in one line (once for each cause, however often the
// device returns). A request OpenAL Soft could not meet may still have
// changed its rendering, so the device is reset without it.
void settleHrtf(OutputState& out, bool loopback) {
    // Stays disabled if the query writes nothing, so the output then counts as without HRTF.
    ALCint status = ALC_HRTF_DISABLED_SOFT;
    alcGetIntegerv(out.device, ALC_HRTF_STATUS_SOFT, 1, &status);
    out.hrtf = status == ALC_HRTF_ENABLED_SOFT || status == ALC_HRTF_REQUIRED_SOFT ||
               status == ALC_HRTF_HEADPHONES_DETECTED_SOFT;
    // Nothing more to do when headphones were not asked for or HRTF is on.
    if (!requests().headphones || out.hrtf)
        return;
    // The cause when the status is none of the two named below.
    std::string why = "OpenAL Soft found no HRTF data set (Debian's libopenal-data holds one)";
    if (status == ALC_HRTF_DENIED_SOFT)
        why = "the OpenAL Soft configuration turns HRTF off (hrtf = false)";
    else if (status == ALC_HRTF_UNSUPPORTED_FORMAT_SOFT)
        why = "HRTF needs stereo output at the rate of a data set (44.1 or 48 kHz), not " +
              std::to_string(out.frequency) + " Hz";
    const std::string line = "headphones asked for, but " + why + "; 3D sound plays as on speakers";
    // The line is its own key, so each cause, and each rate for the format cause, is reported
    // once.
    diagnoseOnce(line, line);
    auto reset =
        reinterpret_cast<LPALCRESETDEVICESOFT>(alcGetProcAddress(out.device, "alcResetDeviceSOFT"));
    if (reset != nullptr) {
        // The same attributes with HRTF asked off; the loopback flag keeps a loopback's stereo
        // float format, and out.frequency keeps its rate.
        const auto attrs = contextAttributes(out.frequency, loopback, out.has3D, false);
        reset(out.device, attrs.data());
    }
}

void closeDevice(OutputState& out) {
    alcMakeContextCurrent(nullptr);
    OpenedOutput old{out.device, out.context, out.frequency};
    outputClose(old);
    // The generation survives the reset and grows by one, so any generation read before the close
    // no longer matches.
    const std::uint64_t generation = out.generation;
    out = OutputState{};
    out.generation = generation + 1;
    out.renderCarry = RenderCarry{};
}

// What a new context needs before anything plays on it, at the opening and on
// a device that returns alike; false when it cannot be made current.
bool setUpContext(OutputState& out) {
    // Everything after this acts on the current context, so it must be made current first.
    if (alcMakeContextCurrent(out.context) == ALC_FALSE)
        return false;
    // A lost output runs on the loopback opened in its place, so the reset must keep loopback
    // attributes.
    settleHrtf(out, out.testDriven || out.lost);
    sourceSettingsChoose();
    // EFX counts only when 3D was asked for at opening.
    out.hasEfx = out.has3D && alcIsExtensionPresent(out.device, "ALC_EXT_EFX") == ALC_TRUE;
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    alSpeedOfSound(SPEED_OF_SOUND_MPS);
    // A new context starts at the default listener gain; the master volume already set is applied
    // again.
    alListenerf(AL_GAIN, out.masterGain);
    voicesSizeStorage();
    return true;
}

std::string nameOf(ALCdevice* device) {
    const ALCchar* name = alcGetString(device, ALC_ALL_DEVICES_SPECIFIER);
    // An empty name when OpenAL gives none.
    return name != nullptr ? name : "";
}

} // namespace

// Frames rendered but not yet handed out wait in the carry and are taken first. With reverb loaded
// the device is rendered only in whole RENDER_BLOCK_FRAMES blocks: if a block were 64 frames and
// 100 were asked with nothing carried, 64 are rendered straight in, one more block goes into the
// carry, 36 of it are taken and 28 wait for the next call.
void engine::renderLoopback(float* stereo, int frames) {
    // The clock advances by the whole request, whatever part comes from the carry.
    outputClockRendered(frames);
    RenderCarry& carry = output().renderCarry;
    int done = 0;
    const auto takeCarried = [&] {
        for (; carry.count > 0 && done < frames; ++done, ++carry.first, --carry.count) {
            stereo[2 * done] = carry.frames[static_cast<std::size_t>(2 * carry.first)];
            stereo[2 * done + 1] = carry.frames[static_cast<std::size_t>(2 * carry.first + 1)];
        }
    };
    takeCarried();
    // Without reverb the rest is rendered at its exact length; frames carried from before still
    // come first.
    if (!engineParts()->reverbLoaded()) {
        if (done < frames)
            extensions().loopbackRender(output().device, stereo + 2 * done, frames - done);
        return;
    }
    const int whole = (frames - done) / RENDER_BLOCK_FRAMES * RENDER_BLOCK_FRAMES;
    if (whole > 0)
        extensions().loopbackRender(output().device, stereo + 2 * done, whole);
    done += whole;
    if (done < frames) {
        extensions().loopbackRender(output().device, carry.frames.data(), RENDER_BLOCK_FRAMES);
        carry.first = 0;
        carry.count = RENDER_BLOCK_FRAMES;
        takeCarried();
    }
}

void engineUseTestLoopback(bool on) {
    Guard guard(stateMutex());
    requests().testLoopback = on;
}

void engineUseHeadphones(bool on) {
    Guard guard(stateMutex());
    requests().headphones = on;
}

bool engine::engineHrtfActive() {
    Guard guard(stateMutex());
    return output().initialised && output().hrtf;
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
    return output().initialised && output().lost;
}

bool engineOutputLost() {
    Guard guard(stateMutex());
    return output().initialised && outputLost();
}

bool engineRender(float* stereo, int frames) {
    Guard guard(stateMutex());
    OutputState& out = output();
    // Only the test loopback is rendered by the caller; a real device plays by itself.
    if (!out.initialised || !out.testDriven)
        return false;
    // Slices of about 5 ms, with the engine thread's work between them, as
    // real-time output would see it.
    const int slice = std::max(1, out.frequency / 200);
    for (int done = 0; done < frames;) {
        const int count = std::min(slice, frames - done);
        const bool lost = outputLost();
        engineHousekeeping();
        outputIdleCheck();
        // A lost output renders nothing, yet its clock runs on.
        if (lost)
            outputClockRendered(count); // as a device's clock runs on
        // Silence while output is stopped, idle-paused or lost; renderedFrames counts silent
        // frames too.
        if (out.started && !out.idlePaused && !lost) {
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
    // All counts stay zero when the engine is not open.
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
        OpenedOutput opened;
        // The test path skips openWithShortPeriods, so the extensions are loaded here.
        if (requests().testLoopback) {
            loadExtensions();
            if (!openLoopback(opened, rate, want3D))
                return 0;
            out.testDriven = true;
        } else if (!openWithShortPeriods(opened, rate, want3D)) {
            if (!openLoopback(opened, rate, want3D))
                return 0;
            out.lost = true;
            diagnose(outputNoDeviceLine());
        }
        out.device = opened.device;
        out.context = opened.context;
        out.frequency = opened.frequency;
        out.began = opened.began;
        out.requestedFrequency = rate;
        out.has3D = want3D;
        // A lost output has no device name.
        out.deviceName = out.lost ? "" : nameOf(out.device);
        // A failed set-up closes both device and context, leaving the state reset with its
        // generation raised.
        if (!setUpContext(out)) {
            closeDevice(out);
            return 0;
        }
        engineState().parts = &parts;
        out.initialised = true;
        out.started = true;
        outputIdleSetUp();
    }
    // Threads are started only after the lock is released; the test loopback has none,
    // engineRender doing their work.
    if (!output().testDriven) {
        engineThreadStart();
        deviceWatchStart();
    }
    return 1;
}

bool engine::outputOpen(OpenedOutput& opened, int frequency, bool want3D) {
    quietSoundLibraries();
    opened.device = openChosenDevice();
    if (opened.device == nullptr)
        return false;
    const auto attrs = contextAttributes(frequency, false, want3D);
    // The device starts to play early inside alcCreateContext, tens of
    // milliseconds before the context's own set-up is done.
    opened.began = std::chrono::steady_clock::now();
    opened.context = alcCreateContext(opened.device, attrs.data());
    if (opened.context == nullptr) {
        outputClose(opened);
        return false;
    }
    ALCint rate = 0;
    alcGetIntegerv(opened.device, ALC_FREQUENCY, 1, &rate);
    // The device's own rate, or 44100 if it reports none.
    opened.frequency = rate > 0 ? rate : DEFAULT_LOOPBACK_FREQUENCY;
    return true;
}

bool engine::outputOpenTestLoopback(OpenedOutput& opened, int frequency, bool want3D) {
    return openLoopback(opened, frequency, want3D);
}

void engine::outputClose(OpenedOutput& opened) {
    if (opened.context != nullptr)
        alcDestroyContext(opened.context);
    if (opened.device != nullptr)
        alcCloseDevice(opened.device);
    // Reset afterwards, so closing it a second time does nothing.
    opened = OpenedOutput{};
}

bool engine::outputTakeOn(const OpenedOutput& opened) {
    OutputState& out = output();
    alcMakeContextCurrent(nullptr);
    // The old device and context are closed before anything is set up on the new one.
    OpenedOutput old{out.device, out.context, out.frequency};
    outputClose(old);
    // Carried frames came from the old device and are dropped.
    out.renderCarry = RenderCarry{};
    out.device = opened.device;
    out.context = opened.context;
    out.frequency = opened.frequency;
    out.lost = false;
    // Gains, flags and the opening state stay; only the device, its rate, the lost flag and the
    // generation change.
    ++out.generation;
    out.deviceName = nameOf(out.device);
    return setUpContext(out);
}

int BASS_Start() {
    Guard guard(stateMutex());
    OutputState& out = output();
    if (!out.initialised)
        return 0;
    // A loss is noticed before output starts, as for the channel calls.
    outputLost();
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
    // Checked first without the lock, then again under it once the threads have stopped.
    if (!output().initialised)
        return 0;
    engineThreadStop();
    deviceWatchStop();
    Guard guard(stateMutex());
    OutputState& out = output();
    if (!out.initialised)
        return 0;
    // Every family's objects are released before the device they were made on is closed.
    familiesReleaseAll();
    closeDevice(out);
    return 1;
}

int BASS_SetVolume(std::int32_t volume) {
    Guard guard(stateMutex());
    OutputState& out = output();
    if (!out.initialised)
        return 0;
    // ENGINE_LEAVE keeps the master volume and still succeeds.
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
    // Each class gain left at ENGINE_LEAVE keeps its value; the families then apply the gains to
    // what is already playing.
    familiesRefreshGains();
    return 1;
}
