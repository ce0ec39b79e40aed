/*
 * Pauses the output while nothing sounds and resumes it. outputIdleSetUp fetches the pause
 * extension's two functions once the output opens and settles whether an idle pause is allowed.
 * outputIdleCheck notes when anything last sounded and pauses after IDLE_PAUSE_AFTER plus the
 * reverb tail. outputWillSound and outputStart resume. Two flags are kept apart: started (the
 * client's BASS_Start and BASS_Stop) and idlePaused. A device with the extension runs only while
 * started and not idle-paused. Pausing or resuming it also holds or runs the output clock.
 */
#include "engine/core/output_idle.h"
#include "diagnostics/diagnostics.h"

#include "engine/core/engine_internal.h"
#include "engine/core/engine_thread.h"
#include "engine/core/loopback.h"
#include "engine/core/output_clock.h"

#include <cstdio>
#include <cstring>

namespace engine {

namespace {

constexpr const char* WAVE_WRITER_NAME = "Wave File Writer";

OutputExtensions& extensions() {
    return engineState().extensions;
}

// The wave writer is told apart by the device's name alone.
bool waveWriter(ALCdevice* device) {
    const ALCchar* name = alcGetString(device, ALC_ALL_DEVICES_SPECIFIER);
    return name != nullptr && std::strcmp(name, WAVE_WRITER_NAME) == 0;
}

void pauseDevice(OutputState& out) {
    extensions().devicePause(out.device);
    outputClockRun(false);
}

void pauseOutput(OutputState& out) {
    if (out.pausesDevice)
        pauseDevice(out);
    out.idlePaused = true;
}

void resumeOutput(OutputState& out) {
    out.idlePaused = false;
    if (!out.pausesDevice)
        return;
    // A lost device is not started again; the clock runs on without it.
    if (out.lost) {
        outputClockRun(true);
        return;
    }
    // Clears any earlier error, so the error read after the resume is the resume's own.
    alcGetError(out.device);
    extensions().deviceResume(out.device);
    outputClockRun(true);
    if (alcGetError(out.device) == ALC_NO_ERROR)
        return;
    // OpenAL Soft gives a device up when it cannot start it again; it is
    // never paused again, so the failure is not met twice.
    out.mayPause = false;
    diagnose("the output device could not be restarted after a pause; sounds may not be heard");
}

} // namespace

void outputIdleSetUp() {
    OutputState& out = output();
    extensions().devicePause = nullptr;
    extensions().deviceResume = nullptr;
    out.pausesDevice = false;
    out.mayPause = true;
    out.idlePaused = false;
    // Counts quiet from now, so a fresh output waits the whole delay before its first idle pause.
    out.lastSounding = outputNow();
    // Test output keeps mayPause, so an idle pause there only sets the flag: no device call and no
    // wall clock.
    if (out.testDriven)
        return;
    outputClockRun(true);
    // Without a device nothing is paused or resumed.
    if (out.lost) {
        out.mayPause = false;
        return;
    }
    if (alcIsExtensionPresent(out.device, "ALC_SOFT_pause_device") == ALC_TRUE) {
        extensions().devicePause = reinterpret_cast<LPALCDEVICEPAUSESOFT>(
            alcGetProcAddress(out.device, "alcDevicePauseSOFT"));
        extensions().deviceResume = reinterpret_cast<LPALCDEVICERESUMESOFT>(
            alcGetProcAddress(out.device, "alcDeviceResumeSOFT"));
    }
    // Both functions are needed. The wave writer may still be paused by BASS_Stop (pausesDevice)
    // but never for idleness (mayPause).
    out.pausesDevice = extensions().devicePause != nullptr && extensions().deviceResume != nullptr;
    out.mayPause = out.pausesDevice && !waveWriter(out.device);
}

void outputStop() {
    OutputState& out = output();
    // Only a running device is paused here; one that is idle-paused is already paused.
    if (out.started && !out.idlePaused && out.pausesDevice)
        pauseDevice(out);
    out.started = false;
}

void outputStart() {
    OutputState& out = output();
    // Without the extension only the flags change; with it, the device is resumed only if
    // BASS_Stop or the idle pause left it paused.
    if (out.pausesDevice && (!out.started || out.idlePaused)) {
        out.started = true;
        resumeOutput(out);
    }
    out.started = true;
    out.idlePaused = false;
    // Starts the quiet count again, so a started output gets the whole delay before an idle pause.
    out.lastSounding = outputNow();
    engineThreadWake();
}

EngineClock::time_point outputNow() {
    const OutputState& out = output();
    if (!out.testDriven)
        return EngineClock::now();
    const double seconds =
        static_cast<double>(out.renderedFrames) / static_cast<double>(out.frequency);
    return EngineClock::time_point(
        std::chrono::duration_cast<EngineClock::duration>(std::chrono::duration<double>(seconds)));
}

bool anythingSounding() {
    const EngineParts* parts = engineParts();
    return parts != nullptr && parts->sounding();
}

void outputWillSound() {
    OutputState& out = output();
    out.lastSounding = outputNow();
    // An output the client stopped stays stopped; only an idle pause is undone here.
    if (out.idlePaused && out.started)
        resumeOutput(out);
    engineThreadKeepTicking();
}

EngineClock::time_point outputIdleCheck() {
    OutputState& out = output();
    constexpr auto NEVER = EngineClock::time_point::max();
    // Uninitialised, or never pausing (no extension, the wave writer, a lost device, a failed
    // restart): nothing to schedule.
    if (!out.initialised || !out.mayPause)
        return NEVER;
    const auto now = outputNow();
    // Noted even while paused or stopped, so the count starts from the latest sound.
    if (anythingSounding())
        out.lastSounding = now;
    if (out.idlePaused || !out.started)
        return NEVER;
    // A reverberation tail sounds on after its voices have ended.
    const auto quiet = std::chrono::duration_cast<EngineClock::duration>(
        IDLE_PAUSE_AFTER + std::chrono::duration<double>(engineParts()->tailSeconds()));
    // For example, last sound at 10 s with a 1.5 s tail: the pause comes at 13.5 s unless
    // something sounds first.
    const auto pauseAt = out.lastSounding + quiet;
    if (now < pauseAt)
        return pauseAt;
    // From here only outputWillSound or outputStart resumes the output.
    pauseOutput(out);
    return NEVER;
}

} // namespace engine

// False before the output is initialised, whatever idlePaused holds.
bool engineOutputPaused() {
    engine::Guard guard(engine::stateMutex());
    return engine::output().initialised && engine::output().idlePaused;
}
