// velk_daq_export's command line as the library parses it: times as users
// write them, options into the request, usage errors.
#include <gtest/gtest.h>

#include "export_cli.h"
#include "export_times.h"

namespace {

// Reference instant for both the time table and the command-line test, in whole seconds. Parsed
// times are in microseconds, hence the factor 1000000 in the expectations.
constexpr int64_t T = 1709287200;  // 2024-03-01T10:00:00Z

// A text without a zone means UTC, and a date alone means its midnight, 36000 s before T. An
// offset is subtracted to reach UTC: 11:00+01:00 and 08:30-0130 both give 10:00. Fraction digits
// past the sixth are cut, not rounded, so .1234567 gives 123456 µs.
TEST(ExportTimes, IsoAndEpochSeconds) {
    const struct {
        const char* text;
        int64_t us;  // -1: refused
    } cases[] = {
        {"1709287200", T * 1000000},
        {"1709287200.25", T * 1000000 + 250000},
        {"2024-03-01T10:00:00", T * 1000000},
        {"2024-03-01T10:00:00Z", T * 1000000},
        {"2024-03-01 10:00", T * 1000000},
        {"2024-03-01T10:00:00.5", T * 1000000 + 500000},
        {"2024-03-01T10:00:00.1234567", T * 1000000 + 123456},
        {"2024-03-01T11:00:00+01:00", T * 1000000},
        {"2024-03-01T08:30:00-0130", T * 1000000},
        {"2024-03-01", (T - 36000) * 1000000},
        {"2024-02-30", -1},
        {"2024-03-01T25:00", -1},
        {"2024-03-01T10", -1},
        {"2024-03-01T10:00:00+1", -1},
        {"10:00", -1},
        {"", -1},
        {"1709287200.", -1},
        {"soon", -1},
    };
    for (const auto& c : cases) {
        int64_t us = -1;
        // The sign of the expected value decides whether the parse must succeed, so this table
        // cannot hold an accepted time before 1970. The output is compared only after a success;
        // nothing is required of it on a refusal.
        const bool ok = velk_export_detail::parse_time_us(c.text, &us);
        EXPECT_EQ(ok, c.us >= 0) << c.text;
        if (ok) {
            EXPECT_EQ(us, c.us) << c.text;
        }
    }
}

// Takes the arguments by value because it puts a program name in front, in the place of argv[0].
// The result is 0 for a parsed request and 2 for a usage error, with the message in `why`.
int parse(std::vector<const char*> args, velk_export_request* q, std::string* why) {
    args.insert(args.begin(), "velk_daq_export");
    return velk_export_parse(int(args.size()), args.data(), q, why);
}

TEST(ExportCommandLine, OptionsIntoTheRequest) {
    velk_export_request q;
    std::string why;
    // Mixes "--stop=VALUE" with values given as the next argument. A failure stops the test here,
    // as the field checks below would mean nothing.
    ASSERT_EQ(parse({"-o", "x.h5", "--exp", "linac", "--start", "2024-03-01T10:00:00", "--stop=1709287260",
                     "--runs", "3-5", "--channel", "A,B:2;b", "-c", "C", "--synch", "time", "--tolerance", "2.5",
                     "--compress", "deflate:3", "--shuffle", "--overwrite", "--data-dir", "/d", "--catalogue",
                     "/c", "--stream", "main", "--threads", "4", "--chunk-rows", "1"},
                    &q, &why),
              0)
        << why;
    EXPECT_EQ(q.output, "x.h5");
    EXPECT_EQ(q.experiment, "linac");
    EXPECT_EQ(q.start_us, T * 1000000);
    EXPECT_EQ(q.stop_us, (T + 60) * 1000000);
    EXPECT_EQ(q.run_first, 3);
    EXPECT_EQ(q.run_last, 5);
    // Only the comma splits a channel list; "B:2;b" stays whole, and a later -c appends to what
    // --channel gave.
    EXPECT_EQ(q.channels, (std::vector<std::string>{"A", "B:2;b", "C"}));
    EXPECT_EQ(q.synch, 1);
    // The option is in milliseconds, the request in microseconds: 2.5 becomes 2500.
    EXPECT_EQ(q.tolerance_us, 2500);
    EXPECT_EQ(q.deflate_level, 3);
    EXPECT_TRUE(q.shuffle && q.overwrite);
    EXPECT_EQ(q.data_dir, "/d");
    EXPECT_EQ(q.catalogue_dir, "/c");
    EXPECT_EQ(q.threads, 4);
    EXPECT_EQ(q.chunk_rows, 1u);

    velk_export_request f;
    // Files may stand between options and keep their order. After "--" a leading dash no longer
    // marks an option, so "-odd.raw" is a file.
    ASSERT_EQ(parse({"a.raw", "-o", "y.h5", "b.raw", "-c", "A", "--compress", "deflate", "--", "-odd.raw"}, &f, &why), 0);
    EXPECT_EQ(f.files, (std::vector<std::string>{"a.raw", "b.raw", "-odd.raw"}));
    // "deflate" without a level gives 6.
    EXPECT_EQ(f.deflate_level, 6);
}

// Rows about a bad value or an unknown option are otherwise complete requests, so only the fault
// under test can be reported.
TEST(ExportCommandLine, UsageErrors) {
    const struct {
        std::vector<const char*> args;
        const char* why;
    } cases[] = {
        {{"a.raw", "-c", "A"}, "no output file (-o OUT)"},
        {{"-o", "x.h5", "a.raw"}, "no channel (--channel TEXT)"},
        {{"-o", "x.h5", "-c", "A"}, "nothing to read: give FILE..., --list or --exp"},
        {{"-o", "x.h5", "a.raw", "-c", "A", "--synch", "both"}, "bad value of --synch: both"},
        {{"-o", "x.h5", "a.raw", "-c", "A", "--compress", "deflate:10"}, "bad value of --compress: deflate:10"},
        {{"-o", "x.h5", "--exp", "e", "--start", "tomorrow", "-c", "A"}, "bad value of --start: tomorrow"},
        {{"-o", "x.h5", "--exp", "e", "--runs", "5-3", "-c", "A"}, "bad value of --runs: 5-3"},
        {{"-o", "x.h5", "a.raw", "-c", "A", "--tolerance", "-1"}, "bad value of --tolerance: -1"},
        {{"-o", "x.h5", "a.raw", "-c", "A", "--chunk-rows", "0"}, "bad value of --chunk-rows: 0"},
        {{"-o", "x.h5", "a.raw", "-c", "A", "--chunk-rows", "1048577"}, "bad value of --chunk-rows: 1048577"},
        {{"-o", "x.h5", "a.raw", "-c", "A", "--fast"}, "unknown option --fast"},
        {{"-o", "x.h5", "a.raw", "-c"}, "missing value of -c"},
    };
    for (const auto& c : cases) {
        velk_export_request q;
        std::string why;
        EXPECT_EQ(parse(c.args, &q, &why), 2) << c.why;
        // The whole message is compared, including the option and value it repeats, so rewording
        // one in the parser means changing its row here.
        EXPECT_EQ(why, c.why);
    }
}

}  // namespace
