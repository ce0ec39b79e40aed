#include "link/stop_request.h"

#include <atomic>

namespace {

// A lock-free atomic is what a signal handler may touch; relaxed order is
// enough because the flag guards no other data.
static_assert(std::atomic<int>::is_always_lock_free);
std::atomic<int> requestedBySignal{0};

} // namespace

void requestStop(int signalNumber) {
    requestedBySignal.store(signalNumber, std::memory_order_relaxed);
}

bool stopRequested() {
    return requestedBySignal.load(std::memory_order_relaxed) != 0;
}

int stopSignal() {
    return requestedBySignal.load(std::memory_order_relaxed);
}

void clearStopRequest() {
    requestedBySignal.store(0, std::memory_order_relaxed);
}
