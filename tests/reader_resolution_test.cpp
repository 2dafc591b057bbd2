// init by request, every generation: through a catalogue built by the
// builder from writer runs, and through the local scans of the data
// directory when the catalogue is missing or defective; the neighbour files,
// the window correction of run requests and the first-file check.
#include <sys/stat.h>

#include <climits>
#include <fstream>

#include "archive_fixture.h"
#include "name_stamp.h"
#include "sink_capture.h"
#include "run_catalogue.h"
#include "reader_test_support.h"
#include "request_resolution.h"

using namespace reader_test;

namespace {

// 2024-03-01T10:00:00Z
constexpr uint32_t T0 = 1709287200;

// The files of a reader as base names.
template <class G>
std::vector<std::string> bases(const velk_daq_reader_t<G>& r) {
    std::vector<std::string> out;
    for (int i = 0; i < r.get_number_of_files(); ++i) {
        const std::string f = r.get_file_name(i);
        out.push_back(f.substr(f.rfind('/') + 1));
    }
    return out;
}

}  // namespace

// A data directory, a catalogue directory and a request of generation G
// aimed at them (experiment linac).
template <class G>
class ReaderResolution : public ::testing::Test {
protected:
    using reader_t = velk_daq_reader_t<G>;
    using request_t = typename G::request;
    clock_shift clock{3600};
    velk_test::temp_dir tmp;
    std::string data = tmp.path() + "/data", cdir = tmp.path() + "/cat";
    reader_t r;

    void SetUp() override {
        mkdir(data.c_str(), 0755);
        mkdir(cdir.c_str(), 0755);
    }
    // Run `run` of generation g: `files` files of 20 one-second events.
    velk_test::run_spec spec(uint32_t run, int files, uint32_t start,
                             velk_test::generation g = velk_test::generation_of<G>()) const {
        velk_test::run_spec s;
        s.gen = g;
        s.dir = data;
        s.run = run;
        s.files = files;
        s.events_per_file = 20;
        s.start_time = start;
        s.period_us = 1000000;
        s.channels = {{"A", VELK_BLOCK_SPECT_FLOAT}};
        return s;
    }
    std::string name(uint32_t run, int file, int files, uint32_t start) const {
        return velk_test::run_file_name(spec(run, files, start), file);
    }
    void build_catalogue() { ASSERT_EQ(archive_test::build_catalogue(cdir, data), ""); }
    request_t request(uint32_t start, uint32_t stop, int run_first = 0, int run_last = 0) const {
        request_t q{};
        q.start_time.time.timeup = start;
        q.stop_time.time.timeup = stop;
        q.run_first = run_first;
        q.run_last = run_last;
        snprintf(q.exp_name, sizeof q.exp_name, "linac");
        snprintf(q.stream_name, sizeof q.stream_name, "main");
        q.cdir = cdir;
        q.ddir = data;
        q.time_diff = {0, 50000};
        q.period.event_number = 1;  // one event a step
        q.period.time = {0, 100000};
        q.synch_mode = VELK_DAQ_SLICER_SYNCH_MODE_EVID;
        return q;
    }
    int init(const request_t& q, std::vector<std::string> channels = {}) {
        std::vector<daq_channel_entry> c;
        for (const std::string& n : channels) c.push_back({n, {}});
        std::vector<daq_channel_entry*> p;
        for (auto& e : c) p.push_back(&e);
        return r.init(&q, &p);
    }
    std::vector<std::string> run42(std::initializer_list<int> numbers, int files = 3) const {
        std::vector<std::string> out;
        for (int f : numbers) out.push_back(name(42, f, files, T0));
        return out;
    }
};
TYPED_TEST_SUITE(ReaderResolution, Generations, gen_names);

// Run 42 of this generation (three files, [T0, T0+59]) and run 43 of
// another (two files from T0+100), both in the catalogue.
template <class G>
class ReaderCatalogue : public ReaderResolution<G> {
protected:
    void SetUp() override {
        ReaderResolution<G>::SetUp();
        velk_test::write_run(this->spec(42, 3, T0));
        const auto other = G::is_2024 ? velk_test::generation::g2010 : velk_test::generation::g2024;
        velk_test::write_run(this->spec(43, 2, T0 + 100, other));
        this->build_catalogue();
    }
};
TYPED_TEST_SUITE(ReaderCatalogue, Generations, gen_names);

