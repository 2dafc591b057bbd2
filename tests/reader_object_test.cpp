// The reader object: defaults and environment, settings and their checks,
// the request check, the duration estimate, clean-up and destruction.
#include <dirent.h>

#include <cstdlib>
#include <fstream>

#include "reader_test_support.h"
#include "run_catalogue.h"
#include "velk_daq_request_copy.h"

using namespace reader_test;

// Empty on purpose: it only carries the generation type. Each typed test builds its own readers,
// so no state passes from one test to the next.
template <class G>
class ReaderObject : public ::testing::Test {};
TYPED_TEST_SUITE(ReaderObject, Generations, gen_names);

namespace {

// The count also takes in ".", ".." and the descriptor opendir itself holds, so the absolute value
// means little. Compare two counts: the extra entries cancel out.
int open_descriptors() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d) != nullptr) ++n;
        closedir(d);
    }
    return n;
}

// A file name carrying the time 2024-01-01T00:00:00Z + s.
std::string timed_name(const std::string& dir, int s) {
    char b[64];
    // s serves as the file number and as the time, split into minutes and seconds: 200 gives
    // file200 at T000320. The hour is fixed at 00, so s must stay below 3600.
    snprintf(b, sizeof b, "/linac_main_run1_file%d_20240101T00%02d%02d.raw", s, s / 60, s % 60);
    return dir + b;
}
// The Unix time of the moment timed_name counts from, so t0 + s is the time a name made with s
// carries.
constexpr uint32_t t0 = 1704067200;

}  // namespace

TYPED_TEST(ReaderObject, DefaultsAndTheirRestoration) {
    velk_daq_reader_t<TypeParam> r;
    const bool legacy = TypeParam::is_legacy;
    EXPECT_STREQ(r.get_experiment(), "linac");
    EXPECT_STREQ(r.get_stream(), "main");
    EXPECT_STREQ(r.get_catalog_dir(), "/daq/velk/admtemp/");
    EXPECT_STREQ(r.get_data_dir(), legacy ? "" : "/daq/velk_ext/LINAC/");
    EXPECT_EQ(r.get_period()->event_number, 1u);
    EXPECT_EQ(r.get_period()->time.timelow, legacy ? 200000u : 100000u);
    // 31 characters are the longest name accepted. The refusal of 32 must leave this value in
    // place, which the read-back after it checks.
    ASSERT_EQ(r.set_experiment(std::string(31, 'e').c_str()), 0);
    EXPECT_EQ(r.set_experiment(std::string(32, 'e').c_str()), VELK_DAQ_READER_INV_PARAM) << "never cut";
    EXPECT_EQ(std::string(r.get_experiment()), std::string(31, 'e'));
    EXPECT_EQ(r.set_stream(""), VELK_DAQ_READER_INV_PARAM);
    // An unknown mode is not reported as an error: the call returns 0 and only the getter shows
    // that mode 0 is in force.
    EXPECT_EQ(r.set_synch_mode(2), 0);
    EXPECT_EQ(r.get_synch_mode(), 0);
    // A slash is added only where one is missing. An empty string and null both clear the
    // directory and must not turn into "/".
    const struct {
        const char* in;
        const char* out;
    } dirs[] = {{"/x", "/x/"}, {"/x/", "/x/"}, {"", ""}, {nullptr, ""}};
    for (const auto& d : dirs) {
        EXPECT_EQ(r.set_data_dir(d.in), 0);
        EXPECT_STREQ(r.get_data_dir(), d.out);
    }
    // The experiment and data directory were changed above, so the defaults read here prove that
    // clean_up resets the settings too.
    r.clean_up();
    EXPECT_STREQ(r.get_experiment(), "linac");
    EXPECT_STREQ(r.get_data_dir(), legacy ? "" : "/daq/velk_ext/LINAC/");
    EXPECT_STREQ(velk_daq_reader_t<TypeParam>::error_i2a(5), "Unknown error");
}

