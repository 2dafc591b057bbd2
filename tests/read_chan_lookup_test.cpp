// Channel reader lookup for every generation: each request type by event
// number and by time, the window rules, the tolerance and the step, the
// by-time correction with its generation differences, invalid requests, and
// the diagnostic prints.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "read_chan_test_support.h"

namespace {

using namespace rc_test;

// Channel A is in every event (1 to 20, 0.1 s apart), B in the odd ones.
template <class G>
class ReadChanLookupTest : public ::testing::Test {
protected:
    using R = velk_daq_read_chan_t<G>;
    using E = typename G::channel_entry;
    using id_t = typename G::time_id;

    static std::vector<channel_spec> channels() {
        channel_spec b = chan("B", VELK_BLOCK_SPECT_INT32);
        b.every = 2;
        return {chan("A", VELK_BLOCK_SPECT_FLOAT, compression::zlib), b};
    }

    ReadChanLookupTest() : f(channels(), 20) {}

    void SetUp() override { ASSERT_EQ(f.load(), 0); }

    std::unique_ptr<R> started(const char* name, int subchan = -1) {
        auto r = std::make_unique<R>(&f.set, name, subchan);
        EXPECT_EQ(start_and_wait(*r), 0);
        return r;
    }

    id_t number(uint64_t e) const {
        id_t id{};
        id.event_number = static_cast<typename G::event_number_t>(e);
        return id;
    }
    // Only a time: event e's time shifted by `us` microseconds.
    id_t at_time(uint64_t e, int64_t us) const {
        const time_stamp t = velk_test::event_time(f.run, e);
        const int64_t v = int64_t(t.timeup) * 1000000 + t.timelow + us;
        id_t id{};
        id.time = time_stamp{uint32_t(v / 1000000), uint32_t(v % 1000000)};
        return id;
    }
    void set_step(R& r, uint64_t n, uint32_t us) {
        id_t s{};
        s.event_number = static_cast<typename G::event_number_t>(n);
        s.time = time_stamp{0, us};
        ASSERT_EQ(r.set_step(&s), 0);
    }

    // The request's status and, on success, the event number handed out
    // (0 when *res was left alone).
    std::pair<int, uint64_t> ask(R& r, const id_t* id, int op) {
        E* e = nullptr;
        const int st = r.get_chan_data(const_cast<id_t*>(id), &e, op);
        return {st, e != nullptr ? uint64_t(e->event_id.event_number) : 0};
    }