TYPED_TEST(ReaderCatalogue, RoundTrips) {
    const bool legacy = TypeParam::is_legacy;
    const struct {
        const char* what;
        uint32_t start, stop;
        int run_first, run_last;
        std::vector<int> files;  // of run 42
        uint32_t want_start, want_stop;
    } cases[] = {
        {"period, a file straddling the start", T0 + 25, T0 + 45, 0, 0, {2, 3}, T0 + 25, T0 + 45},
        {"period, stop 0 is now", T0 + 45, 0, 0, 0, {3}, T0 + 45, 0},
        {"run without window: the run's span", 0, 0, 42, 0, {1, 2, 3}, T0, T0 + 59},
        {"run_last below run_first: run_first alone", 0, 0, 42, 40, {1, 2, 3}, T0, T0 + 59},
        // Legacy: no cross-check with the window.
        {"runs cross-checked with the window", T0 + 25, T0 + 45, 42, 0, legacy ? std::vector<int>{1, 2, 3}
                                                                               : std::vector<int>{2, 3},
         T0 + 25, T0 + 45},
        {"a window missing the run is corrected", T0 + 500, T0 + 600, 42, 0, {1, 2, 3}, T0, T0 + 59},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(this->init(this->request(c.start, c.stop, c.run_first, c.run_last), {"A"}), 0)
            << c.what << ": " << this->r.get_last_error();
        std::vector<std::string> want;
        for (int f : c.files) want.push_back(this->name(42, f, 3, T0));
        EXPECT_EQ(bases(this->r), want) << c.what;
        EXPECT_EQ(this->r.get_file_name(0), this->data + "/" + want[0]) << c.what;  // placed in the data directory
        EXPECT_EQ(this->r.get_start_point()->time.timeup, c.want_start) << c.what;
        EXPECT_EQ(this->r.get_stop_point()->time.timeup, c.want_stop) << c.what;
        // The list init resolved is the one start reads.
        EXPECT_TRUE(velk_reader_test_access::from_catalogue(this->r)) << c.what;
        this->r.clean_up();
    }
}

// The corrected window reads: start by a run, deliver its events.
TYPED_TEST(ReaderCatalogue, ARunRequestStartsAndDelivers) {
    ASSERT_EQ(this->init(this->request(0, 0, 42), {"A"}), 0) << this->r.get_last_error();
    EXPECT_EQ(this->r.get_start_point()->event_number, 0u);
    ASSERT_EQ(this->r.start(), 0) << this->r.get_last_error();
    std::vector<typename TypeParam::channel_entry*> out;
    int n = 0;
    int st = 0;
    while (n < 1000 && (st = this->r.get_data(nullptr, &out, VELK_DAQ_READ_CHAN_EVENT_NEXT)) == 0) ++n;
    EXPECT_EQ(n, 60);
    EXPECT_EQ(st, VELK_DAQ_READER_OUT_OF_WINDOW);
    this->r.clean_up();
}

// Run 43 is of another generation: the catalogue answers nothing in this
// reader's mode, the local scan finds its files by name, and the first-file
// check refuses them, keeping the list and the channels.
TYPED_TEST(ReaderCatalogue, ModeFiltersTheGenerations) {
    EXPECT_EQ(this->init(this->request(0, 0, 43), {"A"}), VELK_DAQ_READER_BAD_FILE_FORMAT);
    EXPECT_EQ(this->r.get_number_of_files(), 2);
    EXPECT_EQ(this->r.get_number_of_channels(), 1);
}

