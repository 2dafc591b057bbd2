// Time-mode walks over a multi-file run: whatever the tolerance is against
// the step, NEXT and PREV move one event at a time, so every event comes
// exactly once, in order, and a file's end is crossed without loss.
#include "slicer_test_support.h"

namespace {

using namespace slicer_test;

template <class G>
class SlicerTimeWalk : public ::testing::Test {};
TYPED_TEST_SUITE(SlicerTimeWalk, Generations, gen_names);

constexpr int files = 3;
constexpr int per_file = 5;
const double ratios[] = {0.3, 0.5, 0.95, 1.0, 1.5, 2.0};  // tolerance / step

// Two channels in every event, so they share their times; events one step
// apart. The legacy slicer takes only whole seconds of a step and keeps its
// own microseconds, so its run is 1 s apart and its step 1 s plus those; the
// tolerance is the ratio of the step the slicer really holds.
template <class G>
void start_time_mode(fixture<G>& f, double ratio) {
    f.run.period_us = G::is_legacy ? 1000000 : 100000;
    f.write(files, per_file, {chan("A"), chan("B", VELK_BLOCK_SPECT_INT32)});
    f.request({"A", "B"});
    ASSERT_EQ(f.init(), 0);
    ASSERT_EQ(f.s.set_synch_mode(VELK_DAQ_SLICER_SYNCH_MODE_TIME), 0);
    typename fixture<G>::time_id step{};
    step.event_number = 1;
    step.time = G::is_legacy ? time_stamp{1, 0} : time_stamp{0, 100000};
    ASSERT_EQ(f.s.set_event_step(&step), 0);
    const time_stamp held = f.s.get_event_step()->time;
    const uint64_t tol = uint64_t(ratio * (held.timeup * 1000000.0 + held.timelow) + 0.5);
    const time_stamp diff = {uint32_t(tol / 1000000), uint32_t(tol % 1000000)};
    ASSERT_EQ(f.s.set_time_diff(&diff), 0);
    ASSERT_EQ(f.s.start(), 0);
}

// The events a walk delivered, one per call that had entries; each delivery
// must hold both channels' entries of one event, at that event's time.
template <class G>
std::vector<uint64_t> delivered_events(const fixture<G>& f, const std::vector<delivered>& w) {
    std::vector<uint64_t> out;
    for (const delivered& d : w) {
        if (d.status != 0 || d.events.empty()) continue;
        EXPECT_EQ(d.names, (std::vector<std::string>{"A", "B"})) << "event " << d.events[0];
        EXPECT_EQ(d.events, (std::vector<uint64_t>{d.events[0], d.events[0]}));
        EXPECT_EQ(d.event, 0u);  // time mode: no event number
        const time_stamp t = velk_test::event_time(f.run, d.events[0]);
        EXPECT_TRUE(d.time.timeup == t.timeup && d.time.timelow == t.timelow) << "event " << d.events[0];
        out.push_back(d.events[0]);
    }
    return out;
}

std::vector<uint64_t> events_from_to(uint64_t from, uint64_t to) {
    std::vector<uint64_t> v;
    for (uint64_t e = from;; e = from <= to ? e + 1 : e - 1) {
        v.push_back(e);
        if (e == to) return v;
    }
}

TYPED_TEST(SlicerTimeWalk, ForwardsDeliversEveryEventOnce) {
    for (double ratio : ratios) {
        SCOPED_TRACE(ratio);
        fixture<TypeParam> f;
        start_time_mode(f, ratio);
        const auto w = f.walk(VELK_DAQ_READ_CHAN_EVENT_NEXT, 4 * files * per_file);
        EXPECT_EQ(delivered_events(f, w), events_from_to(1, files * per_file));
        EXPECT_EQ(w.size(), size_t(files * per_file + 1));  // no empty deliveries
        EXPECT_EQ(w.back().status, VELK_DAQ_SLICER_OUT_OF_WINDOW);
    }
}

// Backwards from a jump to the last event. The jump leaves the first file,
// which is then released for good, so the walk covers the files after it.
TYPED_TEST(SlicerTimeWalk, BackwardsDeliversEveryEventOnce) {
    for (double ratio : ratios) {
        SCOPED_TRACE(ratio);
        fixture<TypeParam> f;
        start_time_mode(f, ratio);
        ASSERT_EQ(f.fetch(VELK_DAQ_READ_CHAN_EVENT_NEXT).events, (std::vector<uint64_t>{1, 1}));
        auto last = f.id_of(files * per_file);
        last.event_number = 0;
        const delivered d = f.fetch(VELK_DAQ_READ_CHAN_EVENT_LAST, &last);
        ASSERT_EQ(d.events, (std::vector<uint64_t>{files * per_file, files * per_file}));
        const auto w = f.walk(VELK_DAQ_READ_CHAN_EVENT_PREV, 4 * files * per_file);
        EXPECT_EQ(delivered_events(f, w), events_from_to(files * per_file - 1, per_file + 1));
        EXPECT_NE(w.back().status, 0);
    }
}

}  // namespace