    loaded_file<G> f;
};

TYPED_TEST_SUITE(ReadChanLookupTest, all_generations);

using P = std::pair<int, uint64_t>;

TYPED_TEST(ReadChanLookupTest, FirstAndLastAreTheWindow) {
    auto r = this->started("B");
    typename TestFixture::id_t first{}, last{};
    r->get_time_limits(&first, &last);
    EXPECT_EQ(first.event_number, 1u);
    EXPECT_EQ(last.event_number, 19u);
    EXPECT_EQ(last.time.timeup, velk_test::event_time(this->f.run, 19).timeup);
    EXPECT_EQ(this->ask(*r, nullptr, VELK_DAQ_READ_CHAN_EVENT_FIRST), P(0, 1));
    EXPECT_EQ(this->ask(*r, nullptr, VELK_DAQ_READ_CHAN_EVENT_LAST), P(0, 19));
    // FIRST and LAST are not bound to the window but want an exact match.
    const auto far = this->number(25);
    EXPECT_EQ(this->ask(*r, &far, VELK_DAQ_READ_CHAN_EVENT_LAST), P(VELK_DAQ_READ_CHAN_NO_DATA, 0));
    EXPECT_EQ(this->ask(*r, &far, VELK_DAQ_READ_CHAN_EVENT_CUR), P(VELK_DAQ_READ_CHAN_OUT_OF_WINDOW, 0));
    const auto nine = this->number(9);
    EXPECT_EQ(this->ask(*r, &nine, VELK_DAQ_READ_CHAN_EVENT_FIRST), P(0, 9));
    r->clean();
}

TYPED_TEST(ReadChanLookupTest, ByEventNumber) {
    auto r = this->started("B");
    const auto five = this->number(5), six = this->number(6), one = this->number(1), last = this->number(19);
    EXPECT_EQ(this->ask(*r, &five, VELK_DAQ_READ_CHAN_EVENT_CUR), P(0, 5));
    EXPECT_EQ(this->ask(*r, &six, VELK_DAQ_READ_CHAN_EVENT_CUR), P(VELK_DAQ_READ_CHAN_NO_DATA, 0));  // inside, absent
    EXPECT_EQ(this->ask(*r, &five, VELK_DAQ_READ_CHAN_EVENT_NEXT), P(0, 7));  // 6 is absent: the nearest above
    EXPECT_EQ(this->ask(*r, &five, VELK_DAQ_READ_CHAN_EVENT_PREV), P(0, 3));
    EXPECT_EQ(this->ask(*r, &one, VELK_DAQ_READ_CHAN_EVENT_PREV), P(VELK_DAQ_READ_CHAN_OUT_OF_WINDOW, 0));
    EXPECT_EQ(this->ask(*r, &last, VELK_DAQ_READ_CHAN_EVENT_NEXT), P(VELK_DAQ_READ_CHAN_OUT_OF_WINDOW, 0));
    // A step larger than the event number must not wrap below 0.
    this->set_step(*r, 4, 200000);
    const auto three = this->number(3);
    EXPECT_EQ(this->ask(*r, &three, VELK_DAQ_READ_CHAN_EVENT_PREV), P(VELK_DAQ_READ_CHAN_OUT_OF_WINDOW, 0));
    EXPECT_EQ(this->ask(*r, &three, VELK_DAQ_READ_CHAN_EVENT_NEXT), P(0, 7));
    // The request leaves *res alone when it fails.
    typename TestFixture::E sentinel{};
    typename TestFixture::E* e = &sentinel;
    EXPECT_EQ(r->get_chan_data(const_cast<typename TestFixture::id_t*>(&one), &e, VELK_DAQ_READ_CHAN_EVENT_PREV),
              VELK_DAQ_READ_CHAN_OUT_OF_WINDOW);
    EXPECT_EQ(e, &sentinel);
    r->clean();
}

TYPED_TEST(ReadChanLookupTest, ByTimeWithinTheTolerance) {
    auto r = this->started("B");
    const auto near5 = this->at_time(5, 50000), between = this->at_time(5, 100000);
    const auto early = this->at_time(1, -200000), late = this->at_time(19, 200000);
    EXPECT_EQ(this->ask(*r, &near5, VELK_DAQ_READ_CHAN_EVENT_CUR), P(0, 5));
    EXPECT_EQ(this->ask(*r, &between, VELK_DAQ_READ_CHAN_EVENT_CUR), P(VELK_DAQ_READ_CHAN_NO_DATA, 0));
    EXPECT_EQ(this->ask(*r, &early, VELK_DAQ_READ_CHAN_EVENT_CUR), P(VELK_DAQ_READ_CHAN_OUT_OF_WINDOW, 0));
    EXPECT_EQ(this->ask(*r, &late, VELK_DAQ_READ_CHAN_EVENT_CUR), P(VELK_DAQ_READ_CHAN_OUT_OF_WINDOW, 0));
    EXPECT_EQ(this->ask(*r, &early, VELK_DAQ_READ_CHAN_EVENT_FIRST), P(VELK_DAQ_READ_CHAN_NO_DATA, 0));
    const time_stamp wide{0, 500000};
    ASSERT_EQ(r->set_time_diff(&wide), 0);
    EXPECT_EQ(r->get_time_diff()->timelow, 500000u);
    EXPECT_EQ(this->ask(*r, &between, VELK_DAQ_READ_CHAN_EVENT_CUR).first, 0);
    EXPECT_EQ(this->ask(*r, &late, VELK_DAQ_READ_CHAN_EVENT_CUR).first, 0);
    r->clean();
}

// Of several entries within the tolerance the nearest is found, the earlier
// one on equal distance, wherever the bisection met the first of them.
TYPED_TEST(ReadChanLookupTest, NearestWithinTheTolerance) {
    auto r = this->started("A");
    struct req {
        uint64_t event;
        int64_t us;         // the request: event's time + us
        uint32_t tol;       // tolerance, µs
        uint64_t expected;
    };
    const req cases[] = {
        {9, 30000, 95000, 9},     // 70 ms before 10, which the bisection meets first
        {10, 70000, 95000, 11},   // 70 ms after 10, 30 ms before 11
        {9, 50000, 95000, 9},     // halfway: the earlier
        {7, 20000, 250000, 7},    // five entries within; the bisection meets 5
        {20, -20000, 250000, 20}, // the last entry, from the left
    };
    for (const req& c : cases) {
        SCOPED_TRACE(testing::Message() << c.event << (c.us < 0 ? "" : "+") << c.us << " us");
        const time_stamp tol{0, c.tol};
        ASSERT_EQ(r->set_time_diff(&tol), 0);
        const auto at = this->at_time(c.event, c.us);
        EXPECT_EQ(this->ask(*r, &at, VELK_DAQ_READ_CHAN_EVENT_CUR), P(0, c.expected));
    }
    r->clean();
}

// Walks by time move one entry per step whatever the tolerance is against
// the step (0.1 s): in a channel with every event (A) and in one with every
// other event (B, where the reference and the next entry lie equally far from
// the step's target), with and without the correction by number; -3 only
// after the last entry in the direction of travel.
TYPED_TEST(ReadChanLookupTest, StepsMoveOneEntryWhateverTheTolerance) {
    for (const char* name : {"A", "B"}) {
        std::vector<uint64_t> held;
        for (uint64_t e = 1; e <= 20; e += name[0] == 'A' ? 1 : 2) held.push_back(e);
        const std::vector<uint64_t> back(held.rbegin(), held.rend());
        for (uint32_t tol : {30000u, 50000u, 95000u, 100000u, 150000u, 200000u}) {
            for (bool fix : {true, false}) {
                SCOPED_TRACE(testing::Message() << name << " tolerance " << tol << " us, correction " << fix);
                auto r = this->started(name);
                r->set_by_time_fix(fix);
                step_one_event(*r);
                const time_stamp t{0, tol};
                ASSERT_EQ(r->set_time_diff(&t), 0);
                auto walk = [&](int from, int way) {
                    std::vector<uint64_t> seen;
                    typename TestFixture::E* e = nullptr;
                    int st = r->get_chan_data(nullptr, &e, from);
                    for (; st == 0 && seen.size() <= held.size(); st = r->get_chan_data(nullptr, &e, way))
                        seen.push_back(e->event_id.event_number);
                    EXPECT_EQ(st, VELK_DAQ_READ_CHAN_OUT_OF_WINDOW);
                    return seen;
                };
                EXPECT_EQ(walk(VELK_DAQ_READ_CHAN_EVENT_FIRST, VELK_DAQ_READ_CHAN_EVENT_NEXT), held);
                EXPECT_EQ(walk(VELK_DAQ_READ_CHAN_EVENT_LAST, VELK_DAQ_READ_CHAN_EVENT_PREV), back);
                r->clean();
            }
        }
    }
}

// Steps by time: PREV and NEXT without identifier move from the entry last
// found, by the step's time; NEXT and PREV by time with an identifier too.
TYPED_TEST(ReadChanLookupTest, StepsByTime) {
    auto r = this->started("B");
    r->set_by_time_fix(false);
    this->set_step(*r, 2, 200000);
    const auto nine = this->number(9), at9 = this->at_time(9, 0);
    EXPECT_EQ(this->ask(*r, &nine, VELK_DAQ_READ_CHAN_EVENT_CUR), P(0, 9));
    EXPECT_EQ(this->ask(*r, nullptr, VELK_DAQ_READ_CHAN_EVENT_PREV), P(0, 7));
    EXPECT_EQ(this->ask(*r, nullptr, VELK_DAQ_READ_CHAN_EVENT_PREV), P(0, 5));
    EXPECT_EQ(this->ask(*r, nullptr, VELK_DAQ_READ_CHAN_EVENT_CUR), P(0, 5));
    EXPECT_EQ(this->ask(*r, nullptr, VELK_DAQ_READ_CHAN_EVENT_NEXT), P(0, 7));
    EXPECT_EQ(this->ask(*r, &at9, VELK_DAQ_READ_CHAN_EVENT_NEXT), P(0, 11));
    EXPECT_EQ(this->ask(*r, &at9, VELK_DAQ_READ_CHAN_EVENT_PREV), P(0, 7));
    const auto at19 = this->at_time(19, 0), at1 = this->at_time(1, 0);
    EXPECT_EQ(this->ask(*r, &at19, VELK_DAQ_READ_CHAN_EVENT_NEXT), P(VELK_DAQ_READ_CHAN_OUT_OF_WINDOW, 0));
    EXPECT_EQ(this->ask(*r, &at1, VELK_DAQ_READ_CHAN_EVENT_PREV), P(VELK_DAQ_READ_CHAN_OUT_OF_WINDOW, 0));
    r->clean();
    // Without any position, PREV starts from the last event and NEXT from
    // the first.
    auto fresh = this->started("B");
    fresh->set_by_time_fix(false);
    this->set_step(*fresh, 2, 200000);
    EXPECT_EQ(this->ask(*fresh, nullptr, VELK_DAQ_READ_CHAN_EVENT_PREV), P(0, 17));
    fresh->clean();
    auto fresh2 = this->started("B");
    fresh2->set_by_time_fix(false);
    this->set_step(*fresh2, 2, 200000);
    EXPECT_EQ(this->ask(*fresh2, nullptr, VELK_DAQ_READ_CHAN_EVENT_NEXT), P(0, 3));
    fresh2->clean();
}

// A time step of 0.25 s over events 0.1 s apart lands two events further;
// with the correction (2010, 2024) the step is redone by event number.
TYPED_TEST(ReadChanLookupTest, ByTimeCorrection) {
    using G = TypeParam;
    auto r = this->started("A");
    this->set_step(*r, 1, 250000);
    const auto ten = this->number(10);
    EXPECT_EQ(this->ask(*r, nullptr, VELK_DAQ_READ_CHAN_EVENT_FIRST), P(0, 1));
    EXPECT_EQ(this->ask(*r, nullptr, VELK_DAQ_READ_CHAN_EVENT_NEXT), P(0, G::is_legacy ? 3 : 2));
    EXPECT_EQ(this->ask(*r, &ten, VELK_DAQ_READ_CHAN_EVENT_CUR), P(0, 10));
    EXPECT_EQ(this->ask(*r, nullptr, VELK_DAQ_READ_CHAN_EVENT_PREV), P(0, G::is_legacy ? 7 : 9));
    r->set_by_time_fix(false);
    EXPECT_EQ(this->ask(*r, &ten, VELK_DAQ_READ_CHAN_EVENT_CUR), P(0, 10));
    EXPECT_EQ(this->ask(*r, nullptr, VELK_DAQ_READ_CHAN_EVENT_NEXT), P(0, 12));
    // A step that went backwards from the event last handed out: 2010 takes
    // the unsigned difference and corrects it, 2024 the signed one and keeps it.
    r->set_by_time_fix(true);
    EXPECT_EQ(this->ask(*r, &ten, VELK_DAQ_READ_CHAN_EVENT_CUR), P(0, 10));
    // 4's time + 0.25 s lies halfway between 6 and 7: the earlier one.
    const auto at4 = this->at_time(4, 0);
    EXPECT_EQ(this->ask(*r, &at4, VELK_DAQ_READ_CHAN_EVENT_NEXT), P(0, G::is_2010 ? 11 : 6));
    // The redone step leaves the window: the time's entry with -3 (2010).
    const auto twenty = this->number(20), at16 = this->at_time(16, 0);
    EXPECT_EQ(this->ask(*r, &twenty, VELK_DAQ_READ_CHAN_EVENT_CUR), P(0, 20));
    EXPECT_EQ(this->ask(*r, &at16, VELK_DAQ_READ_CHAN_EVENT_NEXT),
              G::is_2010 ? P(VELK_DAQ_READ_CHAN_OUT_OF_WINDOW, 18) : P(0, 18));
    r->clean();
}

TYPED_TEST(ReadChanLookupTest, InvalidRequests) {
    using G = TypeParam;
    auto r = this->started("A");
    typename TestFixture::E* e = nullptr;
    auto five = this->number(5);
    const typename TestFixture::id_t none{};
    EXPECT_EQ(r->get_chan_data(&five, nullptr, VELK_DAQ_READ_CHAN_EVENT_CUR), VELK_DAQ_READ_CHAN_INV_PARAM);
    EXPECT_EQ(r->get_chan_data(&five, &e, 3), VELK_DAQ_READ_CHAN_INV_PARAM);
    EXPECT_EQ(r->get_chan_data(&five, &e, -3), VELK_DAQ_READ_CHAN_INV_PARAM);
    testing::internal::CaptureStdout();
    EXPECT_EQ(this->ask(*r, nullptr, VELK_DAQ_READ_CHAN_EVENT_CUR).first, VELK_DAQ_READ_CHAN_INV_PARAM);  // no position
    EXPECT_EQ(this->ask(*r, &none, VELK_DAQ_READ_CHAN_EVENT_NEXT).first, VELK_DAQ_READ_CHAN_INV_PARAM);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed.find("Start channel is we are here") != std::string::npos, G::is_legacy) << printed;
    EXPECT_EQ(r->set_step(nullptr), VELK_DAQ_READ_CHAN_INV_PARAM);
    EXPECT_EQ(r->get_step()->event_number, 1u);
    EXPECT_EQ(r->get_step()->time.timelow, 200000u);
    EXPECT_EQ(r->set_time_diff(nullptr), VELK_DAQ_READ_CHAN_INV_PARAM);
    EXPECT_EQ(r->get_time_diff()->timelow, 95000u);
    EXPECT_EQ(r->find_entry_by_time(nullptr, VELK_DAQ_READ_CHAN_EVENT_CUR, nullptr), nullptr);
    int st = 0;
    EXPECT_EQ(r->find_entry_by_event_id(0, VELK_DAQ_READ_CHAN_EVENT_CUR, &st), nullptr);
    EXPECT_EQ(st, VELK_DAQ_READ_CHAN_INV_PARAM);
    r->clean();
}

