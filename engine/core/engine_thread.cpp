#include "engine/core/engine_thread.h"

#include "engine/core/device_watch.h"
#include "engine/core/engine_internal.h"
#include "engine/core/output_idle.h"

#include <chrono>
#include <condition_variable>
#include <thread>
#include <vector>

namespace engine {

namespace {

// Short enough that a streaming source never runs dry (its queue holds far
// more), long enough that a busy server costs next to nothing. With nothing
// sounding the thread does not tick at all: it wakes once to pause the
// output, and then only when something is played.
constexpr auto ENGINE_TICK = std::chrono::milliseconds(10);
// While the output device is gone, voices only keep time: their queues hold
// far more than this, and the server costs less while it waits.
constexpr auto LOST_TICK = std::chrono::milliseconds(40);
// With nothing sounding the thread still looks at an output device this
// often, so that a device lost meanwhile is opened again before the next
// sound rather than after it.
constexpr auto IDLE_LOOK = std::chrono::milliseconds(500);

std::thread worker;
std::mutex wakeMutex;
std::condition_variable wake;
bool stopRequested = false;
bool wakeRequested = false;

// Rounds come by at the tick while anything sounds (to feed streams and to
// see sample channels end) and while silent output is rendered.
bool needsTicks() {
    const OutputState& out = output();
    return anythingSounding() || (out.silent && out.started && !out.idlePaused);
}

// Giving the sources of ended channels back means asking OpenAL about every
// channel; a play that finds no free source looks for ended ones itself, so
// this only needs to come by now and then, not on every round.
constexpr int REAP_EVERY_ROUNDS = 10;
int roundsSinceReap = 0;

void renderSilently(EngineClock::time_point& rendered) {
    OutputState& out = output();
    const auto now = EngineClock::now();
    if (!out.started || out.idlePaused) {
        rendered = now;
        return;
    }
    const auto elapsed = std::chrono::duration<double>(now - rendered).count();
    auto frames = static_cast<long>(elapsed * out.frequency);
    if (frames <= 0)
        return;
    // After a long stall catch up with at most a second rather than burst.
    frames = std::min<long>(frames, out.frequency);
    static std::vector<float> scratch;
    scratch.resize(static_cast<std::size_t>(frames) * 2);
    renderLoopback(scratch.data(), static_cast<int>(frames));
    rendered += std::chrono::duration_cast<EngineClock::duration>(
        std::chrono::duration<double>(static_cast<double>(frames) / out.frequency));
    if (now - rendered > std::chrono::seconds(1))
        rendered = now;
}

void run() {
    auto rendered = EngineClock::now();
    std::unique_lock<std::mutex> sleeper(wakeMutex);
    while (!stopRequested) {
        sleeper.unlock();
        auto lookAgain = EngineClock::time_point::max();
        {
            Guard guard(stateMutex());
            const bool lost = outputLost();
            if (output().silent)
                renderSilently(rendered);
            engineHousekeeping();
            lookAgain = outputIdleCheck();
            if (needsTicks())
                lookAgain =
                    std::min(lookAgain, EngineClock::now() + (lost ? LOST_TICK : ENGINE_TICK));
            else if (!lost && !output().silent)
                lookAgain = std::min(lookAgain, EngineClock::now() + IDLE_LOOK);
        }
        sleeper.lock();
        const auto woken = [] { return stopRequested || wakeRequested; };
        if (lookAgain == EngineClock::time_point::max())
            wake.wait(sleeper, woken);
        else
            wake.wait_until(sleeper, lookAgain, woken);
        wakeRequested = false;
    }
}

} // namespace

void engineHousekeeping() {
    if (++roundsSinceReap >= REAP_EVERY_ROUNDS) {
        roundsSinceReap = 0;
        familiesHousekeeping();
    }
    engineParts()->feed();
    voicesSettle();
}

void engineThreadWake() {
    {
        std::lock_guard<std::mutex> lock(wakeMutex);
        wakeRequested = true;
    }
    wake.notify_all();
}

void engineThreadStart() {
    {
        std::lock_guard<std::mutex> lock(wakeMutex);
        stopRequested = false;
    }
    worker = std::thread(run);
}

void engineThreadStop() {
    {
        std::lock_guard<std::mutex> lock(wakeMutex);
        stopRequested = true;
    }
    wake.notify_all();
    if (worker.joinable())
        worker.join();
}

} // namespace engine
