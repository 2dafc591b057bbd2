// Aligned fetch over multi-file runs: walking forwards and backwards,
// channels with gaps and offsets, jumps to a reference event, time mode.
#include "slicer_test_support.h"

namespace {

using namespace slicer_test;

template <class G>
class SlicerFetch : public ::testing::Test {};
TYPED_TEST_SUITE(SlicerFetch, Generations, gen_names);

// Every event of the run comes once, in order, with exactly the channels that
// hold it and their data; then -3 for good.
TYPED_TEST(SlicerFetch, WalksForwardsThroughEveryFile) {
    fixture<TypeParam> f;
    f.write(3, 10, {chan("A"), chan("B", VELK_BLOCK_SPECT_INT16, 2, 1, velk_test::compression::zlib),
                    chan("C", VELK_BLOCK_SPECT_FLOAT, 3, 2, velk_test::compression::lzo)});
    const std::vector<std::string> req = {"A", "B", "C"};
    f.request(req);
    ASSERT_EQ(f.init_and_start(), 0);
    const auto w = f.walk(VELK_DAQ_READ_CHAN_EVENT_NEXT);
    ASSERT_EQ(w.size(), 31u);
    for (uint64_t e = 1; e <= 30; ++e) {
        const delivered& d = w[e - 1];
        EXPECT_EQ(d.status, 0);
        EXPECT_EQ(d.event, e);
        EXPECT_EQ(d.names, expected_names(f, req, e)) << "event " << e;
        for (size_t k = 0; k < d.names.size(); ++k) {
            EXPECT_EQ(d.events[k], e);
            if (d.names[k] != "B") {
                EXPECT_EQ(d.first_sample[k], velk_test::expected_float(e, 0, 0));
            }
        }
    }
    EXPECT_EQ(w.back().status, VELK_DAQ_SLICER_OUT_OF_WINDOW);
    EXPECT_EQ(f.fetch(VELK_DAQ_READ_CHAN_EVENT_NEXT).status, VELK_DAQ_SLICER_OUT_OF_WINDOW);
}

}  // namespace
