#include "link/stop_request.h"

#include <atomic>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Lock-free atomics are what a signal handler may touch. The order is
// sequential so that a request made while the wake pipe is being made is
// seen either by the waiter's test or through the pipe.
static_assert(std::atomic<int>::is_always_lock_free);
std::atomic<int> requestedBySignal{0};
std::atomic<int> wakeReader{-1};
std::atomic<int> wakeWriter{-1};

void drainWakePipe() {
    const int reader = wakeReader.load();
    if (reader < 0)
        return;
    char bytes[64];
    while (read(reader, bytes, sizeof bytes) > 0) {
    }
}

} // namespace

void requestStop(int signalNumber) {
    requestedBySignal.store(signalNumber);
    const int writer = wakeWriter.load();
    if (writer >= 0) {
        const char byte = 1;
        // A full pipe already wakes its reader; nothing else can go wrong
        // here that a signal handler could mend.
        [[maybe_unused]] const ssize_t written = write(writer, &byte, 1);
    }
}

bool stopRequested() {
    return requestedBySignal.load() != 0;
}

int stopSignal() {
    return requestedBySignal.load();
}

void clearStopRequest() {
    requestedBySignal.store(0);
    drainWakePipe();
}

int stopWakeDescriptor() {
    // Made late rather than at start-up, so that it never takes one of the
    // standard descriptors before the process has settled them.
    if (wakeReader.load() < 0) {
        int ends[2];
        if (pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0)
            return -1;
        wakeWriter.store(ends[1]);
        wakeReader.store(ends[0]);
    }
    return wakeReader.load();
}
