// The table-prefetch worker: its bound, fewer slots than files, files that
// cannot be loaded, and the slicer's life cycle around a running worker.
#include <algorithm>
#include <chrono>
#include <thread>

#include "slicer_test_support.h"

namespace {

using namespace slicer_test;
using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

template <class G>
class SlicerPrefetch : public ::testing::Test {};
TYPED_TEST_SUITE(SlicerPrefetch, Generations, gen_names);

template <class F>
size_t wait_loaded(F& f, size_t n) {
    for (int k = 0; k < 1000 && f.s.get_loaded_files().size() < n; ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return f.s.get_loaded_files().size();
}

// The 2010 and 2024 workers stay three unclaimed table sets ahead of the
// channels; the legacy worker loads every file at once.
TYPED_TEST(SlicerPrefetch, LoadsAtMostThreeAhead) {
    fixture<TypeParam> f;
    f.write(5, 2, {chan("A")});
    f.request({"A"});
    ASSERT_EQ(f.init_and_start(), 0);
    if constexpr (TypeParam::is_legacy) {
        EXPECT_EQ(wait_loaded(f, 5), 5u);
    } else {
        EXPECT_EQ(wait_loaded(f, 4), 4u);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(f.s.get_loaded_files(), std::vector<std::string>(f.files.begin(), f.files.begin() + 4));
        // A claim makes room for the fifth; asking again gives the same set.
        auto* second = f.s.find_ready_table(f.files[1]);
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(f.s.find_ready_table(f.files[1]), second);
        EXPECT_EQ(wait_loaded(f, 5), 5u);
    }
}

// With fewer slots than files the worker waits for a released slot and
// never stores beyond the array. One slot serves a single channel; two
// channels on one slot cannot both leave a file (the first to leave finds no
// slot for the next file, the file is released only when the last leaves),
// so that run ends after the first file instead of waiting for ever.
struct slots_case {
    int slots;
    std::vector<std::string> request;
    uint64_t last_event;
};
const slots_case slots_cases[] = {
    {1, {"A"}, 15},
    {2, {"A", "B"}, 15},
    {1, {"A", "B"}, 3},
};

TYPED_TEST(SlicerPrefetch, FewerSlotsThanFiles) {
    for (const slots_case& c : slots_cases) {
        SCOPED_TRACE(c.slots);
        SCOPED_TRACE(c.request.size());
        fixture<TypeParam> f;
        f.write(5, 3, {chan("A"), chan("B", VELK_BLOCK_SPECT_FLOAT, 2, 1)});
        f.request(c.request);
        ASSERT_EQ(f.init(), 0);
        ASSERT_EQ(f.s.set_num_of_get_tables(c.slots), 0);
        ASSERT_EQ(f.s.start(), 0);
        const auto w = f.walk(VELK_DAQ_READ_CHAN_EVENT_NEXT, 40);
        ASSERT_GT(w.size(), c.last_event);
        for (uint64_t e = 1; e <= c.last_event; ++e) {
            EXPECT_EQ(w[e - 1].event, e);
            EXPECT_EQ(w[e - 1].names, expected_names(f, c.request, e)) << e;
        }
        EXPECT_LE(w.size(), c.last_event + 2);
        EXPECT_NE(w.back().status, 0);
    }
}

// A file that cannot be loaded is passed over, with its load code on
// standard error and in the log: the events of the other files all come,
// whichever file it is (the first one too). A list whose every file fails
// still fails the start.
TYPED_TEST(SlicerPrefetch, FilesThatCannotBeLoaded) {
    const std::vector<std::vector<int>> cases = {{0}, {1}, {2}, {0, 1}, {0, 1, 2}};
    for (const std::vector<int>& bad : cases) {
        SCOPED_TRACE(::testing::PrintToString(bad));
        fixture<TypeParam> f;
        f.write(3, 4, {chan("A"), chan("B")});
        for (int k : bad) {
            if (k == 0)
                f.files[0] = f.dir.path() + "/missing.raw";
            else
                velk_test::truncate_file(f.files[size_t(k)], 100);
        }
        f.request({"A", "B"});
        ASSERT_EQ(f.init(), 0);
        CaptureStderr();
        const int r = f.s.start();
        std::vector<delivered> w;
        if (r == 0) w = f.walk(VELK_DAQ_READ_CHAN_EVENT_NEXT, 20);
        std::vector<std::string> expected_log;
        for (int k : bad) expected_log.push_back("2 " + std::to_string(k + 1) + " -1 0");
        EXPECT_EQ(f.losses(), expected_log);
        f.s.clean_up();
        const std::string err = GetCapturedStderr();
        for (int k : bad) {
            EXPECT_NE(err.find("tables of " + f.files[size_t(k)] + " not loaded (code " + (k == 0 ? "-2" : "")),
                      std::string::npos)
                << err;
        }
        if (bad.size() == 3) {
            EXPECT_EQ(r, VELK_DAQ_SLICER_INTERN_ERROR);
            continue;
        }
        ASSERT_EQ(r, 0);
        std::vector<uint64_t> events;
        for (const delivered& d : w)
            if (d.status == 0) {
                events.push_back(d.event);
                EXPECT_EQ(d.names.size(), 2u) << d.event;
            }
        std::vector<uint64_t> expected;
        for (uint64_t e = 1; e <= 12; ++e)
            if (std::find(bad.begin(), bad.end(), int((e - 1) / 4)) == bad.end()) expected.push_back(e);
        EXPECT_EQ(events, expected);
        EXPECT_EQ(w.back().status, VELK_DAQ_SLICER_OUT_OF_WINDOW);
    }
}

// Repeated init, start, a few events across files and clean_up; clean_up
// right after start and while the worker is still loading.
TYPED_TEST(SlicerPrefetch, LifeCycleStress) {
    fixture<TypeParam> f;
    f.write(6, 3, {chan("A"), chan("B", VELK_BLOCK_SPECT_INT16, 2, 1, velk_test::compression::zlib),
                   chan("C", VELK_BLOCK_SPECT_FLOAT, 1, 0, velk_test::compression::lzo)});
    f.request({"A", "B", "C"});
    for (int round = 0; round < 30; ++round) {
        ASSERT_EQ(f.init(), 0);
        if (round % 3 == 1) {
            ASSERT_EQ(f.s.set_num_of_get_tables(2), 0);
        }
        ASSERT_EQ(f.s.start(), 0);
        const int calls = round % 3 == 0 ? 0 : 2 + round % 11;
        for (int k = 0; k < calls; ++k) {
            const delivered d = f.fetch(VELK_DAQ_READ_CHAN_EVENT_NEXT);
            ASSERT_EQ(d.status, 0);
            ASSERT_EQ(d.event, static_cast<uint64_t>(k + 1));
        }
        f.s.clean_up();
        EXPECT_TRUE(f.s.get_loaded_files().empty());
    }
    // clean_up while the worker loads: a run of many files, stopped at once.
    fixture<TypeParam> big;
    big.write(12, 2, {chan("A"), chan("B")});
    big.request({"A", "B"});
    for (int round = 0; round < 10; ++round) {
        ASSERT_EQ(big.init_and_start(), 0);
        big.s.clean_up();
    }
}

}  // namespace
