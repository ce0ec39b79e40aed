#include "engine/core/device_watch.h"
#include "diagnostics/diagnostics.h"

#include "engine/core/device.h"
#include "engine/core/engine_internal.h"
#include "engine/core/engine_thread.h"
#include "engine/core/library_chatter.h"
#include "engine/core/output_clock.h"
#include "engine/core/output_idle.h"

#include <atomic>
#include <condition_variable>
#include <malloc.h>
#include <memory>
#include <thread>

namespace engine {

// What one device thread and the engine share. A thread stopped in the
// middle of an open is let go rather than waited for (a sound server that
// accepts and never answers holds an open for 30 s), and keeps its own record
// until it ends.
struct DeviceThread {
    std::mutex mutex;
    std::condition_variable wake;
    bool stopRequested = false;
    // A device is wanted: the output is lost.
    bool wanted = false;
    // Inside an open that may block.
    bool opening = false;
    // All three under mutex.
};

namespace {

// How often the device thread tries to open the output while there is none.
constexpr auto OPEN_AGAIN_EVERY = std::chrono::milliseconds(500);

DeviceWatch& watch() {
    return engineState().deviceWatch;
}

void wantDevice() {
    const std::shared_ptr<DeviceThread> thread = watch().current;
    if (thread == nullptr)
        return;
    {
        std::lock_guard<std::mutex> lock(thread->mutex);
        thread->wanted = true;
    }
    thread->wake.notify_all();
}

// Marks the thread as inside an open unless it was asked to stop; false then.
bool beginOpening(DeviceThread& thread) {
    std::lock_guard<std::mutex> lock(thread.mutex);
    thread.opening = !thread.stopRequested;
    return thread.opening;
}

// Ends the open; false when the thread was asked to stop meanwhile.
bool endOpening(DeviceThread& thread) {
    std::lock_guard<std::mutex> lock(thread.mutex);
    thread.opening = false;
    return !thread.stopRequested;
}

bool connected(const OutputState& out) {
    if (watch().fakeDisconnected)
        return false;
    if (out.testDriven)
        return true;
    ALCint value = ALC_TRUE;
    alcGetIntegerv(out.device, ALC_CONNECTED, 1, &value);
    return value != ALC_FALSE;
}

std::string deviceText(const OutputState& out) {
    return out.deviceName.empty() ? "the output device"
                                  : "the output device " + clientText(out.deviceName);
}

// Lock held.
void loseOutput() {
    OutputState& out = output();
    out.lost = true;
    // A lost device is neither paused nor resumed again; the clock that
    // sample channels keep time by runs on unless the client stopped the
    // output.
    out.mayPause = false;
    out.idlePaused = false;
    if (out.started)
        outputClockRun(true);
    engineParts()->loseVoices();
    diagnose(deviceText(out) +
             " went away; sounds go on silently, keeping time, until an output device opens");
    engineThreadWake();
    wantDevice();
}

// Lock held: the opened device becomes the output and everything but the
// slow part is made again on it. False when it could not be made current:
// the output is then lost again.
bool takeOn(const OpenedOutput& opened) {
    OutputState& out = output();
    const double clock = outputClockSeconds();
    if (!outputTakeOn(opened)) {
        out.lost = true;
        return false;
    }
    outputClockCarryOn(clock);
    engineParts()->restoreOnDevice();
    outputIdleSetUp();
    // The client's own stop of the output holds on the new device too.
    if (!out.started) {
        out.started = true;
        outputStop();
    }
    engineThreadWake();
    diagnose("playing on " + deviceText(out));
    return true;
}

// One try at opening the output. True when a device is still wanted.
bool openAgain(DeviceThread& thread) {
    int frequency = 0;
    bool want3D = false;
    std::uint64_t generation = 0;
    {
        Guard guard(stateMutex());
        const OutputState& out = output();
        if (!out.initialised || !out.lost)
            return false;
        frequency = out.requestedFrequency;
        want3D = out.has3D;
        generation = out.generation;
    }
    if (!beginOpening(thread))
        return false;
    refreshSoundConfiguration();
    OpenedOutput opened;
    const bool opens = outputOpen(opened, frequency, want3D);
    // Let go while it opened, the thread touches the engine no more.
    if (!endOpening(thread)) {
        outputClose(opened);
        return false;
    }
    if (!opens)
        return true;
    {
        Guard guard(stateMutex());
        const OutputState& out = output();
        if (!out.initialised || !out.lost || out.generation != generation || watch().stopping) {
            outputClose(opened);
            return false;
        }
        if (!takeOn(opened))
            return true;
        generation = out.generation;
    }
    // The old device's memory (the samples' sound above all) was freed on
    // the thread that loaded it, into that thread's arena of the allocator;
    // this thread makes it again in its own. Giving the freed pages back
    // keeps the server at one copy of the samples' sound.
    malloc_trim(0);
    engineParts()->restoreSlowly(generation);
    malloc_trim(0);
    return false;
}

void run(const std::shared_ptr<DeviceThread>& thread) {
    std::unique_lock<std::mutex> sleeper(thread->mutex);
    const auto stopped = [&] { return thread->stopRequested; };
    for (;;) {
        thread->wake.wait(sleeper, [&] { return thread->stopRequested || thread->wanted; });
        // A device that just failed or went away is not tried again at once.
        if (thread->wake.wait_for(sleeper, OPEN_AGAIN_EVERY, stopped))
            return;
        thread->wanted = false;
        sleeper.unlock();
        const bool again = openAgain(*thread);
        sleeper.lock();
        thread->wanted = thread->wanted || again;
    }
}

} // namespace

bool outputLost() {
    OutputState& out = output();
    if (!out.initialised || out.lost)
        return out.lost;
    if (!connected(out))
        loseOutput();
    return out.lost;
}

bool outputStillRestoring(std::uint64_t generation) {
    const OutputState& out = output();
    return out.initialised && !out.lost && out.generation == generation && !watch().stopping;
}

void deviceWatchStart() {
    watch().stopping = false;
    watch().current = std::make_shared<DeviceThread>();
    {
        Guard guard(stateMutex());
        if (output().lost)
            wantDevice();
    }
    watch().worker = std::thread([thread = watch().current] { run(thread); });
}

void deviceWatchStop() {
    watch().stopping = true;
    const std::shared_ptr<DeviceThread> thread = watch().current;
    bool opening = false;
    if (thread != nullptr) {
        std::lock_guard<std::mutex> lock(thread->mutex);
        thread->stopRequested = true;
        opening = thread->opening;
    }
    if (thread != nullptr)
        thread->wake.notify_all();
    if (watch().worker.joinable()) {
        if (opening)
            watch().worker.detach();
        else
            watch().worker.join();
    }
    watch().current.reset();
    watch().stopping = false;
    watch().fakeDisconnected = false;
}

} // namespace engine

void engineFakeOutputLoss() {
    engine::Guard guard(engine::stateMutex());
    engine::watch().fakeDisconnected = true;
}

bool engineFakeOutputReturn() {
    using namespace engine;
    std::uint64_t generation = 0;
    {
        Guard guard(stateMutex());
        OutputState& out = output();
        outputLost();
        if (!out.initialised || !out.testDriven || !out.lost)
            return false;
        OpenedOutput opened;
        if (!outputOpenTestLoopback(opened, out.requestedFrequency, out.has3D))
            return false;
        watch().fakeDisconnected = false;
        if (!takeOn(opened))
            return false;
        generation = out.generation;
    }
    engineParts()->restoreSlowly(generation);
    return true;
}
