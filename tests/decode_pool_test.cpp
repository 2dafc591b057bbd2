// The process's decode pool: a free thread takes the queued task of the
// lowest batch, within it the lowest rank, then the least progress, then the
// heaviest, then the earliest handed in; a withdrawn task never runs.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <vector>

#include "decode_pool.h"

namespace {

// Every pool thread but the ones released waits here, so that the queued
// tasks are taken one at a time by the released thread, in the pool's order.
struct gate {
    std::mutex mx;
    std::condition_variable cv;
    int waiting = 0;
    int released = 0;
    int rank = 0;  // blockers number themselves as they begin
    std::vector<int> ran;

    void block() {
        std::unique_lock<std::mutex> l(mx);
        const int me = rank++;
        ++waiting;
        cv.notify_all();
        cv.wait(l, [&] { return released > me; });
        --waiting;
        cv.notify_all();
    }
    void wait_all_blocked(int n) {
        std::unique_lock<std::mutex> l(mx);
        cv.wait(l, [&] { return waiting == n; });
    }
    void release(int n) {
        std::lock_guard<std::mutex> l(mx);
        released = n;
        cv.notify_all();
    }
    void wait_ran(size_t n) {
        std::unique_lock<std::mutex> l(mx);
        cv.wait(l, [&] { return ran.size() == n; });
    }
};

gate* the_gate = nullptr;

void* blocker(void*) {
    the_gate->block();
    return nullptr;
}

struct tagged {
    int id;
};

void* record(void* arg) {
    std::lock_guard<std::mutex> l(the_gate->mx);
    the_gate->ran.push_back(static_cast<tagged*>(arg)->id);
    the_gate->cv.notify_all();
    return nullptr;
}

}  // namespace

TEST(DecodePool, TakesLowestBatchThenRankThenProgressThenHeaviestThenEarliest) {
    velk_decode_pool& pool = velk_decode_pool::shared();
    const int n = pool.size();
    ASSERT_GT(n, 0);
    gate g;
    the_gate = &g;
    for (int k = 0; k < n; ++k) ASSERT_TRUE(pool.submit(&blocker, nullptr));
    g.wait_all_blocked(n);

    const uint64_t early = velk_decode_pool::next_batch();
    const uint64_t late = velk_decode_pool::next_batch();
    ASSERT_LT(early, late);
    struct {
        int id;
        velk_decode_pool::order o;
    } cases[] = {
        {7, {late, 900}}, {2, {early, 10}},          {1, {early, 500}}, {8, {late, 10}},
        {3, {early, 10}}, {10, {UINT64_MAX, 1000}}, {4, {early, 0}},  {0, {early, 501}},
        {6, {early, 5000, 1}},  // a reader's later task: behind the first ones of its batch only
        {9, {late, 10000, 2}},
        {5, {early, 9000, 0, 7}},  // queued again with its progress: behind those of its rank further back
    };
    std::vector<tagged> tags;
    for (const auto& c : cases) tags.push_back({c.id});
    tagged gone{99};
    for (size_t k = 0; k < tags.size(); ++k) ASSERT_TRUE(pool.submit(&record, &tags[k], cases[k].o));
    ASSERT_TRUE(pool.submit(&record, &gone, {early, 1000}));
    EXPECT_EQ(pool.withdraw(&gone), 1);

    g.release(1);  // one thread takes the queue in order
    g.wait_ran(tags.size());
    g.release(n);
    g.wait_all_blocked(0);  // no blocker touches the gate after this
    EXPECT_EQ(g.ran, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
}
