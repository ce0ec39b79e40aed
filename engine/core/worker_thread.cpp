#include "engine/core/worker_thread.h"

#include <pthread.h>

namespace engine {

namespace {

void run(WorkerThread& worker, const WorkerRound& round) {
    std::unique_lock<std::mutex> sleeper(worker.mutex);
    while (!worker.stopRequested) {
        sleeper.unlock();
        const WorkerClock::time_point next = round();
        sleeper.lock();
        // Asked to run again at once: no sleep, and a wake that came during
        // the round stays pending for the next sleep. Clearing it here let the
        // streaming thread sleep through a wake while output rendered on
        // demand decoded (a stream played through cost 1.5 times the CPU).
        if (next <= WorkerClock::now())
            continue;
        const auto woken = [&worker] { return worker.stopRequested || worker.wakeRequested; };
        if (next == WorkerClock::time_point::max())
            worker.wake.wait(sleeper, woken);
        else
            worker.wake.wait_until(sleeper, next, woken);
        worker.wakeRequested = false;
    }
}

} // namespace

WorkerThread::~WorkerThread() {
    workerStop(*this);
}

void workerStart(WorkerThread& worker, const char* name, WorkerRound round) {
    if (worker.thread.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(worker.mutex);
        worker.stopRequested = false;
    }
    worker.thread = std::thread([&worker, name, round = std::move(round)] {
        // Named, so that its share of the CPU can be told apart.
        if (name != nullptr)
            pthread_setname_np(pthread_self(), name);
        run(worker, round);
    });
}

void workerWake(WorkerThread& worker) {
    {
        std::lock_guard<std::mutex> lock(worker.mutex);
        worker.wakeRequested = true;
    }
    worker.wake.notify_all();
}

void workerStop(WorkerThread& worker) {
    {
        std::lock_guard<std::mutex> lock(worker.mutex);
        worker.stopRequested = true;
    }
    worker.wake.notify_all();
    if (worker.thread.joinable())
        worker.thread.join();
}

} // namespace engine
