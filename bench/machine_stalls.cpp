/*
 * Finds stretches when the machine took CPU away from running threads. The constructor starts one
 * witness thread for each CPU the process may use, and each witness is pinned there at top
 * SCHED_FIFO priority. Each witness sleeps 200 µs at a time and records any late wake as a span,
 * under the seen lock. The constructor waits until every witness has counted in or one has failed.
 * stalls() merges the spans, and stop() ends and joins the witnesses; stalledWithin and
 * longestWithin clip the merged spans to a window in steadyMs time.
 */
#include "bench/machine_stalls.h"

#include <algorithm>
#include <chrono>
#include <pthread.h>
#include <sched.h>

namespace {

constexpr auto WITNESS_SLEEP = std::chrono::microseconds(200);
// A real-time thread wakes within tens of microseconds of its timer; this
// much beyond its sleep counts as its CPU taken away.
constexpr double WAKE_ALLOWANCE_MS = 0.1;
// Shorter stalls are not worth a record.
constexpr double LEAST_STALL_MS = 0.5;

// Both the pinning and the priority must succeed, or the witness counts itself out.
bool pinAtTopPriority(int cpu) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    if (pthread_setaffinity_np(pthread_self(), sizeof set, &set) != 0)
        return false;
    sched_param priority{};
    priority.sched_priority = sched_get_priority_max(SCHED_FIFO);
    return pthread_setschedparam(pthread_self(), SCHED_FIFO, &priority) == 0;
}

// Merged, in time order.
std::vector<MachineStalls::Span> merged(std::vector<MachineStalls::Span> spans) {
    std::sort(spans.begin(), spans.end(),
              [](const auto& a, const auto& b) { return a.fromMs < b.fromMs; });
    std::vector<MachineStalls::Span> out;
    for (const auto& span : spans) {
        // Touching or overlapping spans join, so {1,3} and {2,5} become {1,5}, while {6,7} stays
        // apart.
        if (!out.empty() && span.fromMs <= out.back().toMs)
            out.back().toMs = std::max(out.back().toMs, span.toMs);
        else
            out.push_back(span);
    }
    return out;
}

double overlap(const MachineStalls::Span& span, double fromMs, double toMs) {
    // The span's length clipped to the window, or 0 when they miss: span {1,5} in window {4,10}
    // gives 1.
    return std::max(0.0, std::min(span.toMs, toMs) - std::max(span.fromMs, fromMs));
}

} // namespace

double steadyMs() {
    return std::chrono::duration<double, std::milli>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

MachineStalls::MachineStalls() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return;
    std::atomic<int> ready{0};
    int cpus = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (!CPU_ISSET(cpu, &allowed))
            continue;
        ++cpus;
        witnesses.emplace_back([this, cpu, &ready] { watch(cpu, ready); });
    }
    // Each witness counts itself in, or out with a large negative count.
    while (ready.load() >= 0 && ready.load() < cpus)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    // One failed witness leaves ready far below cpus, so nothing is trusted and stalls() returns
    // nothing.
    trustedWitnesses = cpus > 0 && ready.load() == cpus;
}

MachineStalls::~MachineStalls() {
    stop();
}

void MachineStalls::stop() {
    done = true;
    for (std::thread& witness : witnesses)
        if (witness.joinable())
            witness.join();
}

void MachineStalls::watch(int cpu, std::atomic<int>& ready) {
    if (!pinAtTopPriority(cpu)) {
        // Subtracting 2^20 keeps ready negative whatever the others add, which ends the
        // constructor's wait at once.
        ready -= 1 << 20;
        return;
    }
    ++ready;
    const double sleepMs = std::chrono::duration<double, std::milli>(WITNESS_SLEEP).count();
    double last = steadyMs();
    while (!done) {
        std::this_thread::sleep_for(WITNESS_SLEEP);
        const double now = steadyMs();
        // The latest wake still on time; waking at last + 1.0 ms records {last + 0.3, last + 1.0},
        // a 0.7 ms stall.
        const double from = last + sleepMs + WAKE_ALLOWANCE_MS;
        if (now - from >= LEAST_STALL_MS) {
            std::lock_guard<std::mutex> lock(seen);
            gaps.push_back({from, now});
        }
        // Counting from the actual wake keeps one stall from being recorded again by later turns.
        last = now;
    }
}

std::vector<MachineStalls::Span> MachineStalls::stalls() const {
    if (!trustedWitnesses)
        return {};
    std::lock_guard<std::mutex> lock(seen);
    return merged(gaps);
}

double stalledWithin(const std::vector<MachineStalls::Span>& stalls, double fromMs, double toMs) {
    double total = 0.0;
    for (const MachineStalls::Span& span : stalls)
        total += overlap(span, fromMs, toMs);
    return total;
}

double longestWithin(const std::vector<MachineStalls::Span>& stalls, double fromMs, double toMs) {
    double longest = 0.0;
    for (const MachineStalls::Span& span : stalls)
        longest = std::max(longest, overlap(span, fromMs, toMs));
    return longest;
}
