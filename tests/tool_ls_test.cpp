// velk_daq_ls through its library call: the records of each generation's
// file, the spans of --long, and the exit status of files it cannot read
// and of bad arguments.
#include <fstream>
#include <sstream>

#include "file_listing.h"
#include "reader_test_support.h"

namespace {

using reader_test::chan;
using velk_test::generation;

// What one run of velk_ls_run gave back. The out and err texts come from the string streams handed
// to it, not from the process's own standard streams.
struct ls_result {
    int status;
    std::string out, err;
};

ls_result ls(std::vector<std::string> args) {
    // velk_ls_run starts at argv[1], so without a program name in front the first real argument
    // would be dropped.
    args.insert(args.begin(), "velk_daq_ls");
    std::vector<const char*> argv;
    // The pointers refer to the strings inside args, so args must not change between here and the
    // call.
    for (const std::string& a : args) argv.push_back(a.c_str());
    std::ostringstream out, err;
    ls_result r;
    // Must be paired with GetCapturedStderr below. The captured text is dropped, so the assertions
    // on err see only what the tool wrote to its own stream.
    testing::internal::CaptureStderr();  // the readers' own messages
    r.status = velk_ls_run(int(argv.size()), argv.data(), out, err);
    testing::internal::GetCapturedStderr();
    r.out = out.str();
    r.err = err.str();
    return r;
}

// Holds a clock_shift of 3600 and a directory for the length of each test. ToolLsRecent, which
// expects the close-time refusal, goes without the shift.
class ToolLs : public ::testing::Test {
protected:
    reader_test::clock_shift clock{3600};
    velk_test::temp_dir dir;

    // Writes a run of four events a file and returns the path of its first file. Each generation
    // gets a subdirectory of its own, so one test can write several without mixing them. SLOW
    // takes part with a 2 as its last argument, which the listing shows as 2 events against 4 for
    // the others.
    std::string write(generation g, bool descriptions) {
        velk_test::run_spec run;
        run.gen = g;
        run.dir = dir.path() + "/" + velk_test::generation_name(g);
        run.events_per_file = 4;
        run.descriptions = descriptions;
        run.channels = {chan("SPEC"), chan("DEV", VELK_BLOCK_DEV_INT16_4), chan("SLOW", VELK_UPD_BLOCK, 2)};
        return velk_test::write_run(run).front();
    }
};

// The events are 0.1 s apart from 1704067200, which is 2024-01-01T00:00:00 UTC. Triggers 1 to 4
// therefore end at .3, while SLOW's two events are numbers 1 and 3 and end at .2. The spans follow
// event numbers, so last minus first plus one is not the event count for UPDATE.
TEST_F(ToolLs, ListsEveryGeneration) {
    for (generation g : {generation::legacy, generation::g2010, generation::g2024}) {
        SCOPED_TRACE(velk_test::generation_name(g));
        const std::string file = write(g, true);
        const ls_result r = ls({"--long", file});
        EXPECT_EQ(r.status, 0) << r.err;
        const std::string gen = velk_test::generation_name(g);
        EXPECT_EQ(r.out, "file\t" + file + "\t" + gen + "\t3\n" +
                             "chan\tSPEC\tSPECT_FLOAT\t4\ttest channel SPEC\n"
                             "chan\tDEV\tDEV_INT16_4\t4\ttest channel DEV\n"
                             "chan\tSLOW\tUPD\t2\ttest channel SLOW\n"
                             "span\tTRIGGER\t1\t4\t2024-01-01T00:00:00.000000Z\t2024-01-01T00:00:00.300000Z\t"
                             "1704067200.000000\t1704067200.300000\n"
                             "span\tUPDATE\t1\t3\t2024-01-01T00:00:00.000000Z\t2024-01-01T00:00:00.200000Z\t"
                             "1704067200.000000\t1704067200.200000\n");
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(ToolLs, UnreadableFilesAndBadArguments) {
    const std::string good = write(generation::g2010, false);
    const std::string text = dir.path() + "/text.raw";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // tool looks at the file.
    std::ofstream(text) << "not a DAQ file\n";
    const std::string missing = dir.path() + "/missing.raw";
    // The readable file stands between unreadable ones, which shows that a failure neither ends
    // the run nor is forgotten: the good file is listed and the status is still 1.
    const ls_result r = ls({text, good, missing, dir.path()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "file\t" + good + "\t2010\t3\n" +
                         "chan\tSPEC\tSPECT_FLOAT\t4\t-\n"
                         "chan\tDEV\tDEV_INT16_4\t4\t-\n"
                         "chan\tSLOW\tUPD\t2\t-\n");  // no descriptions in the file; no spans without --long
    EXPECT_EQ(r.err, "velk_daq_ls: " + text + ": no format generation reads it\n" +
                         "velk_daq_ls: " + missing + ": No such file or directory\n" + "velk_daq_ls: " + dir.path() +
                         ": not a regular file\n");

    // Each row is an argument list and the complete error text. The last row also names a readable
    // file, and the empty output expected below shows that a bad option stops the tool before it
    // lists anything.
    const struct {
        std::vector<std::string> args;
        std::string err;
    } usage[] = {
        {{}, "velk_daq_ls: no file given\nUsage: velk_daq_ls [--long] [--ignore-close-time] FILE...\n"},
        {{"--long"}, "velk_daq_ls: no file given\nUsage: velk_daq_ls [--long] [--ignore-close-time] FILE...\n"},
        {{"-x", good}, "velk_daq_ls: unknown option -x\nUsage: velk_daq_ls [--long] [--ignore-close-time] FILE...\n"},
    };
    for (const auto& u : usage) {
        const ls_result b = ls(u.args);
        EXPECT_EQ(b.status, 2);
        EXPECT_EQ(b.err, u.err);
        EXPECT_EQ(b.out, "");
    }
}

// A file written a moment ago: refused, with the reason from the reader's
// account, and read with --ignore-close-time.
TEST(ToolLsRecent, RefusedUntilTheCloseTimeIsIgnored) {
    velk_test::temp_dir dir;
    // With this variable set in the environment the reader would accept the new file and the
    // refusal below would not occur.
    unsetenv("VELK_DAQ_READER_IGNORE_FILE_CLOSE_TIME");  // the rule as a user meets it
    velk_test::run_spec run;
    run.gen = generation::g2024;
    run.dir = dir.path();
    run.channels = {chan("SPEC")};
    const std::string file = velk_test::write_run(run).front();
    const ls_result refused = ls({file});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, "velk_daq_ls: not everything was delivered: 1 loss, 0 events counted\n"
                           "velk_daq_ls:   file refused: " + file + ": not closed yet: changed within the last 30 s\n");
    // The same file is read again at once, so only the option can account for the different
    // answer.
    const ls_result read = ls({"--ignore-close-time", file});
    EXPECT_EQ(read.status, 0) << read.err;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The channel and event lines that follow are not compared.
    EXPECT_EQ(read.out.rfind("file\t" + file + "\t2024\t1\n", 0), 0u) << read.out;
}

}  // namespace
