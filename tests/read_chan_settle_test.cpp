// Once a reader's decoding has ended its lookups take no lock. A walk that
// begins at the master signal, while the last workers are still ending,
// must see every event in order and the final window; done again and again
// with several workers, so that ThreadSanitizer sees the hand-over from
// locked to unlocked lookups.
#include <gtest/gtest.h>

#include <vector>

#include "read_chan_test_support.h"

namespace {

using namespace rc_test;

constexpr int kEvents = 300;

template <class G>
class ReadChanSettleTest : public ::testing::Test {};
TYPED_TEST_SUITE(ReadChanSettleTest, all_generations);

TYPED_TEST(ReadChanSettleTest, WalksFromTheMasterSignalWhileTheWorkersEnd) {
    using G = TypeParam;
    using R = velk_daq_read_chan_t<G>;
    loaded_file<G> f({chan("A", VELK_BLOCK_SPECT_FLOAT, velk_test::compression::zlib)}, kEvents);
    ASSERT_EQ(f.load(), 0);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        R r(&f.set, "A", -1);
        step_one_event(r);
        r.set_number_of_threads(4);
        testing::internal::CaptureStdout();  // legacy starts talk
        const int st = start_and_wait(r);
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(st, 0);
        const std::vector<uint64_t> seen = walk_forward(r);
        ASSERT_EQ(seen.size(), size_t(kEvents));
        for (size_t k = 0; k < seen.size(); ++k) EXPECT_EQ(seen[k], k + 1);
        for (uint64_t n : {uint64_t(kEvents), uint64_t(1), uint64_t(kEvents / 2)}) {
            const auto* e = by_number(r, n);
            ASSERT_NE(e, nullptr) << n;
            EXPECT_EQ(uint64_t(e->event_id.event_number), n);
        }
        typename G::time_id first{}, last{};
        r.get_time_limits(&first, &last);
        EXPECT_EQ(uint64_t(first.event_number), 1u);
        EXPECT_EQ(uint64_t(last.event_number), uint64_t(kEvents));
        r.clean();
    }
}

}  // namespace