// Environment values that are not whole numbers keep the default;
// microseconds of a second or more carry into the seconds.
TYPED_TEST(ReaderObject, TimeStepFromTheEnvironment) {
    // The constexpr branch keeps the time step calls below from being instantiated for the legacy
    // reader.
    if constexpr (TypeParam::is_legacy) {
        GTEST_SKIP() << "the legacy reader reads no time step";
    } else {
        // A null entry leaves that variable unset. Each variable falls back alone, to 0 s or 50000
        // us. The carry adds to the seconds given: "1" with "1500000" makes 2 s and 500000 us. A
        // value too large for the field counts as invalid, while a leading blank is accepted.
        const struct {
            const char* sec;
            const char* usec;
            time_stamp want;
        } cases[] = {
            {"3", nullptr, {3, 50000}},         {nullptr, "-1", {0, 50000}},    {"abc", nullptr, {0, 50000}},
            {nullptr, "2000000", {2, 0}},       {"1", "1500000", {2, 500000}}, {"99999999999", nullptr, {0, 50000}},
            {" 7", "12", {7, 12}},
        };
        for (const auto& c : cases) {
            if (c.sec) setenv("DAQ_MAX_TIME_STEP_SEC", c.sec, 1);
            if (c.usec) setenv("DAQ_MAX_TIME_STEP_USEC", c.usec, 1);
            testing::internal::CaptureStdout();
            velk_daq_reader_t<TypeParam> r;
            testing::internal::GetCapturedStdout();
            // The constructor has read the variables by now. Unsetting them here keeps them out of
            // the next case and out of the clean_up below, which is expected to give the plain
            // defaults.
            unsetenv("DAQ_MAX_TIME_STEP_SEC");
            unsetenv("DAQ_MAX_TIME_STEP_USEC");
            EXPECT_EQ(r.get_time_diff()->timeup, c.want.timeup) << (c.sec ? c.sec : "") << "/" << (c.usec ? c.usec : "");
            EXPECT_EQ(r.get_time_diff()->timelow, c.want.timelow) << (c.sec ? c.sec : "") << "/" << (c.usec ? c.usec : "");
            r.clean_up();
            EXPECT_EQ(r.get_time_diff()->timeup, 0u);
            EXPECT_EQ(r.get_time_diff()->timelow, 50000u);
        }
        velk_daq_reader_t<TypeParam> r;
        r.set_experiment("x");
        const time_stamp big{1, 2500000};  // stored as given
        // Unlike the environment values, a step set by call is not carried: 2500000 us stays
        // beside 1 s.
        EXPECT_EQ(r.set_time_diff(&big), 0);
        EXPECT_EQ(r.get_time_diff()->timeup, 1u);
        EXPECT_EQ(r.get_time_diff()->timelow, 2500000u);
        EXPECT_EQ(r.set_time_diff(nullptr), 1);
        EXPECT_STREQ(r.get_last_error(), "OK");
    }
}

TYPED_TEST(ReaderObject, SettingsFrozenWhileStarted) {
    fixture<TypeParam> f;
    f.write(1, 3, {chan("A")});
    ASSERT_EQ(f.open({"A"}), 0);
    typename TypeParam::time_id id{};
    // The null check comes before the started check, hence the different code. For set_data_dir
    // null is a valid value, so there the started state decides.
    EXPECT_EQ(f.r.set_period(nullptr), VELK_DAQ_READER_INV_PARAM);
    EXPECT_EQ(f.r.set_period(&id), VELK_DAQ_READER_NOT_ALLOWED);
    EXPECT_EQ(f.r.set_start_point(&id), VELK_DAQ_READER_NOT_ALLOWED);
    EXPECT_EQ(f.r.set_synch_mode(1), VELK_DAQ_READER_NOT_ALLOWED);
    EXPECT_EQ(f.r.set_data_dir(nullptr), VELK_DAQ_READER_NOT_ALLOWED);
    EXPECT_EQ(f.r.set_experiment("x"), VELK_DAQ_READER_NOT_ALLOWED);
    EXPECT_EQ(f.r.set_catalog_dir("/c"), VELK_DAQ_READER_NOT_ALLOWED);
    EXPECT_EQ(f.add_channel("B"), VELK_DAQ_READER_NOT_ALLOWED);
    EXPECT_EQ(f.r.rem_channel("A"), VELK_DAQ_READER_NOT_ALLOWED);
    EXPECT_EQ(f.r.remove_file(f.files[0].c_str()), VELK_DAQ_READER_NOT_ALLOWED);
    // The path list is the exception and can still change on a started reader. Sorting is also
    // possible and must keep the file.
    f.r.set_data_path_list("/elsewhere");
    EXPECT_STREQ(f.r.get_data_path_list(), "/elsewhere");
    f.r.sort_my_files();
    EXPECT_EQ(f.r.get_number_of_files(), 1);
}

