// The process's decode pool.
#include "decode_pool.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

int velk_decode_pool::cpu_count() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    return std::max(1, CPU_COUNT(&set));
}

namespace {

std::atomic<velk_decode_pool*> current{nullptr};
std::mutex* making = new std::mutex;

// A child of fork has none of the parent's threads: its readers need a pool
// of their own. The parent's pool (and a lock a parent thread may have held)
// are left behind.
void forget_in_child() {
    current.store(nullptr);
    making = new std::mutex;
}

}  // namespace

// Never destroyed: readers may still hand it tasks while static objects are
// destroyed at exit, and its threads only ever wait for work.
velk_decode_pool& velk_decode_pool::shared() {
    velk_decode_pool* p = current.load(std::memory_order_acquire);
    if (p != nullptr) return *p;
    std::lock_guard<std::mutex> l(*making);
    p = current.load(std::memory_order_acquire);
    if (p == nullptr) {
        static std::once_flag registered;
        std::call_once(registered, [] { pthread_atfork(nullptr, nullptr, &forget_in_child); });
        p = new velk_decode_pool(cpu_count());
        current.store(p, std::memory_order_release);
    }
    return *p;
}

velk_decode_pool::velk_decode_pool(int threads) {
    idle_.reserve(static_cast<size_t>(threads));  // no allocation under the lock later
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    for (int k = 0; k < threads; ++k) {
        pthread_t t;
        if (pthread_create(&t, &attr, &velk_decode_pool::run, this) == 0) ++threads_;
    }
    pthread_attr_destroy(&attr);
    // Every thread has finished its start-up before the pool is used: a
    // fork in the meantime would leave the child a lock that a starting
    // thread held (the sanitizers' allocators are not fork-safe).
    std::unique_lock<std::mutex> l(mx_);
    up_.wait(l, [this] { return started_ == threads_; });
}

void* velk_decode_pool::run(void* self) {
    static_cast<velk_decode_pool*>(self)->serve();
    return nullptr;
}

void velk_decode_pool::serve() {
    {
        std::lock_guard<std::mutex> l(mx_);
        ++started_;
    }
    up_.notify_all();
    idler me;
    std::unique_lock<std::mutex> l(mx_);
    for (;;) {
        bool slept = false;
        while (queue_.empty()) {  // woken by a submit, which also takes it off the stack
            me.woken = false;
            idle_.push_back(&me);
            me.cv.wait(l, [&me] { return me.woken; });
            slept = true;
        }
        const task t = *queue_.begin();
        queue_.erase(queue_.begin());
        const bool late = slept && velk_cpu_spread::clock::now() - me.woken_at > velk_cpu_spread::late_after;
        l.unlock();
        const int cpu = spread_.enter(late);
        t.fn(t.arg);
        spread_.leave(cpu);
        l.lock();
    }
}

namespace {

std::atomic<uint64_t> batches{0};

}  // namespace

uint64_t velk_decode_pool::next_batch() { return batches.fetch_add(1, std::memory_order_relaxed); }

bool velk_decode_pool::submit(task_fn fn, void* arg, order o, const void* owner) {
    if (threads_ == 0) return false;
    std::lock_guard<std::mutex> l(mx_);
    queue_.insert(task{fn, arg, owner != nullptr ? owner : arg, o, seq_++});
    // The thread that went idle last: its core is still awake and its caches
    // warm, and readers handed in one after another run on one thread
    // instead of hopping over every core of the pool.
    if (!idle_.empty()) {
        idler* w = idle_.back();
        idle_.pop_back();
        w->woken = true;
        w->woken_at = velk_cpu_spread::clock::now();
        w->cv.notify_one();
    }
    return true;
}

int velk_decode_pool::withdraw(const void* owner) {
    std::lock_guard<std::mutex> l(mx_);
    int n = 0;
    for (auto it = queue_.begin(); it != queue_.end();) {
        if (it->owner == owner) {
            it = queue_.erase(it);
            ++n;
        } else {
            ++it;
        }
    }
    return n;
}
