// Time the machine itself takes away from every program on it: a virtual
// machine's host may stop a CPU for milliseconds, and nothing a program does
// changes that. One witness thread per CPU, pinned to it at the highest
// real-time priority, sleeps 0.2 ms at a time; when it wakes late, its CPU
// ran nothing of ours (a real-time thread at top priority preempts every
// other thread, our own spinning included) and that late time is a stall.
//
// A benchmark subtracts the stalled time from a figure taken over the same
// span, so that a goal is judged on the program's own time. Without
// real-time priority (not root, no RLIMIT_RTPRIO) the witnesses could be
// held up by our own threads, so they are not trusted and no time is
// subtracted.
#pragma once

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

class MachineStalls {
  public:
    struct Span {
        double fromMs = 0.0;
        double toMs = 0.0;
    };

    // Starts the witnesses.
    MachineStalls();
    ~MachineStalls();
    MachineStalls(const MachineStalls&) = delete;
    MachineStalls& operator=(const MachineStalls&) = delete;

    void stop();

    // Every witness runs at real-time priority on its own CPU.
    bool trusted() const { return trustedWitnesses; }

    // The stalls seen so far, merged across CPUs, in time order; none when
    // the witnesses are not trusted.
    std::vector<Span> stalls() const;

  private:
    void watch(int cpu, std::atomic<int>& ready);

    std::vector<std::thread> witnesses;
    std::atomic<bool> done{false};
    bool trustedWitnesses = false;
    mutable std::mutex seen;
    std::vector<Span> gaps;
};

// The steady clock in milliseconds, as the witnesses read it.
double steadyMs();

// Milliseconds within [fromMs, toMs] during which at least one CPU was
// stalled.
double stalledWithin(const std::vector<MachineStalls::Span>& stalls, double fromMs, double toMs);
// The longest single stretch of stalled time within [fromMs, toMs].
double longestWithin(const std::vector<MachineStalls::Span>& stalls, double fromMs, double toMs);
