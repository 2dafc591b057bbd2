// Allocation failures: the n-th allocation of the library's buffers fails
// (velk_alloc_fail_at), swept over every allocation a small read makes (table
// loads, reader start, decoding, delivery into result copies, the cursor on
// every delivery). Each failure must end in a failure code or a message, or
// cost no event at all; nothing may crash or leak (the sanitizer builds run
// this too), and the next read of the same files delivers everything.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "reader_test_support.h"
#include "velk_alloc.h"
#include "velk_daq_getdata.h"

namespace {

using reader_test::Generations;
using reader_test::gen_names;

struct read_result {
    std::set<std::pair<std::string, uint64_t>> got;
    int status = 0;         // the answer that ended the read
    std::string messages;   // standard output and error
};

template <class G>
class AllocFailure : public ::testing::Test {
protected:
    void SetUp() override {
        run.gen = velk_test::generation_of<G>();
        run.dir = dir.path();
        run.files = 2;
        run.events_per_file = 3;
        auto c = [](const char* n, int type, velk_test::compression z, int every) {
            velk_test::channel_spec s = reader_test::chan(n, type, every, 0, z);
            s.samples = 4;
            return s;
        };
        run.channels = {c("WAV", VELK_BLOCK_SPECT_FLOAT, velk_test::compression::zlib, 1),
                        c("CNT", VELK_BLOCK_SPECT_INT16, velk_test::compression::lzo, 2),
                        c("DEV", VELK_BLOCK_DEV_FLOAT_4, velk_test::compression::plain, 1),
                        c("TEMP", VELK_ENV_BLOCK, velk_test::compression::plain, 2)};
        files = velk_test::write_run(run);
    }

    static int set_res(velk_daq_getdata& c, std::vector<typename G::channel_entry*>* l) {
        if constexpr (G::is_2024)
            return c.SetRes_2024(l);
        else
            return c.SetRes(l);
    }

    read_result read() {
        read_result res;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        {
            velk_daq_reader_t<G> r;
            std::vector<daq_channel_entry> chans = {{"WAV", {}}, {"CNT;c", {}}, {"DEV:1", {}}, {"TEMP", {}}};
            std::vector<daq_channel_entry*> ptrs;
            for (auto& ch : chans) ptrs.push_back(&ch);
            int st = r.init(&files, &ptrs);
            if (st == 0) st = r.start();
            std::vector<typename G::channel_entry*> out;
            velk_daq_getdata cur(G::is_2024);
            for (int n = 0; st == 0 && n < 100; ++n) {
                st = r.get_data(nullptr, &out, VELK_DAQ_READ_CHAN_EVENT_NEXT);
                if (st != 0) break;
                for (const auto* e : out) res.got.insert({reader_test::fixture<G>::name_of(e), e->event_id.event_number});
                if (set_res(cur, &out) > 0)
                    for (int k = 0; k < cur.GetNchan(); ++k)
                        if (cur.SetChan(k) > 0) cur.GetSpect(0);
            }
            r.clean_up();
            res.status = st;
        }
        res.messages = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
        return res;
    }

    velk_test::temp_dir dir;
    velk_test::run_spec run;
    std::vector<std::string> files;
    reader_test::clock_shift clock{3600};
};

TYPED_TEST_SUITE(AllocFailure, Generations, gen_names);

TYPED_TEST(AllocFailure, EveryAllocationOfASmallReadFailsOnce) {
    velk_alloc_fail_at(0);
    const read_result full = this->read();
    const uint64_t made = velk_alloc_fail_at(0);
    ASSERT_EQ(full.status, VELK_DAQ_READER_OUT_OF_WINDOW);
    ASSERT_GT(made, 10u);
    printf("%llu allocations in the read\n", static_cast<unsigned long long>(made));
    for (uint64_t n = 1; n <= made; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(made) + " fails");
        velk_alloc_fail_at(n);
        const read_result r = this->read();
        velk_alloc_fail_at(0);
        const bool complete = r.got == full.got && r.status == VELK_DAQ_READER_OUT_OF_WINDOW;
        if (!complete) {
            const bool told = r.status != VELK_DAQ_READER_OUT_OF_WINDOW || r.messages != full.messages;
            EXPECT_TRUE(told) << "events lost without a failure code or message";
        }
        for (const auto& k : r.got) EXPECT_TRUE(full.got.count(k)) << k.first << " event " << k.second << " invented";
        const read_result again = this->read();
        EXPECT_EQ(again.got, full.got) << "the next read is not whole";
    }
}

}  // namespace
