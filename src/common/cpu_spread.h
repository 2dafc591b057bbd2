// Keeps the decode pool's busy threads on CPUs of their own.
//
// Tasks handed in back to back wake several idle threads at once, and the
// kernel may queue two of them on one CPU (the second wakeup still sees the
// CPU idle). On a machine of few CPUs the CPU left over is often the
// caller's, which goes idle as the caller waits for the decoding, and the
// kernel's balancing can leave it so for tens of milliseconds while the two
// threads take turns. A thread that ran long after its wakeup has waited
// behind another one: it moves once to a CPU of the process's mask where no
// pool thread decodes, then may run anywhere in the mask again.
#pragma once

#include <sched.h>

#include <atomic>
#include <chrono>

class velk_cpu_spread {
public:
    using clock = std::chrono::steady_clock;
    // A wakeup that took longer than this was queued behind another thread
    // (a wakeup onto an idle CPU takes microseconds, a time slice
    // milliseconds).
    static constexpr std::chrono::microseconds late_after{500};

    // The calling thread begins a task, `late` when its wakeup came late;
    // returns the CPU it counts on, for leave (-1: none).
    int enter(bool late);
    void leave(int cpu);

private:
    int claim_free_cpu_besides(int cpu, const cpu_set_t& mask);

    static constexpr int cpus = CPU_SETSIZE;  // CPU numbers below this are counted
    std::atomic<int> busy_[cpus]{};            // pool threads in a task, by CPU
};