// A missing, defective or unreadable catalogue: the local scans find the
// same files. A catalogue that exists but cannot be used is named, with
// SQLite's reason, at every debug level; a missing one is no news.
TYPED_TEST(ReaderCatalogue, FallsBackToTheLocalScan) {
    const std::string db = this->cdir + "/" VELK_CATALOGUE_FILE;
    const struct {
        const char* what;
        const char* line;  // in the line about the catalogue; null: no line
    } cases[] = {
        {"defective", "file is not a database"},
        {"not a file", "not a regular file"},
        {"missing", nullptr},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(db);
        if (std::string(c.what) == "defective") std::ofstream(db) << "not a database, just text of some length";
        if (std::string(c.what) == "not a file") std::filesystem::create_directory(db);
        sink_test::collector sink;
        sink.install();
        const int period = this->init(this->request(T0 + 25, T0 + 45), {"A"});
        // The scan finds file 3 and, by its tables, file 2 being written at
        // the start (the legacy neighbour step adds file 1 before it).
        const std::vector<std::string> files = bases(this->r);
        this->r.clean_up();
        // Without a catalogue the run's span comes from the files' tables.
        const int run = this->init(this->request(0, 0, 42), {"A"});
        velk_set_message_sink(nullptr, nullptr);
        ASSERT_EQ(period, 0) << c.what;
        EXPECT_EQ(files, this->run42(TypeParam::is_legacy ? std::initializer_list<int>{1, 2, 3}
                                                          : std::initializer_list<int>{2, 3}))
            << c.what;
        ASSERT_EQ(run, 0) << c.what;
        EXPECT_EQ(bases(this->r), this->run42({1, 2, 3})) << c.what;
        EXPECT_EQ(this->r.get_start_point()->time.timeup, T0) << c.what;
        EXPECT_EQ(this->r.get_stop_point()->time.timeup, T0 + 59) << c.what;
        this->r.clean_up();
        std::vector<std::string> about;  // the lines naming the catalogue
        for (const auto& l : sink.lines)
            if (l.text.find(db) != std::string::npos) about.push_back(l.text);
        if (c.line == nullptr) {
            EXPECT_TRUE(about.empty()) << c.what << ": " << about.front();
            continue;
        }
        ASSERT_EQ(about.size(), 2u) << c.what << ": one line for each init";
        EXPECT_EQ(about[0].rfind(db + ": ", 0), 0u) << about[0];
        EXPECT_NE(about[0].find(c.line), std::string::npos) << about[0];
    }
    std::filesystem::remove_all(db);
}

// The resolution on its own, without a reader: the list, the final window,
// where the names came from, and what start is to do with the list. A
// failure leaves the files held before as they were (held files take part
// in the neighbour and span rules, as files added before init do).
TYPED_TEST(ReaderCatalogue, TheResolutionOnItsOwn) {
    using velk_reader_detail::name_source;
    const bool legacy = TypeParam::is_legacy;
    const std::string none = this->tmp.path() + "/none";
    const struct {
        const char* what;
        uint32_t start, stop;
        int run_first;
        bool catalogue;
        const char* ddir;  // null: the data directory
        int status;
        std::vector<int> files;  // of run 42
        name_source source;
        uint32_t want_start, want_stop;
    } cases[] = {
        {"period, catalogue", T0 + 25, T0 + 45, 0, true, nullptr, 0, {2, 3}, name_source::run_catalogue, T0 + 25,
         T0 + 45},
        {"run, catalogue, no window", 0, 0, 42, true, nullptr, 0, {1, 2, 3}, name_source::run_catalogue, T0, T0 + 59},
        // The legacy neighbour step adds file 1 before file 2.
        {"period, local scan", T0 + 25, T0 + 45, 0, false, nullptr, 0, legacy ? std::vector<int>{1, 2, 3}
                                                                               : std::vector<int>{2, 3},
         name_source::local_scan, T0 + 25, T0 + 45},
        {"run, local scan", 0, 0, 42, false, nullptr, 0, {1, 2, 3}, name_source::local_scan, T0, T0 + 59},
        {"no data directory", T0 + 25, T0 + 45, 0, false, "/none", VELK_DAQ_READER_FILES_NOT_FOUND, {},
         name_source::local_scan, T0 + 25, T0 + 45},
    };
    for (const auto& c : cases) {
        auto q = this->request(c.start, c.stop, c.run_first);
        q.cdir = c.catalogue ? this->cdir : none;
        q.ddir = (c.ddir != nullptr ? this->tmp.path() + c.ddir : this->data) + "/";
        const std::string path_list;
        const velk_reader_detail::file_placement<TypeParam> place(q.ddir, q.exp_name, path_list, 0);
        velk_file_get_tables_t<TypeParam> tables(0);
        velk_reader_detail::request_resolution<TypeParam> res(q, place, &tables, 0);
        velk_reader_detail::resolved_files<TypeParam> out;
        // A file held before stays on failure.
        const std::vector<std::string> held = c.status != 0 ? std::vector<std::string>{"/held/x.raw"}
                                                            : std::vector<std::string>{};
        EXPECT_EQ(res.resolve(held, &out), c.status) << c.what;
        std::vector<std::string> want = held;
        for (int f : c.files) want.push_back(this->data + "/" + this->name(42, f, 3, T0));
        EXPECT_EQ(out.files, want) << c.what;
        EXPECT_EQ(out.source, c.source) << c.what;
        EXPECT_TRUE(out.from_run_catalogue) << c.what;
        EXPECT_EQ(out.start.time.timeup, c.want_start) << c.what;
        EXPECT_EQ(out.stop.time.timeup, c.want_stop) << c.what;
        EXPECT_EQ(q.start_time.time.timeup, c.start) << c.what << ": the request stays";
    }
}

