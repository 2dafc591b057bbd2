// Parallel decoding of the channel reader, for every generation: start's
// results, the worker-count rules, every entry filled exactly once with
// either basket addressing, the master signal that always comes, bounded
// loss around damaged events, and start/clean cycles with workers still
// decoding, and readers sharing the decode pool.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "byte_order.h"
#include "read_chan_test_support.h"
#include "sanitizers.h"
#include "sink_capture.h"
#include "velk_alloc.h"

namespace {

using namespace rc_test;

template <class G>
class ReadChanDecodeTest : public ::testing::Test {
protected:
    using R = velk_daq_read_chan_t<G>;
    using E = typename G::channel_entry;

    // Overwrites a 32-bit field of dictionary entry `index`.
    static void poke_cdt(const velk_test::file_layout& f, size_t index, size_t field, uint32_t v) {
        const uint64_t at = offsetof(typename G::cdt_table, channel_entry) + index * sizeof(typename G::cdt_entry) + field;
        std::vector<uint8_t> b(4);
        velk_bo::store_be32(b.data(), v);
        velk_test::corrupt_table(f, velk_test::table_id::cdt, at, b);
    }
    static void poke_count(const velk_test::file_layout& f, size_t index, uint32_t v) {
        poke_cdt(f, index, offsetof(typename G::cdt_entry, count), v);
    }
    static void poke_dtype_mask(const velk_test::file_layout& f, size_t index, uint32_t v) {
        poke_cdt(f, index, offsetof(typename G::cdt_entry, dtype_mask), v);
    }
};

TYPED_TEST_SUITE(ReadChanDecodeTest, all_generations);

TYPED_TEST(ReadChanDecodeTest, StartRefusesWhatItCannotRead) {
    using R = typename TestFixture::R;
    loaded_file<TypeParam> f({chan("A", VELK_BLOCK_SPECT_FLOAT), chan("B", VELK_BLOCK_SPECT_INT16)}, 4);
    {  // not initialised: no set, or no name; the master is signalled all the same
        testing::internal::CaptureStdout();
        R no_set(nullptr, "A", -1);
        R no_name(&f.set, "", -1);  // the set is not loaded either
        EXPECT_EQ(start_and_wait(no_set), VELK_DAQ_READ_CHAN_NOT_INIT);
        EXPECT_EQ(start_and_wait(no_name), VELK_DAQ_READ_CHAN_NOT_INIT);
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_NE(printed.find("start() A"), std::string::npos) << printed;
        EXPECT_NE(printed.find("not initialized"), std::string::npos);
    }
    ASSERT_EQ(f.load(), 0);
    {
        testing::internal::CaptureStdout();
        R absent(&f.set, "NOPE", -1);
        EXPECT_EQ(start_and_wait(absent), VELK_DAQ_READ_CHAN_NOT_FOUND);
        EXPECT_NE(testing::internal::GetCapturedStdout().find(": channel not found"), std::string::npos);
        typename R::channel_entry* e = nullptr;
        testing::internal::CaptureStdout();
        EXPECT_EQ(absent.get_chan_data(nullptr, &e, VELK_DAQ_READ_CHAN_EVENT_FIRST), VELK_DAQ_READ_CHAN_NOT_INIT);
        EXPECT_NE(testing::internal::GetCapturedStdout().find("get_chan_data() NOPE"), std::string::npos);
    }
    // A table fetched by list holds no column for a channel left out of it.
    const std::vector<std::string> only_a{"A"};
    ASSERT_EQ(f.load(&only_a), 0);
    R left_out(&f.set, "B", -1);
    EXPECT_EQ(start_and_wait(left_out), VELK_DAQ_READ_CHAN_NOT_FOUND);
    R listed(&f.set, "A", -1);
    EXPECT_EQ(start_and_wait(listed), 0);
    EXPECT_EQ(listed.out_total, 4);
    EXPECT_EQ(start_and_wait(listed), VELK_DAQ_READ_CHAN_INTERN_ERROR);  // already running
    listed.clean();
}

// The slicer launches readers ahead only where starts_quietly says so: its
// answer must be whether a reader made and started there says anything.
TYPED_TEST(ReadChanDecodeTest, StartsQuietlyTellsWhetherAStartSpeaks) {
    using R = typename TestFixture::R;
    using set_t = velk_file_get_tables_t<TypeParam>;
    loaded_file<TypeParam> f({chan("A", VELK_BLOCK_SPECT_FLOAT), chan("B", VELK_BLOCK_SPECT_INT16)}, 4);
    loaded_file<TypeParam> odd({chan("A", VELK_BLOCK_SPECT_FLOAT), chan("B", VELK_BLOCK_SPECT_INT16)}, 4);
    TestFixture::poke_count(odd.layout, 0, 0);  // A: no events
    set_t empty, only_a;
    const std::vector<std::string> a{"A"};
    ASSERT_EQ(f.load(), 0);
    ASSERT_EQ(odd.load(), 0);
    ASSERT_EQ(only_a.get_all_tables(f.layout.path, 0, &a), 0);
    const struct {
        const char* what;
        set_t* set;
        const char* name;
        bool quiet;
    } cases[] = {
        {"listed", &f.set, "A", true},
        {"absent", &f.set, "NOPE", false},
        {"in the list", &only_a, "A", true},
        {"left out of the list", &only_a, "B", false},
        {"no events", &odd.set, "A", true},
        {"set not loaded", &empty, "A", false},
        {"no set", nullptr, "A", false},
        {"no name", &f.set, "", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(R::starts_quietly(c.set, c.name), c.quiet) << c.what;
        sink_test::collector said;
        said.install();
        {
            R r(c.set, c.name, -1);
            EXPECT_NE(start_and_wait(r), 99) << c.what;
            r.clean();
        }
        velk_set_message_sink(nullptr, nullptr);
        EXPECT_EQ(said.lines.empty(), c.quiet) << c.what << ": " << sink_test::joined(said.lines, VELK_MSG_STDOUT)
                                               << sink_test::joined(said.lines, VELK_MSG_STDERR);
    }
    only_a.clean_up();
}

TYPED_TEST(ReadChanDecodeTest, AChannelWithoutEventsIsDoneAtOnce) {
    loaded_file<TypeParam> f({chan("A", VELK_BLOCK_SPECT_FLOAT)}, 4);
    TestFixture::poke_count(f.layout, 0, 0);
    ASSERT_EQ(f.load(), 0);
    typename TestFixture::R r(&f.set, "A", -1);
    pthread_mutex_t* m = nullptr;
    pthread_cond_t* c = nullptr;
    int* n = nullptr;
    EXPECT_EQ(r.start(&m, &c, &n), 0);
    EXPECT_EQ(*n, 1);  // signalled once, before start returned
    EXPECT_TRUE(wait_master(m, c, n));
    EXPECT_EQ(r.out_total, 0);
    EXPECT_TRUE(r.is_done());
    EXPECT_EQ(r.get_launched_threads(), 0);
    r.clean();
}

TYPED_TEST(ReadChanDecodeTest, GetChanDataBeforeStartAndAfterClean) {
    using R = typename TestFixture::R;
    loaded_file<TypeParam> f({chan("A", VELK_BLOCK_SPECT_FLOAT, compression::zlib)}, 6);
    ASSERT_EQ(f.load(), 0);
    R r(&f.set, "A", -1);
    typename R::channel_entry* e = nullptr;
    testing::internal::CaptureStdout();
    EXPECT_EQ(r.get_chan_data(nullptr, &e, VELK_DAQ_READ_CHAN_EVENT_FIRST), VELK_DAQ_READ_CHAN_NOT_INIT);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("not initialized"), std::string::npos);
    ASSERT_EQ(start_and_wait(r), 0);
    EXPECT_EQ(r.get_chan_data(nullptr, &e, VELK_DAQ_READ_CHAN_EVENT_FIRST), 0);
    r.clean();
    EXPECT_EQ(r.get_cfg(), nullptr);
    EXPECT_EQ(r.out_total, 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(r.get_chan_data(nullptr, &e, VELK_DAQ_READ_CHAN_EVENT_FIRST), VELK_DAQ_READ_CHAN_NOT_INIT);
    EXPECT_EQ(start_and_wait(r), VELK_DAQ_READ_CHAN_NOT_INIT);
    testing::internal::GetCapturedStdout();
}

// Every entry is filled exactly once, in file order, by any number of
// workers, with the baskets mapped (full table) or copied (table by list).
TYPED_TEST(ReadChanDecodeTest, EveryEntryFilledExactlyOnce) {
    loaded_file<TypeParam> f({chan("A", VELK_BLOCK_SPECT_FLOAT, compression::zlib), chan("B", VELK_BLOCK_SPECT_INT16)},
                             200);
    const std::vector<uint64_t>& events = f.channel("A").events;
    const std::vector<std::string> list{"B", "A"};
    for (const std::vector<std::string>* l : {static_cast<const std::vector<std::string>*>(nullptr), &list}) {
        ASSERT_EQ(f.load(l), 0);
        for (int workers : {1, 3, 10}) {
            SCOPED_TRACE(std::to_string(workers) + (l != nullptr ? " workers, by list" : " workers"));
            typename TestFixture::R r(&f.set, "A", -1);
            ASSERT_FALSE(r.set_number_of_threads(workers));
            step_one_event(r);
            ASSERT_EQ(start_and_wait(r), 0);
            EXPECT_TRUE(r.is_done());
            EXPECT_EQ(r.out_total, 200);
            EXPECT_EQ(r.get_launched_threads(), workers);
            int last = 0;
            EXPECT_EQ(walk_forward(r, &last), events);
            EXPECT_EQ(last, VELK_DAQ_READ_CHAN_OUT_OF_WINDOW);
            std::set<uint64_t> blocks;
            for (uint64_t ev : events) {
                const auto* e = by_number(r, ev);
                ASSERT_NE(e, nullptr);
                EXPECT_EQ(value_at<float>(data_of<TypeParam>(e), 1), velk_test::expected_float(ev, 0, 1));
                blocks.insert(e->sbchdata[0].chhd);
                blocks.insert(e->sbchdata[0].evhd);
                blocks.insert(e->sbchdata[0].sbhd);
            }
            EXPECT_EQ(blocks.size(), 3 * events.size());  // no entry shares a block with another
            r.clean();
        }
    }
}

struct count_case {
    const char* label;
    int type;
    int evtype;           // -1: the type's default (TRIGGER, a local event)
    int events;
    int max;              // set_max_number_of_threads, 0: not called
    uint32_t dtype_mask;  // poked into the dictionary when not ~0
    int chosen;
    int launched;
};

const count_case kCounts[] = {
    {"single channel, local event", VELK_BLOCK_SPECT_FLOAT, -1, 12, 0, ~0u, 4, 4},
    {"single channel, machine event", VELK_BLOCK_SPECT_FLOAT, 2, 12, 0, ~0u, 2, 2},
    {"single channel, global event", VELK_BLOCK_SPECT_FLOAT, 3, 12, 0, ~0u, 1, 1},
    {"device of 4", VELK_BLOCK_DEV_FLOAT_4, -1, 12, 0, ~0u, 8, 8},
    {"device of 8, bounded", VELK_BLOCK_DEV_FLOAT_8, -1, 12, 0, ~0u, 10, 10},
    {"image", VELK_BLOCK_IMAGE, -1, 12, 0, ~0u, 10, 10},
    {"extended image, at most 4", VELK_BLOCK_IMAGE_EXT, -1, 12, 4, ~0u, 4, 4},
    {"image, 5 events", VELK_BLOCK_IMAGE, -1, 5, 0, ~0u, 10, 5},
    {"no type information", VELK_BLOCK_SPECT_FLOAT, -1, 12, 0, 0u, 6, 6},
    {"no type information, at most 5", VELK_BLOCK_SPECT_FLOAT, -1, 12, 5, 0u, 5, 5},
    {"the highest type bit decides", VELK_BLOCK_SPECT_FLOAT, -1, 12, 0,
     (1u << VELK_BLOCK_SPECT_FLOAT) | (1u << 13) | (1u << 15), 8, 8},
};

TYPED_TEST(ReadChanDecodeTest, WorkerCountFollowsTheChannel) {
    for (const count_case& k : kCounts) {
        SCOPED_TRACE(k.label);
        channel_spec c = chan("C", k.type);
        c.evtype = k.evtype;
        c.width = c.height = 4;
        loaded_file<TypeParam> f({c}, k.events);
        if (k.dtype_mask != ~0u) {
            TestFixture::poke_dtype_mask(f.layout, 0, k.dtype_mask);
        }
        ASSERT_EQ(f.load(), 0);
        typename TestFixture::R r(&f.set, "C", -1);
        if (k.max != 0) {
            ASSERT_FALSE(r.set_max_number_of_threads(k.max));
        }
        ASSERT_EQ(start_and_wait(r), 0);
        EXPECT_EQ(r.get_number_of_threads(), k.chosen);
        EXPECT_EQ(r.get_launched_threads(), k.launched);
        EXPECT_TRUE(r.is_done());
        r.clean();
    }
}

TYPED_TEST(ReadChanDecodeTest, ThreadSettings) {
    loaded_file<TypeParam> f({chan("C", VELK_BLOCK_IMAGE)}, 12);
    ASSERT_EQ(f.load(), 0);
    typename TestFixture::R r(&f.set, "C", -1);
    for (int bad : {0, 11, -1}) {
        EXPECT_TRUE(r.set_number_of_threads(bad));
        EXPECT_TRUE(r.set_max_number_of_threads(bad));
    }
    EXPECT_EQ(r.get_number_of_threads(), 0);
    ASSERT_FALSE(r.set_max_number_of_threads(2));
    ASSERT_FALSE(r.set_number_of_threads(3));  // a set count is used unchanged
    ASSERT_EQ(start_and_wait(r), 0);
    EXPECT_EQ(r.get_launched_threads(), 3);
    r.clean();
}

// When every worker ends on an error, the last one to end signals the
// master; lookups then answer NO_DATA.
TYPED_TEST(ReadChanDecodeTest, MasterIsSignalledWhenAllWorkersGiveUp) {
    loaded_file<TypeParam> f({chan("Z", VELK_BLOCK_SPECT_FLOAT, compression::zlib)}, 20);
    for (uint64_t d : f.channel("Z").data) velk_test::poke_be32(f.layout.path, int64_t(d), 8);  // no known compressor
    ASSERT_EQ(f.load(), 0);
    typename TestFixture::R r(&f.set, "Z", -1);
    ASSERT_FALSE(r.set_number_of_threads(4));
    testing::internal::CaptureStdout();
    EXPECT_EQ(start_and_wait(r), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(r.is_done());
    typename TestFixture::E* e = nullptr;
    EXPECT_EQ(r.get_chan_data(nullptr, &e, VELK_DAQ_READ_CHAN_EVENT_FIRST), VELK_DAQ_READ_CHAN_NO_DATA);
    EXPECT_EQ(e, nullptr);
    r.clean();
}

// Damaged events in the middle and at both ends cost only themselves: every
// other event comes back in order, both ways, and the window spans the
// decoded ones.
TYPED_TEST(ReadChanDecodeTest, DamagedEventsCostOnlyThemselves) {
    using R = typename TestFixture::R;
    loaded_file<TypeParam> f({chan("Z", VELK_BLOCK_SPECT_FLOAT, compression::zlib)}, 30);
    const velk_test::channel_layout& c = f.channel("Z");
    velk_test::set_ecpt_entry(f.layout, 0, 0, velk_test::ecpt_field::evhd, f.layout.sbh_basket.pos);
    velk_test::set_ecpt_entry(f.layout, 0, 15, velk_test::ecpt_field::chhd, f.layout.size + 64);
    velk_test::corrupt(f.layout.path, int64_t(c.data[29] + 12), {0xde, 0xad, 0xbe, 0xef, 0xde, 0xad});
    std::vector<uint64_t> kept;
    for (size_t n = 0; n < c.events.size(); ++n)
        if (n != 0 && n != 15 && n != 29) kept.push_back(c.events[n]);
    ASSERT_EQ(f.load(), 0);
    R r(&f.set, "Z", -1);
    step_one_event(r);
    testing::internal::CaptureStdout();
    ASSERT_EQ(start_and_wait(r), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(r.is_done());
    int last = 0;
    EXPECT_EQ(walk_forward(r, &last), kept);
    EXPECT_EQ(last, VELK_DAQ_READ_CHAN_OUT_OF_WINDOW);
    std::vector<uint64_t> back;
    typename R::channel_entry* e = nullptr;
    int st = r.get_chan_data(nullptr, &e, VELK_DAQ_READ_CHAN_EVENT_LAST);
    while (st == 0 && back.size() < 100) {
        back.push_back(e->event_id.event_number);
        st = r.get_chan_data(nullptr, &e, VELK_DAQ_READ_CHAN_EVENT_PREV);
    }
    EXPECT_EQ(std::vector<uint64_t>(back.rbegin(), back.rend()), kept);
    typename R::time_id first{}, lastid{};
    r.get_time_limits(&first, &lastid);
    EXPECT_EQ(first.event_number, kept.front());
    EXPECT_EQ(lastid.event_number, kept.back());
    EXPECT_EQ(by_number(r, c.events[15]), nullptr);
    for (uint64_t ev : kept) EXPECT_NE(by_number(r, ev), nullptr) << ev;
    r.clean();
}

// A worker whose allocation fails gives up, yet the events it had taken from
// the counter together with the failing one are still decoded: while other
// workers remain, each failed allocation costs at most its own event.
TYPED_TEST(ReadChanDecodeTest, AWorkerThatGivesUpCostsOnlyItsEvent) {
    using R = typename TestFixture::R;
    loaded_file<TypeParam> f({chan("A", VELK_BLOCK_SPECT_FLOAT, compression::zlib)}, 200);
    const std::vector<uint64_t>& events = f.channel("A").events;
    ASSERT_EQ(f.load(), 0);
    const auto read = [&](uint64_t fail, std::vector<uint64_t>* got) {
        R r(&f.set, "A", -1);
        EXPECT_FALSE(r.set_number_of_threads(4));
        step_one_event(r);
        velk_alloc_fail_at(fail);
        testing::internal::CaptureStdout();
        const int rc = start_and_wait(r);
        testing::internal::GetCapturedStdout();
        const uint64_t made = velk_alloc_fail_at(0);
        int last = 0;
        if (rc == 0) *got = walk_forward(r, &last);
        r.clean();
        return rc == 0 ? made : 0;
    };
    std::vector<uint64_t> got;
    const uint64_t made = read(0, &got);
    ASSERT_EQ(got, events);
    for (uint64_t n = 1; n <= made; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(made) + " fails");
        got.clear();
        if (read(n, &got) == 0) continue;  // the start itself failed
        EXPECT_GE(got.size() + 1, events.size());
    }
}

// Many start/clean cycles with ten workers; every other clean comes while
// the workers are still decoding.
TYPED_TEST(ReadChanDecodeTest, StartCleanCyclesWithWorkersRunning) {
    loaded_file<TypeParam> f({chan("A", VELK_BLOCK_SPECT_FLOAT, compression::lzo)}, 300);
    ASSERT_EQ(f.load(), 0);
    for (int cycle = 0; cycle < 40; ++cycle) {
        typename TestFixture::R r(&f.set, "A", -1);
        ASSERT_FALSE(r.set_number_of_threads(10));
        if (cycle % 2 == 0) {
            ASSERT_EQ(r.start(), 0);
        } else {
            ASSERT_EQ(start_and_wait(r), 0);
            EXPECT_TRUE(r.is_done());
            ASSERT_NE(by_number(r, f.channel("A").events[299]), nullptr);
        }
        r.clean();
    }
}

// Readers decode side by side in the one pool of the process, with more
// tasks than its threads: a reader cleaned while its tasks still wait in the
// queue takes them back, and the others decode every entry regardless.
TYPED_TEST(ReadChanDecodeTest, ReadersShareThePoolAndCleanWhileQueued) {
    using R = typename TestFixture::R;
    loaded_file<TypeParam> f({chan("A", VELK_BLOCK_SPECT_FLOAT, compression::zlib)}, 120);
    ASSERT_EQ(f.load(), 0);
    const std::vector<uint64_t>& events = f.channel("A").events;
    for (int round = 0; round < 5; ++round) {
        std::vector<std::unique_ptr<R>> readers;
        for (int k = 0; k < 16; ++k) {
            readers.push_back(std::make_unique<R>(&f.set, "A", -1));
            ASSERT_FALSE(readers.back()->set_number_of_threads(10));
            step_one_event(*readers.back());
        }
        struct signal {
            size_t k;
            pthread_mutex_t* m = nullptr;
            pthread_cond_t* c = nullptr;
            int* n = nullptr;
        };
        std::vector<signal> waited;
        for (size_t k = 0; k < readers.size(); ++k) {
            if (k % 2 == 0) {
                ASSERT_EQ(readers[k]->start(), 0);
                continue;
            }
            signal s{k};
            ASSERT_EQ(readers[k]->start(&s.m, &s.c, &s.n), 0);
            waited.push_back(s);
        }
        for (size_t k = 0; k < readers.size(); k += 2) readers[k]->clean();
        for (const signal& s : waited) {
            R& r = *readers[s.k];
            ASSERT_TRUE(wait_master(s.m, s.c, s.n)) << s.k;
            EXPECT_TRUE(r.is_done()) << s.k;
            int last = 0;
            EXPECT_EQ(walk_forward(r, &last), events) << s.k;
            const auto* e = by_number(r, events[77]);
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(value_at<float>(data_of<TypeParam>(e), 1), velk_test::expected_float(events[77], 0, 1));
            r.clean();
        }
    }
}

// A process that forks after reading: the child has none of the parent's
// pool threads, and its readers still decode (with a pool of its own) and
// signal their master.
TYPED_TEST(ReadChanDecodeTest, AChildOfForkDecodesWithItsOwnPool) {
#if defined(VELK_TEST_TSAN)
    GTEST_SKIP() << "ThreadSanitizer does not follow threads made after a fork";
#else
    using R = typename TestFixture::R;
    loaded_file<TypeParam> f({chan("A", VELK_BLOCK_SPECT_FLOAT, compression::zlib)}, 40);
    ASSERT_EQ(f.load(), 0);
    const std::vector<uint64_t>& events = f.channel("A").events;
    {
        R r(&f.set, "A", -1);
        step_one_event(r);
        ASSERT_EQ(start_and_wait(r), 0);
        r.clean();
    }
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        R r(&f.set, "A", -1);
        step_one_event(r);
        int last = 0;
        const bool ok = start_and_wait(r) == 0 && walk_forward(r, &last) == events;
        r.clean();
        _exit(ok ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
#endif
}

}  // namespace
