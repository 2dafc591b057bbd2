// One pool of decode threads for the whole process, shared by every channel
// reader of every slicer: as many threads as CPUs the process may run on
// (its affinity mask at the first use), created once and kept until the
// process ends. A reader hands it one task per worker it wants, so its
// worker count is its concurrency limit inside the pool. A free thread takes
// the queued task of the lowest batch (a file's readers share one, and a
// walk reaches earlier batches first), within it the lowest rank (a reader
// ranks its later tasks behind the other readers' first ones), then the
// heaviest (long tasks begun first leave the short ones to even out the
// end), then the earliest handed in. A task handed in wakes the thread that
// went idle last; a thread that woke late behind another pool thread moves
// to a CPU of its own (cpu_spread.h). A child of fork makes a pool of its
// own at its first use. A task may queue itself again before it returns
// (a reader's worker does so after each slice of its events), with its
// progress: within a rank the task furthest back in its work goes first.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>
#include <vector>

#include "cpu_spread.h"

// Which of the queued tasks runs first; see above.
struct velk_decode_order {
    uint64_t batch = UINT64_MAX;
    uint64_t weight = 0;
    uint32_t rank = 0;      // which share of its reader's tasks (0: the first)
    uint32_t progress = 0;  // how far its work has come, in 1/65536 (0: not begun)
};

class velk_decode_pool {
public:
    using task_fn = void* (*)(void*);

    // The process's pool, made at the first call.
    static velk_decode_pool& shared();
    // The CPUs of the process's affinity mask (at least 1).
    static int cpu_count();

    using order = velk_decode_order;
    // A batch number above every one handed out before.
    static uint64_t next_batch();

    // Queues fn(arg) for `owner` (arg when null); false when the pool has no
    // thread to run it.
    bool submit(task_fn fn, void* arg, order o = {}, const void* owner = nullptr);
    // Takes back the tasks of `owner` that no thread has begun; returns how
    // many. A task already begun runs to its end.
    int withdraw(const void* owner);
    int size() const { return threads_; }

private:
    struct task {
        task_fn fn;
        void* arg;
        const void* owner;
        order o;
        uint64_t seq;
    };
    // The order a free thread takes them in (seq makes it strict).
    struct runs_before {
        bool operator()(const task& a, const task& b) const {
            if (a.o.batch != b.o.batch) return a.o.batch < b.o.batch;
            if (a.o.rank != b.o.rank) return a.o.rank < b.o.rank;
            if (a.o.progress != b.o.progress) return a.o.progress < b.o.progress;
            if (a.o.weight != b.o.weight) return a.o.weight > b.o.weight;
            return a.seq < b.seq;
        }
    };
    explicit velk_decode_pool(int threads);
    static void* run(void* self);
    void serve();

    // A thread waiting for work; the idle ones form a stack, the last to go
    // idle on top.
    struct idler {
        std::condition_variable cv;
        bool woken = false;
        velk_cpu_spread::clock::time_point woken_at;
    };
    std::mutex mx_;
    std::vector<idler*> idle_;
    std::set<task, runs_before> queue_;
    uint64_t seq_ = 0;
    int threads_ = 0;
    std::condition_variable up_;  // a thread has begun to serve
    int started_ = 0;
    velk_cpu_spread spread_;
};