TYPED_TEST(ReaderCatalogue, FailuresOfInit) {
    EXPECT_EQ(this->r.init(static_cast<const typename TypeParam::request*>(nullptr), nullptr),
              VELK_DAQ_READER_INV_PARAM);
    auto q = this->request(0, 0, 42);
    EXPECT_EQ(this->init(q, {"A", "NOPE"}), VELK_DAQ_READER_NOT_FOUND);
    EXPECT_EQ(this->r.get_number_of_files(), 3);  // list and channels kept
    EXPECT_EQ(this->r.get_number_of_channels(), 2);
    this->r.clean_up();
    EXPECT_EQ(this->init(q, {std::string(300, 'x')}), VELK_DAQ_READER_INV_PARAM);
    this->r.clean_up();
    // Run ranges beyond the documented maximum; one ending at INT_MAX.
    q = this->request(0, 0, 1, INT_MAX);
    EXPECT_EQ(this->init(q), VELK_DAQ_READER_INV_PARAM);
    q = this->request(0, 0, INT_MAX - 2, INT_MAX);
    EXPECT_EQ(this->init(q), VELK_DAQ_READER_FILES_NOT_FOUND);
    q = this->request(0, 0, 42);
    q.ddir = this->tmp.path() + "/nonexistent";
    std::remove((this->cdir + "/" VELK_CATALOGUE_FILE).c_str());
    EXPECT_EQ(this->init(q), VELK_DAQ_READER_FILES_NOT_FOUND);
    // A name filling its field: the 2010 and 2024 copies refuse it, the
    // legacy reader cuts it.
    q = this->request(0, 0, 42);
    memset(q.exp_name, 'l', sizeof q.exp_name);
    EXPECT_EQ(this->init(q), TypeParam::is_legacy ? VELK_DAQ_READER_FILES_NOT_FOUND : VELK_DAQ_READER_INV_PARAM);
}

