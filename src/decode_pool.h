// One pool of decode threads for the whole process, shared by every channel
// reader of every slicer: as many threads as CPUs the process may run on
// (its affinity mask at the first use), created once and kept until the
// process ends. A reader hands it one task per worker it wants, so its
// worker count is its concurrency limit inside the pool; tasks run in the
// order they were handed in. A child of fork makes a pool of its own at its
// first use.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>

class velk_decode_pool {
public:
    using task_fn = void* (*)(void*);

    // The process's pool, made at the first call.
    static velk_decode_pool& shared();
    // The CPUs of the process's affinity mask (at least 1).
    static int cpu_count();

    // Queues fn(arg); false when the pool has no thread to run it.
    bool submit(task_fn fn, void* arg);
    // Takes back the tasks for `arg` that no thread has begun; returns how
    // many. A task already begun runs to its end.
    int withdraw(void* arg);
    int size() const { return threads_; }

private:
    struct task {
        task_fn fn;
        void* arg;
    };
    explicit velk_decode_pool(int threads);
    static void* run(void* self);
    void serve();

    std::mutex mx_;
    std::condition_variable ready_;
    std::deque<task> queue_;
    int threads_ = 0;
    std::condition_variable up_;  // a thread has begun to serve
    int started_ = 0;
};
