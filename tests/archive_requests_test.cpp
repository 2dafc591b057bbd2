// Requests on an archive as the facility keeps one (archive_fixture.h),
// each compared with the writer's own list of events: every block of the
// window (or of the runs) that the archive holds is delivered exactly once
// and in order, whether the names come from a local scan of the data
// directory or from a catalogue that knows the whole archive, all but its
// last run, or all but its middle run. Only the damaged file's block is
// missing, and files of the other stream are never read.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "archive_fixture.h"
#include "reader_test_support.h"
#include "sink_capture.h"

namespace {

using archive_test::block;
using archive_test::T0;

struct request_case {
    const char* what;
    int64_t start, stop;  // seconds after T0; 0 and 0 (or a run request): no window
    uint32_t run_first, run_last;
};

const request_case cases[] = {
    {"a window inside a file", 35, 50, 0, 0},
    {"a window inside a run's long last file", 70, 90, 0, 0},
    {"across a file boundary", 20, 40, 0, 0},
    {"across a run boundary, beside the other stream", 100, 110, 0, 0},
    {"across the damaged file", 130, 170, 0, 0},
    {"the whole archive", -60, 400, 0, 0},
    {"runs 4711 to 4713", 0, 0, 4711, 4713},
    {"run 4712 alone", 0, 0, 4712, 0},
    {"runs 4711 and 4712 within a window across their boundary", 100, 110, 4711, 4712},
    {"runs 4712 to 4714, of which nobody holds 4714", 0, 0, 4712, 4714},
};

// Where the names come from: no catalogue, or one of these runs.
struct catalogue_case {
    const char* what;
    std::vector<uint32_t> runs;  // empty: no catalogue, the local scan
    int files_of_last = 3;       // of the last of them
};

const catalogue_case catalogues[] = {
    {"local scan", {}},
    {"catalogue of every run", {4711, 4712, 4713}},
    {"catalogue still at the last run's second file", {4711, 4712, 4713}, 2},
    {"catalogue without the last run", {4711, 4712}},
    {"catalogue without the middle run", {4711, 4713}},
};

// "" when `got` is `want`; else what is missing, what is extra (a block
// delivered twice counts once as extra) and where the order first breaks.
std::string delivery_mismatch(const std::vector<block>& got, const std::vector<block>& want) {
    if (got == want) return "";
    std::vector<block> sorted = got, missing, extra;
    std::sort(sorted.begin(), sorted.end());
    std::set_difference(want.begin(), want.end(), sorted.begin(), sorted.end(), std::back_inserter(missing));
    std::set_difference(sorted.begin(), sorted.end(), want.begin(), want.end(), std::back_inserter(extra));
    std::string text = std::to_string(got.size()) + " of " + std::to_string(want.size()) + " blocks;";
    auto list = [&](const char* what, const std::vector<block>& v) {
        if (v.empty()) return;
        text += std::string(" ") + what + ":";
        for (size_t i = 0; i < v.size() && i < 20; ++i) text += " " + v[i].channel + std::to_string(v[i].event);
        if (v.size() > 20) text += " ...";
    };
    list("missing", missing);
    list("extra", extra);
    const auto late = std::is_sorted_until(got.begin(), got.end());
    if (late != got.end()) text += " out of order at " + late->channel + std::to_string(late->event);
    return text;
}

struct walk_result {
    int init = 0, end = 0;
    std::vector<block> blocks;       // as delivered
    std::vector<std::string> files;  // the reader's list
    std::vector<velk_daq_reader_loss> losses;
    std::vector<sink_test::line> lines;
};

// What the account is to hold for the lost blocks `lost` of `file`: one
// record per channel of the events that failed the decode checks, or the
// file, not read, as one record. A file the list holds but cannot read is
// accounted for even where it had no event of the window (the legacy
// neighbour step adds a successor whatever it starts).
void expect_account(const walk_result& w, const std::string& file, const std::vector<block>& lost,
                    archive_test::damage d) {
    const bool listed = std::find(w.files.begin(), w.files.end(), file) != w.files.end();
    if (lost.empty() && !(d == archive_test::damage::tables && listed)) {
        EXPECT_TRUE(w.losses.empty()) << w.losses.front().file << ": " << w.losses.front().reason;
        return;
    }
    if (d == archive_test::damage::tables) {
        ASSERT_EQ(w.losses.size(), 1u);
        EXPECT_EQ(w.losses[0].file, file);
        EXPECT_TRUE(w.losses[0].kind == VELK_DAQ_LOSS_FILE_UNREADABLE || w.losses[0].kind == VELK_DAQ_LOSS_FILE_REFUSED)
            << w.losses[0].reason;
        return;
    }
    ASSERT_EQ(w.losses.size(), 1u);  // channel A's block of one event
    EXPECT_EQ(w.losses[0].kind, VELK_DAQ_LOSS_EVENTS_SKIPPED) << w.losses[0].reason;
    EXPECT_EQ(w.losses[0].file, file);
    EXPECT_EQ(w.losses[0].channel, lost[0].channel);
    EXPECT_EQ(w.losses[0].count, lost.size());
}

template <class G>
class ArchiveRequests : public ::testing::Test {
protected:
    reader_test::clock_shift clock{3600};  // the files count as closed
    velk_test::temp_dir tmp;