// In a damaged file whose times do not follow the event numbers, walks by
// time (with the correction by number) still end, meeting each entry once:
// one event 151 s late, or the last one at the end of time (a step from it
// must not wrap round to the first events).
TYPED_TEST(ReadChanLookupTest, WalksEndWhenTimesAreDisordered) {
    using G = TypeParam;
    struct damage {
        uint64_t event;
        uint32_t timeup;  // 0: the event's own time + 151 s
        uint32_t timelow;
    };
    for (const damage d : {damage{2, 0, 0}, damage{6, UINT32_MAX, 900000}}) {
        SCOPED_TRACE(d.event);
        loaded_file<G> f({chan("A", VELK_BLOCK_SPECT_FLOAT)}, 6);
        const uint64_t at = offsetof(typename G::event_header, event_time);
        const uint32_t up = d.timeup != 0 ? d.timeup : velk_test::event_time(f.run, d.event).timeup + 151;
        for (const velk_test::record_layout& rec : f.layout.records) {
            if (rec.event != d.event) continue;
            velk_test::poke_be32(f.layout.path, int64_t(rec.evhd + at), up);
            velk_test::poke_be32(f.layout.path, int64_t(rec.evhd + at + 4), d.timelow);
        }
        ASSERT_EQ(f.load(), 0);
        typename TestFixture::R r(&f.set, "A", -1);
        step_one_event(r);
        ASSERT_EQ(start_and_wait(r), 0);
        for (int way : {VELK_DAQ_READ_CHAN_EVENT_NEXT, VELK_DAQ_READ_CHAN_EVENT_PREV}) {
            std::set<uint64_t> seen;
            typename TestFixture::E* e = nullptr;
            int st = r.get_chan_data(nullptr, &e, way > 0 ? VELK_DAQ_READ_CHAN_EVENT_FIRST : VELK_DAQ_READ_CHAN_EVENT_LAST);
            int steps = 0;
            for (; st == 0 && steps <= r.out_total; ++steps) {
                EXPECT_TRUE(seen.insert(e->event_id.event_number).second) << "met twice: " << e->event_id.event_number;
                st = r.get_chan_data(nullptr, &e, way);
            }
            EXPECT_LE(steps, r.out_total);
        }
        r.clean();
    }
}

