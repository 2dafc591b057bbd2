// Searches answered next to the entry found or handed out last must answer
// what a search from scratch answers: a reader that walked and jumped about
// is compared, request by request, with a fresh reader on the same file,
// also on files with duplicate or disordered event numbers and with events
// the decoding gave up.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "read_chan_test_support.h"

namespace {

using namespace rc_test;

constexpr int kEvents = 24;

template <class G>
class ReadChanSearchHintTest : public ::testing::Test {
protected:
    using R = velk_daq_read_chan_t<G>;
    using E = typename G::channel_entry;
    using id_t = typename G::time_id;

    using answer = lookup_answer;

    // A request by number, or by time (number 0) at `us` microseconds.
    static answer ask(R& r, uint64_t number, int op, uint64_t us = 0) {
        id_t id{};
        id.event_number = static_cast<typename G::event_number_t>(number);
        id.time = time_stamp{uint32_t(us / 1000000), uint32_t(us % 1000000)};
        E* e = nullptr;
        const int st = r.get_chan_data(&id, &e, op);
        return answer_of<G>(st, e);
    }

    // The same request on a reader that has searched nothing yet.
    answer ask_fresh(loaded_file<G>& f, uint64_t number, int op, uint64_t us = 0) {
        R r(&f.set, "A", -1);
        step_one_event(r);
        r.set_by_time_fix(false);  // its correction goes from the event handed out before
        testing::internal::CaptureStdout();  // legacy starts talk
        EXPECT_EQ(start_and_wait(r), 0);
        testing::internal::GetCapturedStdout();
        const answer a = ask(r, number, op, us);
        r.clean();
        return a;
    }
};

TYPED_TEST_SUITE(ReadChanSearchHintTest, all_generations);

TYPED_TEST(ReadChanSearchHintTest, AnswersAsASearchFromScratch) {
    using G = TypeParam;
    for (const damage_case<G>& d : damages<G>(kEvents)) {
        SCOPED_TRACE(d.name);
        loaded_file<G> f({chan("A", VELK_BLOCK_SPECT_FLOAT)}, kEvents);
        d.apply(f.layout);
        ASSERT_EQ(f.load(), 0);
        typename TestFixture::R r(&f.set, "A", -1);
        step_one_event(r);
        r.set_by_time_fix(false);
        ASSERT_EQ(start_and_wait(r), 0);
        // The slicer's walk: a step from the event handed out, then the event again.
        std::vector<std::pair<uint64_t, int>> asked;
        for (uint64_t n = 1; n <= kEvents + 1; ++n) {
            asked.push_back({n, VELK_DAQ_READ_CHAN_EVENT_NEXT});
            asked.push_back({n + 1, VELK_DAQ_READ_CHAN_EVENT_CUR});
        }
        for (uint64_t n = kEvents + 1; n >= 1; --n) asked.push_back({n, VELK_DAQ_READ_CHAN_EVENT_PREV});
        // Then jumps, to numbers held, missing, duplicated or out of order.
        std::mt19937 rng(14);
        for (int k = 0; k < 300; ++k) {
            const int op = int(rng() % 5) + VELK_DAQ_READ_CHAN_EVENT_FIRST;
            asked.push_back({uint64_t(rng() % (kEvents + 4)), op});
        }
        for (const auto& [number, op] : asked) {
            SCOPED_TRACE(testing::Message() << "op " << op << " number " << number);
            const auto warm = TestFixture::ask(r, number, op);
            EXPECT_TRUE(warm == this->ask_fresh(f, number, op))
                << "status " << warm.status << " number " << warm.number;
        }
        // By time: a walk by steps of the period, then jumps to times on,
        // near, between and beyond the events (the tolerance is 95 ms of the
        // 100 ms period, so some times lie within reach of two events).
        const time_stamp t0 = velk_test::event_time(f.run, 1);
        const uint64_t start = uint64_t(t0.timeup) * 1000000 + t0.timelow;
        std::vector<std::pair<uint64_t, int>> at;
        for (int n = -1; n <= kEvents + 1; ++n) at.push_back({start + n * 100000, VELK_DAQ_READ_CHAN_EVENT_NEXT});
        for (int n = kEvents + 1; n >= -1; --n) at.push_back({start + n * 100000, VELK_DAQ_READ_CHAN_EVENT_PREV});
        // Half way between two events, and at the tolerance's edge.
        for (const int64_t off : {50000, 95000, 95001, -95000, -95001}) {
            for (int n = 0; n <= kEvents; n += 3) {
                for (int op = VELK_DAQ_READ_CHAN_EVENT_FIRST; op <= VELK_DAQ_READ_CHAN_EVENT_LAST; ++op)
                    at.push_back({uint64_t(int64_t(start) + n * 100000 + off), op});
            }
        }
        for (int k = 0; k < 300; ++k) {
            const int op = int(rng() % 5) + VELK_DAQ_READ_CHAN_EVENT_FIRST;
            at.push_back({start - 300000 + rng() % ((kEvents + 6) * 100000), op});
        }
        for (const auto& [us, op] : at) {
            SCOPED_TRACE(testing::Message() << "op " << op << " time " << us);
            const auto warm = TestFixture::ask(r, 0, op, us);
            EXPECT_TRUE(warm == this->ask_fresh(f, 0, op, us))
                << "status " << warm.status << " number " << warm.number;
        }
        r.clean();
    }
}

}  // namespace
