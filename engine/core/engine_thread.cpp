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

// Rounds come by at the tick while anything sounds: to feed streams and to
// see sample channels end.
bool needsTicks() {
    return anythingSounding();
}

// Giving the sources of ended channels back means asking OpenAL about every
// channel; a play that finds no free source looks for ended ones itself, so
// this only needs to come by now and then, not on every round.
constexpr int REAP_EVERY_ROUNDS = 10;
int roundsSinceReap = 0;

void run() {
    std::unique_lock<std::mutex> sleeper(wakeMutex);
    while (!stopRequested) {
        sleeper.unlock();
        auto lookAgain = EngineClock::time_point::max();
        {
            Guard guard(stateMutex());
            const bool lost = outputLost();
            engineHousekeeping();
            lookAgain = outputIdleCheck();
            if (needsTicks())
                lookAgain =
                    std::min(lookAgain, EngineClock::now() + (lost ? LOST_TICK : ENGINE_TICK));
            else if (!lost)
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
