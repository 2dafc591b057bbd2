// While the workers decode, a lookup waited for with wait_answerable must
// answer what it answers once decoding has ended: a reader walked from its
// start on is compared, request by request, with one walked the same way
// after its master signal, on intact files and on files with events given
// up, duplicate or disordered numbers (where the walk waits for the whole
// file). The walks are the slicer's, by number and by time, and jumps.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>
#include <vector>

#include "read_chan_test_support.h"
#include "sink_capture.h"

namespace {

using namespace rc_test;

constexpr int kEvents = 240;
constexpr int kRounds = 4;

template <class G>
class ReadChanPrefixTest : public ::testing::Test {
protected:
    using R = velk_daq_read_chan_t<G>;
    using E = typename G::channel_entry;
    using id_t = typename G::time_id;

    // One request: without identifier, or from the entry handed out last,
    // by number or by time.
    enum class from { none, number, time };
    struct request {
        from ref;
        int op;
    };
    using answer = lookup_answer;

    // Asks `r` for q from its entry *last (kept up to date), after waiting
    // for the lookup when `wait`.
    static answer ask(R& r, const request& q, E** last, bool wait) {
        id_t id{};
        if (*last != nullptr && q.ref == from::number) id.event_number = (*last)->event_id.event_number;
        if (*last != nullptr && q.ref == from::time) id.time = (*last)->event_id.time;
        const id_t* p = q.ref == from::none ? nullptr : &id;
        if (wait) r.wait_answerable(p, q.op);
        E* e = nullptr;
        const int st = r.get_chan_data(const_cast<id_t*>(p), &e, q.op);
        if (e != nullptr) *last = e;
        return answer_of<G>(st, e);
    }

    static std::vector<request> requests() {
        using V = std::vector<request>;
        V q{{from::none, VELK_DAQ_READ_CHAN_EVENT_FIRST}};
        // The slicer's walks, by number and by time in turns of ten events,
        // each event asked for again.
        for (int n = 0; n < kEvents * 2 / 3; ++n) {
            q.push_back({n / 10 % 2 == 0 ? from::number : from::time, VELK_DAQ_READ_CHAN_EVENT_NEXT});
            q.push_back({from::none, VELK_DAQ_READ_CHAN_EVENT_CUR});
        }
        // Steps without identifier and every kind of request, at random.
        std::mt19937 rng(21);
        for (int k = 0; k < kEvents; ++k) {
            const from f = static_cast<from>(rng() % 3);
            q.push_back({f, int(rng() % 5) + VELK_DAQ_READ_CHAN_EVENT_FIRST});
        }
        return q;
    }

    static void configure(R& r, const time_stamp& tol, bool fix) {
        step_one_event(r);
        r.set_time_diff(&tol);
        r.set_by_time_fix(fix);
    }

    static void start(R& r, int workers) {
        r.set_number_of_threads(workers);
        pthread_mutex_t* m = nullptr;
        pthread_cond_t* c = nullptr;
        int* n = nullptr;
        ASSERT_EQ(r.start(&m, &c, &n), 0);
    }
};

TYPED_TEST_SUITE(ReadChanPrefixTest, all_generations);

TYPED_TEST(ReadChanPrefixTest, AnswersAsOnceDecoded) {
    using G = TypeParam;
    using T = TestFixture;
    const std::vector<typename T::request> asked = T::requests();
    for (const damage_case<G>& d : damages<G>(kEvents)) {
        SCOPED_TRACE(d.name);
        // Spectra of 1024 samples: the walk catches up with the decoding.
        loaded_file<G> f({velk_test::make_channel("A", VELK_BLOCK_SPECT_FLOAT, velk_test::compression::zlib, 1, 1024)},
                         kEvents);
        d.apply(f.layout);
        ASSERT_EQ(f.load(), 0);
        const sink_test::collecting quiet;  // legacy starts talk, and the damage costs events
        // The default tolerance, under the 100 ms period, with the by-time
        // correction; one that reaches two events on either side, without.
        for (const bool fix : {true, false}) {
            const time_stamp tol{0, fix ? 95000u : 250000u};
            SCOPED_TRACE(tol.timelow);
            typename T::R whole(&f.set, "A", -1);
            T::configure(whole, tol, fix);
            ASSERT_EQ(start_and_wait(whole), 0);
            std::vector<typename T::answer> want;
            typename T::E* last = nullptr;
            for (const auto& q : asked) want.push_back(T::ask(whole, q, &last, false));
            for (int round = 0; round < kRounds; ++round) {
                SCOPED_TRACE(round);
                typename T::R r(&f.set, "A", -1);
                T::configure(r, tol, fix);
                T::start(r, 1 + round % 2);
                last = nullptr;
                for (size_t k = 0; k < asked.size(); ++k) {
                    const auto got = T::ask(r, asked[k], &last, true);
                    ASSERT_TRUE(got == want[k]) << "request " << k << ": status " << got.status << " number "
                                                << got.number << ", once decoded " << want[k].status << " "
                                                << want[k].number;
                }
                r.clean();
            }
            whole.clean();
        }
    }
}

}  // namespace

// A reader launched ahead decodes half its file and waits there: lookups
// into the second half do not settle until it is let go, and a clean while
// its workers wait ends them.
namespace {

template <class G>
class ReadChanAheadTest : public ::testing::Test {};
TYPED_TEST_SUITE(ReadChanAheadTest, all_generations);

TYPED_TEST(ReadChanAheadTest, HalfAheadThenTheRest) {
    using G = TypeParam;
    using R = velk_daq_read_chan_t<G>;
    using E = typename G::channel_entry;
    loaded_file<G> f({velk_test::make_channel("A", VELK_BLOCK_SPECT_FLOAT, velk_test::compression::zlib, 1, 256)},
                     kEvents);
    ASSERT_EQ(f.load(), 0);
    const sink_test::collecting quiet;  // legacy starts talk
    R whole(&f.set, "A", -1);
    step_one_event(whole);
    ASSERT_EQ(start_and_wait(whole), 0);
    const std::vector<uint64_t> all = walk_forward(whole);
    whole.clean();
    for (bool release : {true, false}) {
        R r(&f.set, "A", -1);
        step_one_event(r);
        r.set_number_of_threads(2);
        r.set_decode_ahead(true);
        ASSERT_EQ(r.start(), 0);
        typename G::time_id mid{};
        mid.event_number = static_cast<typename G::event_number_t>(kEvents / 2);
        r.wait_answerable(&mid, VELK_DAQ_READ_CHAN_EVENT_CUR);  // the first half comes
        E* e = nullptr;
        EXPECT_EQ(r.get_chan_data(&mid, &e, VELK_DAQ_READ_CHAN_EVENT_CUR), 0);
        typename G::time_id last{};
        last.event_number = static_cast<typename G::event_number_t>(kEvents);
        // Whatever the time given, the second half stays undecoded.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(r.get_chan_data(&last, &e, VELK_DAQ_READ_CHAN_EVENT_CUR), VELK_DAQ_READ_CHAN_NO_DATA) << "held";
        EXPECT_FALSE(r.is_done());
        if (release) {
            r.set_decode_ahead(false);
            r.wait_answerable(nullptr, VELK_DAQ_READ_CHAN_EVENT_LAST);
            EXPECT_EQ(walk_forward(r), all);
        }
        r.clean();  // with its workers parked, or done
    }
}

}  // namespace