TYPED_TEST(ReaderObject, RequestCheck) {
    clock_shift later(3600);
    velk_test::temp_dir dir;
    for (int s : {100, 200, 300}) std::ofstream(timed_name(dir.path(), s)) << "x";
    // Files are added in the order given, which the case with the older file last relies on. The
    // points carry whole seconds and event number 0.
    auto reader_with = [&](std::vector<int> times, uint32_t start, uint32_t stop) {
        auto r = std::make_unique<velk_daq_reader_t<TypeParam>>();
        r->set_data_dir("");
        for (int s : times) EXPECT_EQ(r->add_file(timed_name(dir.path(), s).c_str(), true), 0);
        typename TypeParam::time_id a{}, b{};
        a.time.timeup = start;
        b.time.timeup = stop;
        r->set_start_point(&a);
        r->set_stop_point(&b);
        return r;
    };
    // The window opens after file 200 and closes before file 300 begins, so file 300 goes. File
    // 200 may reach into the window and stays; the readers other than legacy also keep the file
    // before it.
    auto r = reader_with({100, 200, 300}, t0 + 250, t0 + 260);
    ASSERT_EQ(velk_reader_test_access::check_request(*r), 0);
    std::vector<std::string> kept;
    for (int i = 0; i < r->get_number_of_files(); ++i) kept.push_back(r->get_file_name(i));
    std::vector<std::string> want{timed_name(dir.path(), 200)};
    if (!TypeParam::is_legacy) want.insert(want.begin(), timed_name(dir.path(), 100));
    EXPECT_EQ(kept, want);
    // With both ends set, the period is the window's own 10 s, not an estimate from the file
    // names.
    EXPECT_EQ(r->get_time_period_us(), 10e6);
    // A last file older than the first: no file span, not a wrapped one.
    r = reader_with({200, 100}, t0 + 250, t0 + 400);
    ASSERT_EQ(velk_reader_test_access::check_request(*r), 0);
    EXPECT_EQ(r->get_number_of_files(), TypeParam::is_legacy ? 0 : 1);
    // Wrong order of event numbers; an open stop becomes now.
    r = reader_with({}, 0, 0);
    typename TypeParam::time_id a{}, b{};
    a.event_number = 5;
    b.event_number = 3;
    r->set_start_point(&a);
    r->set_stop_point(&b);
    EXPECT_EQ(velk_reader_test_access::check_request(*r), VELK_DAQ_READER_INV_PARAM);
    // Event number 0 leaves the stop open, so it is not compared with start 5 as a smaller number.
    b.event_number = 0;
    r->set_stop_point(&b);
    EXPECT_EQ(velk_reader_test_access::check_request(*r), 0);
    EXPECT_NEAR(double(r->get_stop_point()->time.timeup), double(time(nullptr)), 5.0);
}

TYPED_TEST(ReaderObject, DurationOfTheFileSet) {
    clock_shift later(3600);
    velk_test::temp_dir dir;
    for (int s : {100, 200, 300}) std::ofstream(timed_name(dir.path(), s)) << "x";
    const struct {
        std::vector<int> times;
        double want;
    } cases[] = {
        {{}, -1}, {{100, 200, 300}, 300e6}, {{300, 100}, -4}, {{100, 100}, -4},
    };
    // An empty set gives -1, and a last name not later than the first gives -4, equal times
    // included. Names at 100 to 300 s span 200 s; the expected 300 s is one 100 s gap more, so the
    // last file counts as well.
    for (const auto& c : cases) {
        velk_daq_reader_t<TypeParam> r;
        r.set_data_dir("");
        for (int s : c.times) ASSERT_EQ(r.add_file(timed_name(dir.path(), s).c_str(), true), 0);
        EXPECT_EQ(r.get_time_period_us(), c.want) << c.times.size();
    }
    fixture<TypeParam> f;  // one real file: the span of its events
    // Eleven events have ten steps between them: 1 s in all, at 0.1 s a step.
    f.write(1, 11, {chan("A")});
    ASSERT_EQ(f.r.add_file(f.files[0].c_str(), true), 0);
    EXPECT_EQ(f.r.get_time_period_us(), 1e6);
}

