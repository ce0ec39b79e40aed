#include "engine/core/engine_thread.h"

#include "engine/core/device_watch.h"
#include "engine/core/engine_internal.h"
#include "engine/core/output_idle.h"

#include <chrono>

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

// Rounds come by at the tick while anything sounds: to feed streams and to
// see sample channels end.
bool needsTicks() {
    return anythingSounding();
}

// Giving the sources of ended channels back means asking OpenAL about every
// channel; a play that finds no free source looks for ended ones itself, so
// this only needs to come by now and then, not on every round.
constexpr int REAP_EVERY_ROUNDS = 10;

EngineThreadState& threadState() {
    return engineState().engineThread;
}

// One round under the state lock; answers when the next one is due.
EngineClock::time_point round() {
    Guard guard(stateMutex());
    const bool lost = outputLost();
    engineHousekeeping();
    auto lookAgain = outputIdleCheck();
    if (needsTicks())
        lookAgain = std::min(lookAgain, EngineClock::now() + (lost ? LOST_TICK : ENGINE_TICK));
    else if (!lost)
        lookAgain = std::min(lookAgain, EngineClock::now() + IDLE_LOOK);
    threadState().nextRound = lookAgain;
    return lookAgain;
}

} // namespace

void engineHousekeeping() {
    int& rounds = threadState().roundsSinceReap;
    if (++rounds >= REAP_EVERY_ROUNDS) {
        rounds = 0;
        familiesHousekeeping();
    }
    engineParts()->feed();
    voicesSettle();
}

void engineThreadWake() {
    workerWake(threadState().worker);
}

void engineThreadKeepTicking() {
    if (threadState().nextRound > EngineClock::now() + ENGINE_TICK)
        engineThreadWake();
}

void engineThreadStart() {
    {
        Guard guard(stateMutex());
        threadState().nextRound = EngineClock::time_point::max();
    }
    workerStart(threadState().worker, nullptr, round);
}

void engineThreadStop() {
    workerStop(threadState().worker);
}

} // namespace engine
