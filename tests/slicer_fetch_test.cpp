// Aligned fetch over multi-file runs: walking forwards and backwards,
// channels with gaps and offsets, jumps to a reference event, time mode.
#include "slicer_test_support.h"

namespace {

using namespace slicer_test;
using velk_test::compression;

template <class G>
class SlicerFetch : public ::testing::Test {};
TYPED_TEST_SUITE(SlicerFetch, Generations, gen_names);

// Checks that walk w delivered the events `from` to `to` (stepping by +1 or
// -1) each with exactly the channels that hold it.
template <class F>
void expect_events(const F& f, const std::vector<std::string>& req, const std::vector<delivered>& w, uint64_t from,
                   uint64_t to) {
    const int step = to >= from ? 1 : -1;
    const size_t n = (step > 0 ? to - from : from - to) + 1;
    ASSERT_GE(w.size(), n);
    for (size_t k = 0; k < n; ++k) {
        const uint64_t e = from + step * static_cast<int64_t>(k);
        EXPECT_EQ(w[k].status, 0) << "event " << e;
        EXPECT_EQ(w[k].event, e);
        EXPECT_EQ(w[k].names, expected_names(f, req, e)) << "event " << e;
        for (uint64_t got : w[k].events) EXPECT_EQ(got, e);
    }
}

// Every event of the run comes once, in order, with exactly the channels that
// hold it and their data; then -3 for good.
TYPED_TEST(SlicerFetch, WalksForwardsThroughEveryFile) {
    fixture<TypeParam> f;
    f.write(3, 10, {chan("A"), chan("B", VELK_BLOCK_SPECT_INT16, 2, 1, compression::zlib),
                    chan("C", VELK_BLOCK_SPECT_FLOAT, 3, 2, compression::lzo)});
    const std::vector<std::string> req = {"A", "B", "C"};
    f.request(req);
    ASSERT_EQ(f.init_and_start(), 0);
    const auto w = f.walk(VELK_DAQ_READ_CHAN_EVENT_NEXT);
    ASSERT_EQ(w.size(), 31u);
    expect_events(f, req, w, 1, 30);
    for (uint64_t e = 1; e <= 30; ++e) {
        const delivered& d = w[e - 1];
        for (size_t k = 0; k < d.names.size(); ++k)
            if (d.names[k] != "B") {
                EXPECT_EQ(d.first_sample[k], velk_test::expected_float(e, 0, 0));
            }
    }
    EXPECT_EQ(w.back().status, VELK_DAQ_SLICER_OUT_OF_WINDOW);
    EXPECT_EQ(f.fetch(VELK_DAQ_READ_CHAN_EVENT_NEXT).status, VELK_DAQ_SLICER_OUT_OF_WINDOW);
}

// Channels whose events are offset against each other: the first call gives
// the earliest start event whatever op says, then each event with the
// channels that hold it; a slow channel with one event per file comes in
// every file.
TYPED_TEST(SlicerFetch, OffsetChannelsAndSlowChannel) {
    fixture<TypeParam> f;
    f.run.first_event = 10;
    const int upd = TypeParam::is_legacy ? VELK_UPD_BLOCK : VELK_UPD_BLOCK_2010;
    f.write(3, 6, {chan("ODD", VELK_BLOCK_SPECT_FLOAT, 2, 1), chan("EVEN", VELK_BLOCK_SPECT_INT32, 2, 0),
                   chan("SLOW", upd, 6, 3)});
    const std::vector<std::string> req = {"ODD", "EVEN", "SLOW"};
    f.request(req);
    ASSERT_EQ(f.init_and_start(), 0);
    EXPECT_EQ(f.s.get_current_event_id()->event_number, 10u);
    const auto w = f.walk(VELK_DAQ_READ_CHAN_EVENT_NEXT);
    expect_events(f, req, w, 10, 27);
    EXPECT_EQ(w.back().status, VELK_DAQ_SLICER_OUT_OF_WINDOW);
    EXPECT_EQ(w[0].names, std::vector<std::string>{"EVEN"});
    EXPECT_EQ(w[1].names, std::vector<std::string>{"ODD"});
    EXPECT_EQ(w[3].names, (std::vector<std::string>{"ODD", "SLOW"}));
}

// A jump to the last event, then back with PREV: both channels, one of them
// only in every second event, come in every file the walk crosses. The first
// file was left by every channel (released), so the walk ends after the
// second file without another event.
TYPED_TEST(SlicerFetch, WalksBackwardsFromLast) {
    fixture<TypeParam> f;
    f.write(3, 10, {chan("A"), chan("B", VELK_BLOCK_SPECT_FLOAT, 2, 1, compression::lzo)});
    const std::vector<std::string> req = {"A", "B"};
    f.request(req);
    ASSERT_EQ(f.init_and_start(), 0);
    EXPECT_EQ(f.fetch(VELK_DAQ_READ_CHAN_EVENT_NEXT).event, 1u);
    auto last = f.id_of(30);
    const delivered d = f.fetch(VELK_DAQ_READ_CHAN_EVENT_LAST, &last);
    EXPECT_EQ(d.status, 0);
    EXPECT_EQ(d.event, 30u);
    EXPECT_EQ(d.names, (std::vector<std::string>{"A", "B"}));
    const auto w = f.walk(VELK_DAQ_READ_CHAN_EVENT_PREV, 40);
    expect_events(f, req, w, 29, 11);
    ASSERT_LE(w.size(), 21u);
    for (size_t k = 19; k < w.size(); ++k) EXPECT_TRUE(w[k].names.empty());
    EXPECT_NE(w.back().status, 0);
}

// A jump with a reference event beyond the channels' current files moves
// them there; a channel whose file ends (or starts) before the reference
// event is moved too, not left on that file for ever.
struct jump_case {
    const char* name;
    std::vector<std::pair<int, uint64_t>> calls;  // (op, reference event) after the first call
    uint64_t event;                               // the last call's event
    int then_op;                                  // the walk after it
    uint64_t until;                               // its last event
};

const jump_case jump_cases[] = {
    {"next_into_gap", {{VELK_DAQ_READ_CHAN_EVENT_NEXT, 10}}, 11, VELK_DAQ_READ_CHAN_EVENT_NEXT, 30},
    {"next_two_files_on", {{VELK_DAQ_READ_CHAN_EVENT_NEXT, 25}}, 26, VELK_DAQ_READ_CHAN_EVENT_NEXT, 30},
    {"last", {{VELK_DAQ_READ_CHAN_EVENT_LAST, 30}}, 30, VELK_DAQ_READ_CHAN_EVENT_PREV, 11},
    {"prev_one_file_back",
     {{VELK_DAQ_READ_CHAN_EVENT_LAST, 30}, {VELK_DAQ_READ_CHAN_EVENT_PREV, 16}},
     15,
     VELK_DAQ_READ_CHAN_EVENT_PREV,
     11},
};

TYPED_TEST(SlicerFetch, JumpsMoveEveryChannel) {
    for (const jump_case& c : jump_cases) {
        SCOPED_TRACE(c.name);
        fixture<TypeParam> f;
        // B is in the odd events only: every file ends with an event without it.
        f.write(3, 10, {chan("A"), chan("B", VELK_BLOCK_SPECT_INT16, 2, 0, compression::zlib)});
        const std::vector<std::string> req = {"A", "B"};
        f.request(req);
        ASSERT_EQ(f.init_and_start(), 0);
        ASSERT_EQ(f.fetch(VELK_DAQ_READ_CHAN_EVENT_NEXT).event, 1u);
        delivered d;
        for (auto [op, e] : c.calls) {
            auto id = f.id_of(e);
            d = f.fetch(op, &id);
        }
        EXPECT_EQ(d.status, 0);
        EXPECT_EQ(d.event, c.event);
        EXPECT_EQ(d.names, expected_names(f, req, c.event));
        const auto w = f.walk(c.then_op, 40);
        const uint64_t from = c.then_op == VELK_DAQ_READ_CHAN_EVENT_NEXT ? c.event + 1 : c.event - 1;
        expect_events(f, req, w, from, c.until);
        EXPECT_NE(w.back().status, 0);
    }
}

// Time mode: entries of two channels 20 ms apart are one event within a
// 30 ms tolerance (the current event has number 0 and the earlier time);
// 40 ms apart they are not. The step (200 ms) is the spacing of A's entries.
TYPED_TEST(SlicerFetch, TimeModeTolerance) {
    for (int offset : {1, 2}) {
        SCOPED_TRACE(offset);
        fixture<TypeParam> f;
        f.run.period_us = 20000;
        f.write(3, 10, {chan("A", VELK_BLOCK_SPECT_FLOAT, 10, 0), chan("B", VELK_BLOCK_SPECT_FLOAT, 10, offset)});
        f.request({"B", "A"});  // B first: the tie rule must still pick A's earlier time
        ASSERT_EQ(f.init(), 0);
        ASSERT_EQ(f.s.set_synch_mode(VELK_DAQ_SLICER_SYNCH_MODE_TIME), 0);
        const time_stamp tol = {0, 30000};
        ASSERT_EQ(f.s.set_time_diff(&tol), 0);
        typename fixture<TypeParam>::time_id step{};
        step.event_number = 1;
        step.time = {0, 200000};
        ASSERT_EQ(f.s.set_event_step(&step), 0);
        ASSERT_EQ(f.s.start(), 0);
        const auto w = f.walk(VELK_DAQ_READ_CHAN_EVENT_NEXT, 20);
        if (offset == 1) {
            ASSERT_EQ(w.size(), 4u);
            for (size_t k = 0; k < 3; ++k) {
                const uint64_t a = 1 + 10 * k;
                EXPECT_EQ(w[k].event, 0u);
                EXPECT_EQ(w[k].events, (std::vector<uint64_t>{a + 1, a}));
                if (k > 0) {
                    EXPECT_EQ(w[k].time.timelow, velk_test::event_time(f.run, a).timelow);
                }
            }
            EXPECT_EQ(w.back().status, VELK_DAQ_SLICER_OUT_OF_WINDOW);
        } else {
            EXPECT_EQ(w[0].events, std::vector<uint64_t>{1});
            EXPECT_EQ(w[0].time.timelow, velk_test::event_time(f.run, 1).timelow);
        }
    }
}

// Bad arguments change nothing; the comparison of identifiers.
TYPED_TEST(SlicerFetch, ArgumentsAndComparison) {
    fixture<TypeParam> f;
    f.write(1, 5, {chan("A")});
    f.request({"A"});
    ASSERT_EQ(f.init_and_start(), 0);
    std::vector<typename TypeParam::channel_entry*> res;
    EXPECT_EQ(f.s.get_data(nullptr, &res, 3), VELK_DAQ_SLICER_INV_PARAM);
    EXPECT_EQ(f.s.get_data(nullptr, nullptr, 1), VELK_DAQ_SLICER_INV_PARAM);
    EXPECT_EQ(f.fetch(VELK_DAQ_READ_CHAN_EVENT_NEXT).event, 1u);  // still the first call

    velk_daq_slicer_t<TypeParam> s;
    const time_stamp tol = {0, 50000};
    ASSERT_EQ(s.set_time_diff(&tol), 0);
    using id_t = typename fixture<TypeParam>::time_id;
    auto id = [](uint64_t n, uint32_t s, uint32_t us) {
        id_t i{};
        i.event_number = static_cast<decltype(i.event_number)>(n);
        i.time = {s, us};
        return i;
    };
    struct cmp { id_t a, b; bool eq; int diff; };
    const cmp cases[] = {
        {id(5, 1, 0), id(5, 9, 0), true, 0},        // numbers decide
        {id(4, 9, 0), id(5, 1, 0), false, -1},
        {id(6, 1, 0), id(5, 1, 0), false, 1},
        {id(0, 1, 10000), id(5, 1, 40000), true, 0},   // no number: time within 50 ms
        {id(0, 1, 0), id(5, 1, 60000), false, -1},
        {id(7, 1, 90000), id(0, 1, 0), false, 1},
    };
    for (const cmp& c : cases) {
        int d = 99;
        EXPECT_EQ(s.is_event_id_eq(&c.a, &c.b, &d), c.eq);
        EXPECT_EQ(d < 0 ? -1 : (d > 0 ? 1 : 0), c.diff);
    }
}

template <class G>
class SlicerStepZero : public ::testing::Test {};
TYPED_TEST_SUITE(SlicerStepZero, Generations, gen_names);

// A slicer over `files` files of 5 events, started with a step of 0 events.
template <class G>
void start_with_step_zero(fixture<G>& f, int files) {
    f.write(files, 5, {chan("A"), chan("B", VELK_BLOCK_SPECT_INT16, 2)});
    f.request({"A", "B"});
    ASSERT_EQ(f.init(), 0);
    typename G::time_id step{};
    step.time.timelow = 100000;
    ASSERT_EQ(f.s.set_event_step(&step), 0);
    ASSERT_EQ(f.s.start(), 0);
}

// A step of 0 events (a caller's request may carry one) still moves one
// entry each way; it used to hand out the same event for ever.
TYPED_TEST(SlicerStepZero, StillMovesOneEventForwards) {
    fixture<TypeParam> f;
    ASSERT_NO_FATAL_FAILURE(start_with_step_zero(f, 2));
    const auto fwd = f.walk(VELK_DAQ_READ_CHAN_EVENT_NEXT, 40);
    ASSERT_EQ(fwd.size(), 11u);
    for (uint64_t e = 1; e <= 10; ++e) EXPECT_EQ(fwd[e - 1].event, e);
    EXPECT_EQ(fwd.back().status, VELK_DAQ_SLICER_OUT_OF_WINDOW);
}

TYPED_TEST(SlicerStepZero, StillMovesOneEventBackwards) {
    fixture<TypeParam> f;
    ASSERT_NO_FATAL_FAILURE(start_with_step_zero(f, 1));
    f.fetch(VELK_DAQ_READ_CHAN_EVENT_NEXT);
    auto last = f.id_of(5);
    ASSERT_EQ(f.fetch(VELK_DAQ_READ_CHAN_EVENT_LAST, &last).event, 5u);
    const auto back = f.walk(VELK_DAQ_READ_CHAN_EVENT_PREV, 40);
    ASSERT_EQ(back.size(), 5u);
    for (uint64_t k = 0; k < 4; ++k) EXPECT_EQ(back[k].event, 4 - k);
    EXPECT_EQ(back.back().status, VELK_DAQ_SLICER_OUT_OF_WINDOW);
}

}  // namespace