    static typename G::request request(const archive_test::archive& arch, const request_case& c,
                                       const std::string& cdir) {
        typename G::request q{};
        if (c.start != 0 || c.stop != 0) {
            q.start_time.time.timeup = uint32_t(T0 + c.start);
            q.stop_time.time.timeup = uint32_t(T0 + c.stop);
        }
        q.run_first = int(c.run_first);
        q.run_last = int(c.run_last);
        snprintf(q.exp_name, sizeof q.exp_name, "linac");
        snprintf(q.stream_name, sizeof q.stream_name, "main");
        q.cdir = cdir;
        q.ddir = arch.data_dir();
        q.time_diff = {0, 50000};
        q.period.event_number = 1;
        q.period.time = {0, 100000};
        q.synch_mode = VELK_DAQ_SLICER_SYNCH_MODE_EVID;
        return q;
    }

    // init, start and get_data to the end, with the account and the
    // messages collected.
    static walk_result walk(const typename G::request& q) {
        walk_result w;
        sink_test::collector sink;
        sink.install();
        velk_daq_reader_t<G> r;
        std::vector<daq_channel_entry> chans = {{"A", {}}, {"B", {}}};
        std::vector<daq_channel_entry*> list = {&chans[0], &chans[1]};
        w.init = r.init(&q, &list);
        for (int i = 0; i < r.get_number_of_files(); ++i) w.files.push_back(r.get_file_name(i));
        w.end = w.init != 0 ? w.init : r.start();
        std::vector<typename G::channel_entry*> out;
        for (int n = 0; w.end == 0 && n < 2000; ++n) {
            w.end = r.get_data(nullptr, &out, VELK_DAQ_READ_CHAN_EVENT_NEXT);
            for (size_t k = 0; w.end == 0 && k < out.size(); ++k)
                if (r.is_updated((*r.get_request_indices())[k]))
                    w.blocks.push_back({out[k]->event_id.event_number, reader_test::fixture<G>::name_of(out[k])});
        }
        w.losses = *r.get_losses();
        r.clean_up();
        velk_set_message_sink(nullptr, nullptr);
        w.lines = std::move(sink.lines);
        return w;
    }

    // The window in microseconds and the runs a case asks for.
    struct asked {
        int64_t start, stop;
        uint32_t run_lo, run_hi;
    };
    static asked asked_by(const request_case& c) {
        const bool window = c.start != 0 || c.stop != 0;
        const int64_t us = 1000000;
        const uint32_t last = c.run_last > c.run_first ? std::min<uint32_t>(c.run_last, 4713) : c.run_first;
        return {window ? (T0 + c.start) * us : 0, window ? (T0 + c.stop) * us : 0, c.run_first, last};
    }
};
TYPED_TEST_SUITE(ArchiveRequests, reader_test::Generations, reader_test::gen_names);

TYPED_TEST(ArchiveRequests, DeliverWhatTheArchiveHolds) {
    using archive_test::damage;
    for (const damage d : {damage::one_block, damage::tables}) {
        velk_test::temp_dir root;
        const archive_test::archive arch(root.path(), velk_test::generation_of<TypeParam>(), d);
        for (const catalogue_case& cat : catalogues) {
            const std::string cdir =
                cat.runs.empty() ? root.path() + "/none" : arch.catalogue(cat.runs, cat.files_of_last);
            for (const request_case& c : cases) {
                SCOPED_TRACE(std::string(d == damage::tables ? "tables damaged, " : "a block damaged, ") + cat.what +
                             ", " + c.what);
                const walk_result w = this->walk(this->request(arch, c, cdir));
                const auto a = this->asked_by(c);
                ASSERT_EQ(w.init, 0);
                EXPECT_EQ(w.end, VELK_DAQ_READER_OUT_OF_WINDOW);
                EXPECT_EQ(delivery_mismatch(w.blocks, arch.expected(a.start, a.stop, a.run_lo, a.run_hi)), "");
                expect_account(w, arch.damaged_file(), arch.losses(a.start, a.stop, a.run_lo, a.run_hi), d);
                for (const std::string& f : w.files) EXPECT_EQ(f.find("_dump_"), std::string::npos) << f;
                // The run nobody holds is named, and only it.
                std::vector<std::string> about_runs;
                for (const auto& l : w.lines)
                    if (l.text.find("::init() run") != std::string::npos) about_runs.push_back(l.text);
                if (c.run_last == 4714) {
                    ASSERT_EQ(about_runs.size(), 1u);
                    EXPECT_NE(about_runs[0].find("run 4714: no file"), std::string::npos) << about_runs[0];
                } else {
                    EXPECT_TRUE(about_runs.empty()) << about_runs.front();
                }
            }
        }
    }
}

// The fixture's own damage, as the tests of the walk rely on it: a broken
// block pointer leaves the tables loadable, a broken trailer does not.
TYPED_TEST(ArchiveRequests, TheDamageIsWhatItSays) {
    const archive_test::archive arch(this->tmp.path(), velk_test::generation_of<TypeParam>());
    velk_file_get_tables_t<TypeParam> tables(0);
    EXPECT_EQ(tables.get_all_tables(arch.damaged_file(), 0), 0);
    tables.clean_up();
    EXPECT_EQ(arch.losses(), (std::vector<block>{{96, "A"}}));
    velk_test::temp_dir other;
    const archive_test::archive broken(other.path(), velk_test::generation_of<TypeParam>(), archive_test::damage::tables);
    EXPECT_NE(tables.get_all_tables(broken.damaged_file(), 0), 0);
    tables.clean_up();
    EXPECT_EQ(broken.losses().size(), 30u);  // A in each of its 20 events, B in every second
}

}  // namespace
