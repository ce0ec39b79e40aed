// A worker thread that runs rounds of work until asked to stop: after each
// round it sleeps until the time the round asked for or until it is woken,
// whichever comes first. The engine thread (engine/core/engine_thread.h) and
// the streaming thread (engine/voice/streaming_decoder.cpp) are made of it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace engine {

using WorkerClock = std::chrono::steady_clock;

// What a round answers: when to run the next one at the latest. now() (or
// anything past) runs it at once; max() sleeps until woken.
using WorkerRound = std::function<WorkerClock::time_point()>;

struct WorkerThread {
    std::mutex mutex;
    std::condition_variable wake;
    // Both under mutex.
    bool stopRequested = false;
    bool wakeRequested = false;
    // Started and joined only by the thread that owns the record (under the
    // state lock, or at the end of the program).
    std::thread thread;

    WorkerThread() = default;
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;
    // A worker still running when its owner goes (the program ends without
    // BASS_Free) is stopped and joined rather than left to terminate it.
    ~WorkerThread();
};

// Starts the thread unless it runs already; name, if given, is what the
// system shows for it (at most 15 bytes).
void workerStart(WorkerThread& worker, const char* name, WorkerRound round);
// Cuts the current sleep short, or makes the next one return at once.
void workerWake(WorkerThread& worker);
// Asks the thread to stop after its round and waits for it.
void workerStop(WorkerThread& worker);

} // namespace engine