TYPED_TEST(ReaderObject, DictionaryQueryAndDestruction) {
    fixture<TypeParam> f;
    f.write(2, 3, {chan("A"), chan("BB")});
    auto& t = velk_reader_test_access::tables(f.r);
    // With no tables loaded the answer is null, and the null output pointers do no harm.
    EXPECT_EQ(f.r.get_channel_name(0, nullptr, nullptr, nullptr), nullptr);
    ASSERT_EQ(t.get_all_tables(f.files[0], 0), 0);
    int num = 0;
    uint32_t ev = 0, dt = 0;
    EXPECT_STREQ(f.r.get_channel_name(1, &num, &ev, &dt), "BB");
    EXPECT_EQ(num, 3);
    // Indices start at 0, so with two channels 2 is the first one past the end.
    EXPECT_EQ(f.r.get_channel_name(2, &num, &ev, &dt), nullptr);
    EXPECT_EQ(f.r.get_channel_name(-1, &num, &ev, &dt), nullptr);
    // Destroyed while started and with its own table set loaded: every
    // descriptor goes back.
    const int before = open_descriptors();
    {
        // The inner scope destroys g before the second count. The outer fixture f lives through
        // both counts, so its own descriptors cancel out.
        fixture<TypeParam> g;
        g.write(2, 3, {chan("A")});
        ASSERT_EQ(g.open({"A"}), 0);
        ASSERT_EQ(velk_reader_test_access::tables(g.r).get_all_tables(g.files[0], 0), 0);
        ASSERT_EQ(g.fetch().status, 0);
    }
    EXPECT_EQ(open_descriptors(), before);
}

TEST(ReaderRequestCopy, FieldsCopiedAndUnterminatedNamesRefused) {
    velk_daq_request_2024 a{}, b{};
    snprintf(a.exp_name, sizeof a.exp_name, "exp");
    a.cdir = "/c";
    a.run_first = 7;
    // A number beyond 32 bits shows that the copy keeps the full width.
    a.period.event_number = 1ull << 40;
    // The copy functions return false on success and true on refusal.
    EXPECT_FALSE(velk_copy_daq_request_2024(&a, &b));
    EXPECT_STREQ(b.exp_name, "exp");
    EXPECT_EQ(b.cdir, "/c");
    EXPECT_EQ(b.run_first, 7);
    EXPECT_EQ(b.period.event_number, 1ull << 40);
    velk_daq_request c{}, d{};
    // Filling the whole field leaves no room for the terminating null, which is what makes the
    // copy refuse it.
    memset(c.stream_name, 's', sizeof c.stream_name);
    EXPECT_TRUE(velk_copy_daq_request(&c, &d));
    EXPECT_EQ(d.stream_name[0], '\0') << "left unchanged";
    EXPECT_TRUE(velk_copy_daq_request(nullptr, &d));
}

TEST(ReaderSortFiles, TimedNamesFirstThenTheRest) {
    std::vector<std::string> names{"b_no_time.raw", "/d2/x_file2_20240101T000100.raw", "a_no_time.raw",
                                   "/d1/x_file9_20240101T000100.raw", "/d9/x_file1_20240101T000000.raw"};
    // Time comes first, whatever the directory: /d9 leads. At equal times the path decides, not
    // the file number, so /d1 with file9 precedes /d2 with file2. Names without a time follow in
    // alphabetical order.
    sort_files(names);
    EXPECT_EQ(names, (std::vector<std::string>{"/d9/x_file1_20240101T000000.raw", "/d1/x_file9_20240101T000100.raw",
                                               "/d2/x_file2_20240101T000100.raw", "a_no_time.raw",
                                               "b_no_time.raw"}));
}
