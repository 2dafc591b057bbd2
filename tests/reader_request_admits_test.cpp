// What a request admits beyond its window: its stream (in the local scans
// and through the catalogue alike; names outside the archive convention
// are admitted, an empty stream admits every stream, a stream that fills
// its field is refused), and the runs of a range that nobody holds, each
// named in a line of its own while the request goes on with the others.
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "archive_fixture.h"
#include "name_stamp.h"
#include "reader_test_support.h"
#include "scan_listing.h"
#include "sink_capture.h"
#include "unprivileged.h"

namespace {

using reader_test::gen_names;
using reader_test::Generations;

constexpr uint32_t T0 = archive_test::T0;

// A data directory of one-file runs named to try the stream rule, and a
// request of generation G aimed at it.
template <class G>
class RequestAdmits : public ::testing::Test {
protected:
    reader_test::clock_shift clock{3600};
    velk_test::temp_dir tmp;
    const std::string data = tmp.path() + "/data";
    std::string cdir = tmp.path() + "/none";

    void SetUp() override {
        std::filesystem::create_directories(data);
        for (const named& n : names) write(n.prefix, n.at);
    }
    struct named {
        const char* prefix;  // the name up to its time stamp
        uint32_t at;         // seconds after T0
    };
    static constexpr named names[] = {
        {"linac_main_run42_file1_", 0},
        {"linac_dump_run42_file1_", 0},
        {"linac_x_y_run42_file2_", 10},     // a stream holding "_"
        {"linac_run42_file3_", 20},         // no stream part
        {"linac_dump_file1_", 30},          // a stream part but no run part: outside the convention
        {"linac_main_run042_file4_", 40},   // a run with a leading zero: outside the convention
    };
    static std::string name_of(const named& n) { return n.prefix + velk_test::name_stamp(T0 + n.at) + ".raw"; }