// Three files without file numbers named at 100, 200 and 300 s, no
// catalogue.
TYPED_TEST(ReaderResolution, PeriodScan) {
    auto s = this->spec(1, 1, 0);
    for (uint32_t t : {100u, 200u, 300u}) {
        s.start_time = t;
        velk_test::write_file(s, this->data + "/linac_main_" + velk_test::name_stamp(t) + ".raw", {1, 2});
    }
    velk_test::write_file(s, this->data + "/other_main_" + velk_test::name_stamp(200) + ".raw", {1, 2});  // another experiment
    const struct {
        uint32_t start, stop;
        std::vector<uint32_t> want;
    } cases[] = {
        {150, 250, {200}},
        {150, 0, {200, 300}},  // stop 0: open
        {0, 250, {100, 200}},
        {400, 500, {}},
    };
    for (const auto& c : cases) {
        const int st = this->init(this->request(c.start, c.stop));
        std::vector<std::string> want;
        for (uint32_t t : c.want) want.push_back("linac_main_" + velk_test::name_stamp(t) + ".raw");
        EXPECT_EQ(st, want.empty() ? VELK_DAQ_READER_FILES_NOT_FOUND : 0) << c.start << "-" << c.stop;
        EXPECT_EQ(bases(this->r), want) << c.start << "-" << c.stop;
        if (!TypeParam::is_legacy && !want.empty()) {
            // Found by the scan: start keeps the list as it is.
            EXPECT_TRUE(velk_reader_test_access::from_catalogue(this->r));
            EXPECT_EQ(velk_reader_test_access::check_request(this->r), 0);
            EXPECT_EQ(bases(this->r), want);
        }
        this->r.clean_up();
    }
}

// Runs 41 (two files before T0) and 42 (three files from T0), no
// catalogue.
TYPED_TEST(ReaderResolution, RunScan) {
    velk_test::write_run(this->spec(41, 2, T0 - 100));
    velk_test::write_run(this->spec(42, 3, T0));
    const bool legacy = TypeParam::is_legacy;
    const struct {
        const char* what;
        uint32_t start, stop;
        int run_first, run_last;
        std::vector<int> files;  // of run 42; empty: FILES_NOT_FOUND
        int run41_files;
    } cases[] = {
        {"window 0/0, run_last 0", 0, 0, 42, 0, {1, 2, 3}, 0},
        {"run_last 40 covers run 42 alone", 0, 0, 42, 40, {1, 2, 3}, 0},
        {"two runs", 0, 0, 41, 42, {1, 2, 3}, 2},
        // File 2 is named before the window; its tables reach into it (the
        // legacy neighbour step adds both its neighbours).
        {"tables of a file outside the window", T0 + 25, T0 + 30, 42, 0, legacy ? std::vector<int>{1, 2, 3}
                                                                                : std::vector<int>{2}, 0},
        // No file reaches into the window: the one that started closest before.
        {"the file just before the start", T0 + 70, T0 + 80, 42, 0, legacy ? std::vector<int>{2, 3}
                                                                           : std::vector<int>{3}, 0},
    };
    for (const auto& c : cases) {
        const int st = this->init(this->request(c.start, c.stop, c.run_first, c.run_last));
        std::vector<std::string> want;
        for (int f = 1; f <= c.run41_files; ++f) want.push_back(this->name(41, f, 2, T0 - 100));
        for (int f : c.files) want.push_back(this->name(42, f, 3, T0));
        EXPECT_EQ(st, want.empty() ? VELK_DAQ_READER_FILES_NOT_FOUND : 0) << c.what;
        EXPECT_EQ(bases(this->r), want) << c.what;
        this->r.clean_up();
    }
    // The experiment must be in the name.
    auto q = this->request(0, 0, 42);
    snprintf(q.exp_name, sizeof q.exp_name, "other");
    EXPECT_EQ(this->init(q), VELK_DAQ_READER_FILES_NOT_FOUND);
}