// --------------------------------------------------------- diagnostics -----

std::string printed_by(const std::function<void()>& f) {
    testing::internal::CaptureStdout();
    f();
    return testing::internal::GetCapturedStdout();
}

size_t count_of(const std::string& s, const std::string& what) {
    size_t n = 0;
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
    return n;
}

TYPED_TEST(ReadChanLookupTest, Prints) {
    using G = TypeParam;
    typename TestFixture::R r(&this->f.set, "B", 2);
    EXPECT_EQ(printed_by([&] { r.print_cdt_entry(); }), "print_cdt_entry(): CDT is not initialized\n");
    EXPECT_EQ(printed_by([&] { r.print_time_limits(); }), "B:2 First:  Unknown\nB:2 Last :  Unknown\n");
    EXPECT_EQ(printed_by([&] { r.print_chan_descr(); }), "B NO DESCRIPTION SET\n");
    ASSERT_EQ(start_and_wait(r), 0);
    EXPECT_EQ(printed_by([&] { r.print_cdt_entry(); }), "[1]\tKey:2\tChan:B\tCount:10\tEvents:TRIGGER\n");
    const std::string limits = printed_by([&] { r.print_time_limits(); });
    EXPECT_EQ(limits.rfind("B:2 First:  EventID: 1 Time: ", 0), 0u) << limits;
    EXPECT_NE(limits.find("B:2 Last :  EventID: 19 Time: "), std::string::npos) << limits;
    const std::string ecp = printed_by([&] { r.print_event_chan_pointers_entry(); });
    EXPECT_EQ(ecp.rfind(G::is_2024 ? "=================ECP(2024)=enrty= cdtl:1" : "=================ECP=enrty= cdtl:1", 0),
              0u)
        << ecp;
    EXPECT_EQ(count_of(ecp, "("), size_t(10) + (G::is_2024 ? 2 : 0));
    EXPECT_NE(ecp.find(G::is_2024 ? "==========END=OF=ECP(2024)=enrty=======\n" : "==========END=OF=ECP=enrty=======\n"),
              std::string::npos);
    const char* heads[] = {"EVENT HEADERS", "SB HEADERS", "CHANNEL HEADERS", "CHANNEL======"};
    const std::function<void()> prints[] = {[&] { r.print_event_headers(); }, [&] { r.print_server_block_headers(); },
                                            [&] { r.print_channel_headers(); }, [&] { r.print_channel(); }};
    for (int k = 0; k < 4; ++k) {
        const std::string s = printed_by(prints[k]);
        if (G::is_legacy) {
            EXPECT_EQ(s, "");  // the legacy reader has no header prints
            continue;
        }
        EXPECT_EQ(s.rfind("=================" + std::string(heads[k]), 0), 0u) << s;
        EXPECT_NE(s.find("==========END=OF="), std::string::npos);
        const time_stamp t = velk_test::event_time(this->f.run, 3);
        EXPECT_NE(s.find("\n3 " + std::to_string(t.timeup) + ":" + std::to_string(t.timelow) + "\n"), std::string::npos)
            << s;
    }
    r.clean();
}

TYPED_TEST(ReadChanLookupTest, CopiedDescription) {
    this->f.run.descriptions = true;
    std::vector<velk_test::file_layout> l;
    velk_test::write_run(this->f.run, &l);
    ASSERT_EQ(this->f.load(nullptr, 1), 0);
    const chan_descr_2010* d = nullptr;
    for (const chan_descr_2010* c : *this->f.set.get_descr_list())
        if (std::string(c->prop_name) == "A") d = c;
    ASSERT_NE(d, nullptr);
    typename TestFixture::R r(&this->f.set, "A", -1, d);
    const std::string s = printed_by([&] { r.print_chan_descr(); });
    EXPECT_EQ(s.find("NO DESCRIPTION SET"), std::string::npos);
    EXPECT_NE(s.find("A"), std::string::npos);
    EXPECT_NE(s.find("VALID"), std::string::npos) << s;  // the copied bit description
    r.clean_descr();
    r.clean();
}

}  // namespace