    void write(const std::string& prefix, uint32_t at) {
        velk_test::run_spec s;
        s.gen = velk_test::generation_of<G>();
        s.start_time = T0 + at;
        s.period_us = 1000000;
        s.channels = {velk_test::make_channel("A", VELK_BLOCK_SPECT_FLOAT)};
        velk_test::write_file(s, data + "/" + prefix + velk_test::name_stamp(T0 + at) + ".raw", {1, 2});
    }
    typename G::request request(const char* stream, int run_first = 0, int run_last = 0) const {
        typename G::request q{};
        if (run_first == 0) {
            q.start_time.time.timeup = T0 - 5;
            q.stop_time.time.timeup = T0 + 100;
        }
        q.run_first = run_first;
        q.run_last = run_last;
        snprintf(q.exp_name, sizeof q.exp_name, "linac");
        snprintf(q.stream_name, sizeof q.stream_name, "%s", stream);
        q.cdir = cdir;
        q.ddir = data;
        return q;
    }
    // The base names init resolves the request into.
    std::vector<std::string> resolve(const typename G::request& q, int* status = nullptr) {
        velk_daq_reader_t<G> r;
        const int st = r.init(&q, nullptr);
        if (status != nullptr) *status = st;
        std::vector<std::string> out;
        for (int i = 0; i < r.get_number_of_files(); ++i) out.push_back(velk_path::base_name(r.get_file_name(i)));
        return out;
    }
    // Names by their index in `names`, in the reader's order (by time).
    static std::vector<std::string> pick(std::initializer_list<int> which) {
        std::vector<std::string> out;
        for (int k : which) out.push_back(name_of(names[k]));
        return out;
    }
};
TYPED_TEST_SUITE(RequestAdmits, Generations, gen_names);

// The same admissions whether the names come from the local scans or from
// the catalogue (which never holds names outside the convention: the data
// directory supplies them to a window request).
TYPED_TEST(RequestAdmits, TheStreamChoosesAmongNamesOfTheConvention) {
    const struct {
        const char* stream;
        int run_first;
        std::vector<std::string> want;
    } cases[] = {
        {"main", 0, this->pick({0, 3, 4, 5})},
        {"dump", 0, this->pick({1, 3, 4, 5})},
        {"x_y", 0, this->pick({2, 3, 4, 5})},
        {"", 0, this->pick({1, 0, 2, 3, 4, 5})},  // every stream
        {"main", 42, this->pick({0, 3})},         // "_run42_" names only
        {"", 42, this->pick({1, 0, 2, 3})},
    };
    for (const char* way : {"local scan", "catalogue"}) {
        if (std::string(way) == "catalogue") {
            this->cdir = this->tmp.path() + "/cat";
            std::filesystem::create_directories(this->cdir);
            ASSERT_EQ(archive_test::build_catalogue(this->cdir, this->data), "");
        }
        for (const auto& c : cases) {
            int st = 0;
            EXPECT_EQ(this->resolve(this->request(c.stream, c.run_first), &st), c.want)
                << way << ", stream '" << c.stream << "', run " << c.run_first;
            EXPECT_EQ(st, 0);
        }
    }
}

// A stream that fills its field (more than 31 characters) is refused, not
// cut: a cut stream would choose other files.
TYPED_TEST(RequestAdmits, AStreamOverItsFieldIsRefused) {
    auto q = this->request("main");
    memset(q.stream_name, 's', sizeof q.stream_name);
    EXPECT_EQ(this->resolve(q).size(), 0u);
    velk_daq_reader_t<TypeParam> r;
    EXPECT_EQ(r.init(&q, nullptr), VELK_DAQ_READER_INV_PARAM);
    EXPECT_EQ(r.set_stream(std::string(32, 's').c_str()), VELK_DAQ_READER_INV_PARAM);
    EXPECT_STREQ(r.get_stream(), "main");
    EXPECT_EQ(r.set_stream(std::string(31, 's').c_str()), 0);
}

// A run range of which the catalogue knows run 42 only: run 43 is looked
// for in the data directory, runs nobody holds are named (consecutive ones
// in one line) at every debug level, and the request goes on.
TYPED_TEST(RequestAdmits, RunsNobodyHoldsAreNamed) {
    this->cdir = this->tmp.path() + "/cat";
    std::filesystem::create_directories(this->cdir);
    ASSERT_EQ(archive_test::build_catalogue(this->cdir, this->data), "");
    this->write("linac_main_run43_file1_", 50);  // after the catalogue was built
    const std::string missing = this->tmp.path() + "/missing/";
    const struct {
        const char* what;
        int run_last;
        std::string ddir;
        int status;
        std::vector<std::string> want;  // files
        std::vector<std::string> lines;
    } cases[] = {
        {"run 43 from the data directory", 43, this->data, 0,
         {this->name_of(this->names[0]), this->name_of(this->names[3]), "linac_main_run43_file1_" +
                                                                             velk_test::name_stamp(T0 + 50) + ".raw"},
         {}},
        {"runs 44 to 46 held by nobody", 46, this->data, 0,
         {this->name_of(this->names[0]), this->name_of(this->names[3]), "linac_main_run43_file1_" +
                                                                             velk_test::name_stamp(T0 + 50) + ".raw"},
         {"::init() runs 44 to 46: no file in the run catalogue or in the data directory " + this->data + "/"}},
        // The catalogue's names cannot be placed there either.
        {"a data directory that cannot be read", 43, missing, VELK_DAQ_READER_FILES_NOT_FOUND, {},
         {"::init() run 43: not in the run catalogue, and the data directory " + missing +
          " cannot be read: No such file or directory"}},
    };
    for (const auto& c : cases) {
        auto q = this->request("main", 42, c.run_last);
        q.ddir = c.ddir;
        sink_test::collector sink;
        sink.install();
        int st = 0;
        const std::vector<std::string> files = this->resolve(q, &st);
        velk_set_message_sink(nullptr, nullptr);
        EXPECT_EQ(st, c.status) << c.what;
        EXPECT_EQ(files, c.want) << c.what;
        std::vector<std::string> lines;
        for (const auto& l : sink.lines)
            if (l.text.find("::init() run") != std::string::npos) lines.push_back(l.text.substr(l.text.find("::")));
        EXPECT_EQ(lines, c.lines) << c.what;
    }
}

// The catalogue names a file the data directory no longer holds: the
// request goes on without it, says so in one line, and the account lists
// it as a file refused.
TYPED_TEST(RequestAdmits, ACatalogueNameNotInTheDataDirectoryIsSaid) {
    this->cdir = this->tmp.path() + "/cat";
    std::filesystem::create_directories(this->cdir);
    ASSERT_EQ(archive_test::build_catalogue(this->cdir, this->data), "");
    const std::string gone = this->name_of(this->names[3]);
    std::filesystem::remove(this->data + "/" + gone);
    sink_test::collector sink;
    sink.install();
    velk_daq_reader_t<TypeParam> r;
    const auto q = this->request("main", 42);
    const int st = r.init(&q, nullptr);
    velk_set_message_sink(nullptr, nullptr);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(r.get_number_of_files(), 1);
    const std::vector<velk_daq_reader_loss>& account = *r.get_losses();
    ASSERT_EQ(account.size(), 1u);
    EXPECT_EQ(account[0].kind, VELK_DAQ_LOSS_FILE_REFUSED);
    EXPECT_EQ(account[0].file, this->data + "/" + gone);
    EXPECT_EQ(account[0].code, VELK_DAQ_REFUSED_UNREADABLE);
    std::vector<std::string> lines;
    for (const auto& l : sink.lines)
        if (l.level == VELK_MSG_WARNING) lines.push_back(l.text);
    EXPECT_EQ(lines, std::vector<std::string>{std::string(reader_texts<TypeParam>::cls) +
                                              "::init() 1 file(s) found for the request are not in the data "
                                              "directory " + this->data + "/ (the first: " + gone + ")"});
    r.clean_up();
    EXPECT_TRUE(r.get_losses()->empty());
}

// A user who may read the data but not the catalogue: the reader says
// which catalogue and why, then finds the same files by the scan.
TYPED_TEST(RequestAdmits, ACatalogueTheUserMayNotReadIsNamedBeforeTheScan) {
    this->cdir = this->tmp.path() + "/cat";
    std::filesystem::create_directories(this->cdir);
    ASSERT_EQ(archive_test::build_catalogue(this->cdir, this->data), "");
    const std::string db = this->cdir + "/" VELK_CATALOGUE_FILE;
    const auto q = this->request("main");
    const std::vector<std::string> owners = this->resolve(q);
    velk_test::shared_read_only shared({this->tmp.path(), this->data, this->cdir}, {});
    chmod(db.c_str(), 0000);
    const velk_test::child_answer user = velk_test::run_unprivileged([&](int fd) {
        sink_test::collector sink;
        sink.install();
        const std::vector<std::string> files = this->resolve(q);
        velk_set_message_sink(nullptr, nullptr);
        std::string text;
        for (const auto& l : sink.lines)
            if (l.level == VELK_MSG_WARNING) text += l.text + "\n";
        for (const std::string& f : files) text += f + "\n";
        return velk_test::write_all(fd, text) ? 0 : 1;
    });
    chmod(db.c_str(), 0644);
    if (user.status == velk_test::cannot_drop_privileges) GTEST_SKIP() << user.out;
    EXPECT_EQ(user.status, 0);
    std::string want = db + ": cannot open the catalogue: unable to open database file (Permission denied)\n";
    for (const std::string& f : owners) want += f + "\n";
    EXPECT_EQ(user.out, want);
}

TEST(ScanListing, RunTagsAsTheReaderWritesThem) {
    const struct {
        const char* name;
        std::vector<int64_t> runs;
    } cases[] = {
        {"linac_main_run42_file1_20240301T100000.raw", {42}},
        {"linac_main_run042_file1_20240301T100000.raw", {}},   // "%d" writes no leading zero
        {"linac_main_run0_file1_20240301T100000.raw", {}},
        {"linac_main_run2147483648_file1_20240301T100000.raw", {}},  // beyond an int
        {"linac_main_run2147483647_file1_20240301T100000.raw", {2147483647}},
        {"linac_x_run5_run42_file1_20240301T100000.raw", {5, 42}},
        {"linac_run_run7_file1_20240301T100000.raw", {7}},
        {"linac_main_run42", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(velk_reader_detail::run_tags_of(c.name), c.runs) << c.name;
}

}  // namespace