// Run 42 of seven files of 20 s, no catalogue: the neighbours of the
// locally found files.
TYPED_TEST(ReaderResolution, NeighbourFiles) {
    velk_test::write_run(this->spec(42, 7, T0));
    const bool legacy = TypeParam::is_legacy;
    const struct {
        const char* what;
        uint32_t start, stop;
        std::vector<int> files;
        int run = 0;  // 0: a period request
    } cases[] = {
        // The scan finds file 5 (named at +80); file 4 precedes it, file 6
        // starts after the window (the legacy reader adds it anyway).
        {"file4 and file6 around file5", T0 + 80, T0 + 90, legacy ? std::vector<int>{4, 5, 6} : std::vector<int>{4, 5}},
        {"stop open: the successor of the last", T0 + 80, 0, {4, 5, 6, 7}},
        // file1 has no predecessor but a successor.
        {"file1's successor", 0, T0 + 10, {1, 2}},
        // The run scan takes file 5 by its tables; it starts before the
        // window and needs no predecessor (the legacy reader adds both
        // neighbours whatever they start).
        {"a first file starting before the window", T0 + 85, T0 + 100, legacy ? std::vector<int>{4, 5, 6, 7}
                                                                               : std::vector<int>{5, 6}, 42},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(this->init(this->request(c.start, c.stop, c.run)), 0) << c.what;
        std::vector<std::string> want;
        for (int f : c.files) want.push_back(this->name(42, f, 7, T0));
        EXPECT_EQ(bases(this->r), want) << c.what;
        this->r.clean_up();
    }
    // The trace of the search.
    this->r.set_debug(1);
    testing::internal::CaptureStdout();
    ASSERT_EQ(this->init(this->request(T0 + 80, T0 + 90)), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string file4 = this->name(42, 4, 7, T0), file5 = this->name(42, 5, 7, T0);
    for (const std::string& line : {"The very first file: " + file5 + "\n", std::string("LAST FILE NUMBER: 'file5'\n"),
                                    "PARTIAL FILE NAME: '" + file4.substr(0, file4.rfind('_') + 1) + "'\n",
                                    "FOUND the very first file: '" + file4 + "'\n",
                                    "PARTIAL FILE NAME: '" + file5.substr(0, file5.rfind("file")) + "file6_'\n"})
        EXPECT_NE(out.find(line), std::string::npos) << line << out;
}

// init on a started reader releases its slicer and its channels first.
TYPED_TEST(ReaderResolution, InitOnAStartedReader) {
    velk_test::write_run(this->spec(42, 3, T0));
    ASSERT_EQ(this->init(this->request(0, 0, 42), {"A"}), 0);
    ASSERT_EQ(this->r.start(), 0);
    ASSERT_EQ(this->init(this->request(T0 + 40, T0 + 50)), 0) << this->r.get_last_error();
    EXPECT_EQ(this->r.get_number_of_channels(), 0);
    EXPECT_EQ(bases(this->r), this->run42({2, 3}));  // file 3 and its predecessor
    this->r.clean_up();
}

// Two entries hold the predecessor's partial name: the byte-wise first of
// the sorted listing is taken, whatever order the directory keeps.
TYPED_TEST(ReaderResolution, NeighbourChosenFromTheSortedListing) {
    velk_test::write_run(this->spec(42, 7, T0));
    const std::string file4 = this->name(42, 4, 7, T0);
    const std::string early = file4.substr(0, file4.rfind('_') + 1) + velk_test::name_stamp(T0 + 59) + ".raw";
    std::filesystem::copy_file(this->data + "/" + file4, this->data + "/" + early);
    ASSERT_EQ(this->init(this->request(T0 + 80, T0 + 90)), 0);
    std::vector<std::string> want{early, this->name(42, 5, 7, T0)};
    if (TypeParam::is_legacy) want.push_back(this->name(42, 6, 7, T0));  // the legacy reader adds the successor
    EXPECT_EQ(bases(this->r), want);
}

namespace {

// The neighbour's partial name from the file number in a name; numbers an
// int cannot hold, or a neighbour numbered below 1, give none.
TEST(NeighbourPrefix, FromTheFileNumber) {
    const struct {
        const char* base;
        int step;
        const char* want;
    } cases[] = {
        {"x_run42_file5_t.raw", 1, "x_run42_file6_"},
        {"x_run42_file5_t.raw", -1, "x_run42_file4_"},
        {"x_run42_file1_t.raw", -1, ""},
        {"x_run42_file2147483647_t.raw", 1, ""},
        {"x_run42_file99999999999_t.raw", -1, ""},
        {"x_run42_filex_t.raw", 1, ""},
        {"x_run42_run5_t.raw", 1, ""},
    };
    for (const auto& c : cases) {
        std::string number;
        EXPECT_EQ(velk_reader_detail::neighbour_prefix(c.base, c.step, &number), c.want) << c.base << " " << c.step;
    }
}

}  // namespace
