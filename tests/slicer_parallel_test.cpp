// Channels decoding side by side: whatever the walk, the slicer delivers the
// same events with the same entries, byte for byte, prints the same lines and
// ends the same way as when every channel is started on its own at its
// switch; readers launched ahead are cleaned up safely in mid-walk.
#include <algorithm>
#include <iterator>
#include <sstream>
#include <thread>

#include "slicer_test_support.h"

namespace {

using namespace slicer_test;
using velk_test::compression;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

template <class G>
class SlicerParallel : public ::testing::Test {};
TYPED_TEST_SUITE(SlicerParallel, Generations, gen_names);

constexpr int until_end = -1;
constexpr int64_t last_event = -1;
constexpr int64_t into_third = -2;

// `times` get_data calls with op (until_end: until one returns nonzero); a
// reference event `ref` for the first of them: 0 none, last_event the run's
// last, into_third the second event of the third file.
struct call {
    int op;
    int64_t ref;
    int times;
};

struct walk_case {
    const char* name;
    std::vector<call> calls;
};

const walk_case walk_cases[] = {
    {"forwards", {{VELK_DAQ_READ_CHAN_EVENT_NEXT, 0, until_end}}},
    {"backwards_from_last",
     {{VELK_DAQ_READ_CHAN_EVENT_NEXT, 0, 1}, {VELK_DAQ_READ_CHAN_EVENT_LAST, last_event, 1},
      {VELK_DAQ_READ_CHAN_EVENT_PREV, 0, until_end}}},
    {"back_and_forth",
     {{VELK_DAQ_READ_CHAN_EVENT_NEXT, 0, 16}, {VELK_DAQ_READ_CHAN_EVENT_PREV, 0, 9},
      {VELK_DAQ_READ_CHAN_EVENT_NEXT, 0, until_end}}},
    {"jump_over_a_file",
     {{VELK_DAQ_READ_CHAN_EVENT_NEXT, 0, 2}, {VELK_DAQ_READ_CHAN_EVENT_NEXT, into_third, 1},
      {VELK_DAQ_READ_CHAN_EVENT_NEXT, 0, until_end}}},
    // A channel that moves on early (its file ends before the others') goes
    // back and forth until its new file has as many switches away as there
    // are channels: that file is released as specified, and with it the
    // readers the other channels had waiting on it.
    {"to_and_fro",
     {{VELK_DAQ_READ_CHAN_EVENT_NEXT, 0, 11}, {VELK_DAQ_READ_CHAN_EVENT_PREV, 0, 1},
      {VELK_DAQ_READ_CHAN_EVENT_NEXT, 0, 1}, {VELK_DAQ_READ_CHAN_EVENT_PREV, 0, 1},
      {VELK_DAQ_READ_CHAN_EVENT_NEXT, 0, 1}, {VELK_DAQ_READ_CHAN_EVENT_PREV, 0, 1},
      {VELK_DAQ_READ_CHAN_EVENT_NEXT, 0, 1}, {VELK_DAQ_READ_CHAN_EVENT_PREV, 0, 1},
      {VELK_DAQ_READ_CHAN_EVENT_NEXT, 0, until_end}}},
    // Ends while a channel has moved on early and the others' readers wait
    // ahead, not to be adopted.
    {"stopped_early", {{VELK_DAQ_READ_CHAN_EVENT_NEXT, 0, 11}}},
    {"stopped_sooner", {{VELK_DAQ_READ_CHAN_EVENT_NEXT, 0, 6}}},
};

// A run and the request read from it.
struct run_case {
    const char* name;
    int files, events;
    std::vector<velk_test::channel_spec> channels;
    std::vector<std::string> request;
    // Channels whose dictionary count is set to 0 in a file: (name, file).
    std::vector<std::pair<std::string, int>> emptied;
};

std::vector<run_case> run_cases() {
    const int upd_2010 = VELK_UPD_BLOCK_2010;
    return {
        {"gaps",
         4,
         12,
         {chan("A", VELK_BLOCK_SPECT_FLOAT, 1, 0, compression::zlib),
          chan("B", VELK_BLOCK_SPECT_INT16, 2, 1, compression::lzo), chan("C", VELK_BLOCK_SPECT_FLOAT, 3, 2),
          chan("S", upd_2010, 6, 3)},
         {"A", "B", "C", "S"},
         {}},
        // M is in events 1 and 13 only: the files 2 and 4 do not list it. Z
        // has no events in the first file (start moves it on), Y none in the
        // third; GHOST is in no file.
        {"missing",
         4,
         6,
         {chan("A", VELK_BLOCK_SPECT_FLOAT, 1, 0, compression::zlib), chan("M", VELK_BLOCK_SPECT_FLOAT, 12, 0),
          chan("Z", VELK_BLOCK_SPECT_INT32, 2, 0, compression::lzo), chan("Y", VELK_BLOCK_SPECT_FLOAT, 3, 1)},
         {"Z", "A", "GHOST", "M", "Y"},
         {{"Z", 0}, {"Y", 2}}},
        // Two members of a compressed device block, cut from a block decoded
        // into a worker's own buffer, beside whole blocks in the same chunks.
        {"members",
         3,
         9,
         {chan("D", VELK_BLOCK_DEV_INT16_8, 1, 0, compression::zlib), chan("A", VELK_BLOCK_SPECT_FLOAT, 2, 1, compression::zlib),
          chan("P", VELK_BLOCK_SPECT_INT16, 1, 0)},
         {"D:0", "A", "D:5", "P"},
         {}},
    };
}

template <class G>
void empty_channel(fixture<G>& f, const std::string& name, int file) {
    using E = typename G::cdt_entry;
    const auto& l = f.layouts[static_cast<size_t>(file)];
    const size_t col = static_cast<size_t>(l.channel(name) - l.channels.data());
    const uint64_t at = offsetof(typename G::cdt_table, channel_entry) + col * sizeof(E) + offsetof(E, count);
    velk_test::corrupt_table(l, velk_test::table_id::cdt, at, {0, 0, 0, 0});
}

template <class G>
void write_run(fixture<G>& f, const run_case& rc) {
    // The legacy update block has its own code.
    std::vector<velk_test::channel_spec> channels = rc.channels;
    if constexpr (G::is_legacy)
        for (auto& c : channels)
            if (c.type == VELK_UPD_BLOCK_2010) c.type = VELK_UPD_BLOCK;
    f.write(rc.files, rc.events, channels);
    for (const auto& [name, file] : rc.emptied) empty_channel(f, name, file);
    f.request(rc.request);
}

// What a whole walk gave: start, every call, the lines printed (sorted: the
// order between channels may differ), and the most readers ever ahead.
struct record {
    int start = 0;
    std::string not_found;
    std::vector<delivered> calls;
    std::vector<std::string> lines;
    int most_ahead = 0;
};

// The reader identifiers in the removal trace differ from run to run. The
// table sets' load trace comes from the prefetch worker, whose progress at
// clean_up is a matter of timing in either walk.
std::vector<std::string> sorted_lines(const std::string& out) {
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string l; std::getline(in, l);) {
        if (l.rfind("Length: ", 0) == 0) continue;
        if (l.rfind("DELETING read_chans[", 0) == 0) l = l.substr(0, l.rfind(' '));
        lines.push_back(l);
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

// With `capture` off the lines are not recorded (standard output is one for
// all threads).
template <class G>
record read_walk(fixture<G>& f, const walk_case& w, bool parallel, int synch, int debug, bool capture = true) {
    using F = fixture<G>;
    record rec;
    typename F::slicer_t sl;
    sl.set_parallel_start(parallel);
    sl.set_debug(debug);
    const int64_t n = f.run.events_per_file;
    auto ref_event = [&](int64_t ref) {
        return static_cast<uint64_t>(ref == last_event ? f.run.files * n : ref == into_third ? 2 * n + 2 : ref);
    };
    if (capture) CaptureStdout();
    if constexpr (G::is_legacy)
        rec.start = sl.init(f.files, &f.ptrs, 0);
    else
        rec.start = sl.init(&f.files, &f.ptrs, 0);
    if (rec.start == 0) rec.start = sl.set_synch_mode(synch);
    if (rec.start == 0) rec.start = sl.start();
    rec.not_found = sl.get_not_found_channels();
    for (const call& c : w.calls) {
        for (int k = 0; c.times == until_end ? k < 200 : k < c.times; ++k) {
            typename F::time_id id = f.id_of(ref_event(c.ref));
            rec.calls.push_back(F::fetch_from(sl, c.op, k == 0 && c.ref != 0 ? &id : nullptr));
            rec.most_ahead = std::max(rec.most_ahead, sl.get_readers_ahead());
            if (rec.calls.back().status != 0 && c.times == until_end) break;
        }
    }
    sl.clean_up();
    if (capture) rec.lines = sorted_lines(GetCapturedStdout());
    EXPECT_EQ(sl.get_readers_ahead(), 0);
    return rec;
}

// The lines printed by one walk and not the other.
::testing::AssertionResult same_lines(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    std::vector<std::string> only_a, only_b;
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(only_a));
    std::set_difference(b.begin(), b.end(), a.begin(), a.end(), std::back_inserter(only_b));
    if (only_a.empty() && only_b.empty()) return ::testing::AssertionSuccess();
    auto failure = ::testing::AssertionFailure();
    for (const auto& l : only_a) failure << "\n  only parallel:   " << l;
    for (const auto& l : only_b) failure << "\n  only sequential: " << l;
    return failure;
}

::testing::AssertionResult same_calls(const std::vector<delivered>& a, const std::vector<delivered>& b) {
    if (a.size() != b.size())
        return ::testing::AssertionFailure() << a.size() << " calls against " << b.size();
    for (size_t k = 0; k < a.size(); ++k) {
        const delivered &x = a[k], &y = b[k];
        if (x.status != y.status || x.event != y.event || x.time.timeup != y.time.timeup ||
            x.time.timelow != y.time.timelow || x.names != y.names || x.events != y.events || x.blocks != y.blocks)
            return ::testing::AssertionFailure() << "call " << k << ": status " << x.status << "/" << y.status
                                                 << ", event " << x.event << "/" << y.event << ", "
                                                 << x.names.size() << "/" << y.names.size() << " entries";
    }
    return ::testing::AssertionSuccess();
}

// Every run, walk, alignment mode and debug level 0 and 1: the walk with
// readers launched ahead gives what the walk one channel at a time gives.
TYPED_TEST(SlicerParallel, DeliversWhatASequentialWalkDelivers) {
    for (const run_case& rc : run_cases()) {
        SCOPED_TRACE(rc.name);
        fixture<TypeParam> f;
        write_run(f, rc);
        const int nchans = static_cast<int>(rc.request.size());
        for (int synch : {VELK_DAQ_SLICER_SYNCH_MODE_EVID, VELK_DAQ_SLICER_SYNCH_MODE_TIME}) {
            SCOPED_TRACE(synch == VELK_DAQ_SLICER_SYNCH_MODE_TIME ? "time" : "evid");
            for (const walk_case& w : walk_cases) {
                SCOPED_TRACE(w.name);
                for (int debug : {0, 1}) {
                    SCOPED_TRACE(debug);
                    const record seq = read_walk(f, w, false, synch, debug);
                    const record par = read_walk(f, w, true, synch, debug);
                    EXPECT_EQ(par.start, seq.start);
                    EXPECT_EQ(par.not_found, seq.not_found);
                    EXPECT_TRUE(same_calls(par.calls, seq.calls));
                    EXPECT_TRUE(same_lines(par.lines, seq.lines));
                    EXPECT_EQ(seq.most_ahead, 0);
                    EXPECT_LE(par.most_ahead, nchans);
                    if (w.calls.front().times == until_end) {
                        EXPECT_GT(par.most_ahead, 0);  // the readers did decode ahead
                    }
                }
            }
        }
    }
}

// Slicers on several threads at once share the process's decode pool and
// its recycled block memory: each delivers what one sequential walk
// delivers, byte for byte, whatever the others do meanwhile.
TYPED_TEST(SlicerParallel, SlicersOnSeveralThreadsDeliverWhatOneDelivers) {
    const std::vector<run_case> runs = run_cases();
    for (const run_case* rc : {&runs.front(), &runs.back()}) {
        SCOPED_TRACE(rc->name);
        fixture<TypeParam> f;
        write_run(f, *rc);
        const record seq = read_walk(f, walk_cases[0], false, VELK_DAQ_SLICER_SYNCH_MODE_EVID, 0);
        const record jumps = read_walk(f, walk_cases[3], false, VELK_DAQ_SLICER_SYNCH_MODE_EVID, 0);
        ASSERT_FALSE(seq.calls.empty());
        if (rc == &runs.back()) {
            EXPECT_EQ(seq.calls.front().names, (std::vector<std::string>{"D:0", "D:5", "P"}));  // A: every other event
        }
        std::vector<record> got(6);
        std::vector<std::thread> threads;
        for (size_t t = 0; t < got.size(); ++t)
            threads.emplace_back([&, t] {
                for (int round = 0; round < 3; ++round)  // later rounds on memory the others gave back
                    got[t] = read_walk(f, walk_cases[t % 2 == 0 ? 0 : 3], true, VELK_DAQ_SLICER_SYNCH_MODE_EVID, 0,
                                       false);
            });
        for (std::thread& th : threads) th.join();
        for (size_t t = 0; t < got.size(); ++t) {
            EXPECT_EQ(got[t].start, seq.start) << t;
            EXPECT_TRUE(same_calls(got[t].calls, t % 2 == 0 ? seq.calls : jumps.calls)) << t;
        }
    }
}

// The sequential walk itself is the specified one: every event of the gaps
// run once, in order, with the channels that hold it.
TYPED_TEST(SlicerParallel, SequentialWalkIsComplete) {
    fixture<TypeParam> f;
    const run_case rc = run_cases().front();
    write_run(f, rc);
    const record seq = read_walk(f, walk_cases[0], false, VELK_DAQ_SLICER_SYNCH_MODE_EVID, 0);
    ASSERT_EQ(seq.calls.size(), 49u);
    for (uint64_t e = 1; e <= 48; ++e) {
        EXPECT_EQ(seq.calls[e - 1].event, e);
        EXPECT_EQ(seq.calls[e - 1].names, expected_names(f, rc.request, e));
    }
    EXPECT_EQ(seq.calls.back().status, VELK_DAQ_SLICER_OUT_OF_WINDOW);
}

// clean_up in the middle of walks, while readers launched ahead (at start,
// since one channel has no events in the first file, and at file switches)
// still decode: the events before it come right and nothing is left running.
TYPED_TEST(SlicerParallel, CleanUpWhileReadersDecodeAhead) {
    fixture<TypeParam> f;
    auto wave = [](const char* name) {
        velk_test::channel_spec c = chan(name, VELK_BLOCK_SPECT_FLOAT, 1, 0, compression::zlib);
        c.samples = 4096;
        return c;
    };
    f.write(4, 60, {wave("W1"), wave("W2"), wave("W3"), chan("EARLY", VELK_BLOCK_SPECT_FLOAT, 7, 0),
                    chan("Z", VELK_BLOCK_SPECT_INT16, 1, 0, compression::lzo)});
    empty_channel(f, "Z", 0);
    f.request({"Z", "W1", "W2", "EARLY", "W3"});
    int ahead_at_clean_up = 0;
    for (int round = 0; round < 24; ++round) {
        ASSERT_EQ(f.init_and_start(), 0);
        const int calls = round % 4 == 0 ? 0 : (round * 37) % 230;
        for (int k = 0; k < calls; ++k) {
            const delivered d = f.fetch(VELK_DAQ_READ_CHAN_EVENT_NEXT);
            ASSERT_EQ(d.status, 0) << "round " << round << " call " << k;
            ASSERT_EQ(d.event, static_cast<uint64_t>(k + 1));
            ASSERT_EQ(d.names.front(), k < 60 ? "W1" : "Z");
        }
        // Z moved on at start: the others' readers wait on the second file,
        // and Z's on the third once its tables are loaded.
        if (calls == 0) {
            EXPECT_GE(f.s.get_readers_ahead(), 4);
            EXPECT_LE(f.s.get_readers_ahead(), 5);
        }
        ahead_at_clean_up += f.s.get_readers_ahead() > 0;
        f.s.clean_up();
        EXPECT_EQ(f.s.get_readers_ahead(), 0);
        EXPECT_TRUE(f.s.get_loaded_files().empty());
    }
    EXPECT_GE(ahead_at_clean_up, 6);
}

}  // namespace
