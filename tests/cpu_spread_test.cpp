// The pool's CPU spreading: a thread whose wakeup came late, on a CPU where
// another pool thread decodes, moves to a CPU of its own and is free in the
// process's mask again afterwards; alone on its CPU it stays.
#include <gtest/gtest.h>

#include <sched.h>

#include <atomic>
#include <thread>
#include <vector>

#include "cpu_spread.h"

namespace {

bool mask_of_this_thread(cpu_set_t* m) { return sched_getaffinity(0, sizeof *m, m) == 0; }

// Runs `body` on a thread of its own with the given mask, so that a test
// never leaves the test runner's thread pinned.
template <class F>
void on_thread_with_mask(const cpu_set_t& mask, F body) {
    std::thread t([&] {
        ASSERT_EQ(sched_setaffinity(0, sizeof mask, &mask), 0);
        body();
    });
    t.join();
}

struct cpu_pair {
    int a = -1, b = -1;
    cpu_set_t both;
};

// Two CPUs of the process's mask, or none on a single-CPU machine.
bool two_cpus(cpu_pair* p) {
    cpu_set_t m;
    if (!mask_of_this_thread(&m)) return false;
    CPU_ZERO(&p->both);
    for (int c = 0; c < CPU_SETSIZE && p->b < 0; ++c) {
        if (!CPU_ISSET(c, &m)) continue;
        (p->a < 0 ? p->a : p->b) = c;
        CPU_SET(c, &p->both);
    }
    return p->b >= 0;
}

cpu_set_t only(int cpu) {
    cpu_set_t m;
    CPU_ZERO(&m);
    CPU_SET(cpu, &m);
    return m;
}

// `body` on a thread that is on CPU a with b open to it: pinned first, then
// widened.
template <class F>
void on_a_with_b_open(const cpu_pair& p, F body) {
    on_thread_with_mask(only(p.a), [&] {
        ASSERT_EQ(sched_setaffinity(0, sizeof p.both, &p.both), 0);
        body();
    });
}

// Whether a late thread alone on its CPU stays there. The kernel may move
// the thread between the look at its CPU and the call, so a few tries: a
// spreading that moved it would answer another CPU every time.
bool late_alone_stays(velk_cpu_spread& s) {
    for (int k = 0; k < 5; ++k) {
        const int here = sched_getcpu();
        const int c = s.enter(true);
        s.leave(c);
        if (c == here) return true;
    }
    return false;
}

TEST(CpuSpread, LateThreadOnABusyCpuMovesAndIsFreedAgain) {
    cpu_pair p;
    if (!two_cpus(&p)) GTEST_SKIP() << "needs two CPUs";
    velk_cpu_spread s;
    on_thread_with_mask(only(p.a), [&] {
        const int first = s.enter(false);  // another pool thread decoding on a
        ASSERT_EQ(first, p.a);
        // Only a's mask: there is no other CPU to go to.
        const int stuck = s.enter(true);
        EXPECT_EQ(stuck, p.a);
        s.leave(stuck);
        ASSERT_EQ(sched_setaffinity(0, sizeof p.both, &p.both), 0);
        const int moved = s.enter(true);
        EXPECT_EQ(moved, p.b);
        cpu_set_t after;
        ASSERT_TRUE(mask_of_this_thread(&after));
        EXPECT_TRUE(CPU_EQUAL(&after, &p.both)) << "the move must not leave the thread pinned";
        s.leave(moved);
        s.leave(first);
    });
}

TEST(CpuSpread, LateThreadAloneOnItsCpuStays) {
    cpu_pair p;
    if (!two_cpus(&p)) GTEST_SKIP() << "needs two CPUs";
    velk_cpu_spread s;
    on_a_with_b_open(p, [&] {
        s.leave(s.enter(false));  // an earlier task, gone
        EXPECT_TRUE(late_alone_stays(s));
    });
}

// Many threads entering and leaving at once: the counts stay consistent, so
// that afterwards a late thread on any CPU finds it free and stays.
TEST(CpuSpread, ConcurrentEntersLeaveNoCountBehind) {
    velk_cpu_spread s;
    std::vector<std::thread> ts;
    std::atomic<int> bad{0};
    for (int k = 0; k < 8; ++k)
        ts.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                const int c = s.enter(i % 3 == 0);
                if (c < 0) ++bad;
                s.leave(c);
            }
        });
    for (std::thread& t : ts) t.join();
    EXPECT_EQ(bad.load(), 0);
    cpu_pair p;
    if (!two_cpus(&p)) return;
    on_a_with_b_open(p, [&] { EXPECT_TRUE(late_alone_stays(s)); });
}

}  // namespace
