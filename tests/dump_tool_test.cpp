// velk_daq_dump: what the library call prints for a file of each
// generation, and one run of the binary for its exit conventions.
#include <fstream>

#include "dump_file.h"
#include "reader_test_support.h"
#include "tool_run.h"

using namespace reader_test;

// SetUp writes one small run of generation G and keeps both its path and its layout, so a test can
// damage the file at a known position and then dump it. Each test gets its own directory and its
// own file.
template <class G>
class DumpFile : public ::testing::Test {
protected:
    // Members are built in order of declaration, so the clock is in place before SetUp writes the
    // file, and it goes away only after the directory does.
    clock_shift clock{3600};
    velk_test::temp_dir dir;
    std::string file;
    std::vector<velk_test::file_layout> layouts;
    void SetUp() override {
        velk_test::run_spec run;
        run.gen = velk_test::generation_of<G>();
        run.dir = dir.path();
        run.events_per_file = 4;
        run.descriptions = true;
        run.channels = {{"WAVE", VELK_BLOCK_SPECT_FLOAT}, {"TEMP", VELK_BLOCK_SPECT_INT16}};
        file = velk_test::write_run(run, &layouts)[0];
    }
    // The call's status and what it printed.
    std::pair<int, std::string> dump(velk_dump_options o) {
        // The options come by value and the file name is filled in here, so the cases leave it
        // unset.
        o.file = file;
        std::string error;
        testing::internal::CaptureStdout();
        const int rc = velk_dump_file(o, &error);
        // The capture is ended whatever the status, because googletest allows one stdout capture
        // at a time. On a failure the printed text is dropped and the error returned in its place.
        std::string out = testing::internal::GetCapturedStdout();
        return {rc, rc == 0 ? out : error};
    }
};
TYPED_TEST_SUITE(DumpFile, Generations, gen_names);

TYPED_TEST(DumpFile, EachPartOfTheFile) {
    const bool legacy = TypeParam::is_legacy;
    const char* gen = TypeParam::is_2024 ? "2024" : TypeParam::is_2010 ? "2010" : "legacy";
    using part = velk_dump_options::part;
    // An empty channel name asks for no channel dump; the part then has no bearing on the case.
    auto opt = [](bool tables, bool index, bool dictionary, std::string channel = "", part p = part::event_headers) {
        velk_dump_options o;
        o.tables = tables;
        o.index = index;
        o.dictionary = dictionary;
        o.channel = std::move(channel);
        o.channel_part = p;
        return o;
    };
    // Each fragment must occur somewhere in the text; their order is not checked. The index case
    // shows the two countings: entries count from 0 and events from 1, so the last of four events
    // is [3] with event:4. Legacy files refuse every channel case with the generation message,
    // even for a channel the file lacks.
    const struct {
        const char* what;
        velk_dump_options o;
        int rc;
        std::vector<std::string> shows;  // on success the output, else the error
    } cases[] = {
        {"tables", opt(true, false, false), 0,
         {std::string("generation: ") + gen + "\n", "channels: 2\n", "descriptions: 2\n",
          "first event second: 1704067200 (2024-01-01T00:00:00Z)\n",
          "last event second: 1704067200 (2024-01-01T00:00:00Z)\n"}},
        {"dictionary", opt(false, false, true), 0, {"channels:2\n", "name:WAVE\t", "name:TEMP\t"}},
        {"index", opt(false, true, false), 0, {"EVENT TYPE 1 ", "  [3]\tevent:4\t"}},
        {"channel events", opt(false, false, false, "WAVE"), legacy ? 1 : 0,
         {legacy ? "need a file of the 2010 or 2024 generation" : "EVENT HEADER"}},
        {"channel headers", opt(false, false, false, "TEMP", part::channel_headers), legacy ? 1 : 0,
         {legacy ? "2010 or 2024" : "CHANNEL HEADER name:TEMP"}},
        {"channel data", opt(false, false, false, "WAVE", part::data), legacy ? 1 : 0,
         {legacy ? "2010 or 2024" : "=================CHANNEL======"}},
        {"a channel the file lacks", opt(false, false, false, "NONE"), 1, {legacy ? "2010 or 2024" : "no channel NONE"}},
    };
    for (const auto& c : cases) {
        const auto [rc, text] = this->dump(c.o);
        EXPECT_EQ(rc, c.rc) << c.what << "\n" << text;
        for (const std::string& s : c.shows) EXPECT_NE(text.find(s), std::string::npos) << c.what << ": " << s << "\n" << text;
    }
}

// A channel event that fails the decode checks: the dump prints the others,
// then says on standard error what it could not read, and fails.
TYPED_TEST(DumpFile, WhatCouldNotBeReadIsSaid) {
    // Only the run is cut short here: without an else branch the code below is still compiled for
    // legacy, so its chan_header needs a dtype too.
    if constexpr (TypeParam::is_legacy) return;  // no channel dumps of legacy files
    const velk_test::channel_layout* wave = this->layouts[0].channel("WAVE");
    // Entry 1 is the second of four events, so good events lie on both sides of the damaged one.
    velk_test::poke_be32(this->file, int64_t(wave->chhd[1] + offsetof(typename TypeParam::chan_header, dtype)),
                         0xffffffffu);
    velk_dump_options o;
    o.channel = "WAVE";
    // Googletest keeps stderr and stdout captures apart, so this one may stay open while dump()
    // runs its own.
    testing::internal::CaptureStderr();
    const auto [rc, error] = this->dump(o);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(rc, 1);
    EXPECT_NE(error.find("not all of it could be read"), std::string::npos) << error;
    // One bad event must count as one loss and one event, under its file, channel and reason.
    EXPECT_NE(said.find("velk_daq_dump: not everything was delivered: 1 loss, 1 event counted\n"
                        "velk_daq_dump:   events skipped: " + this->file + " channel WAVE: damaged: failed the decode "
                        "checks (1 event)\n"),
              std::string::npos)
        << said;
}

TEST(DumpFileErrors, FilesThatCannotBeRead) {
    velk_test::temp_dir dir;
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // dump opens it.
    std::ofstream(dir.path() + "/text.raw") << "not a DAQ file";
    std::string error;
    velk_dump_options o;
    o.file = dir.path() + "/none.raw";
    EXPECT_EQ(velk_dump_file(o, &error), 1);
    EXPECT_NE(error.find("none.raw: No such file or directory"), std::string::npos) << error;
    o.file = dir.path() + "/text.raw";
    EXPECT_EQ(velk_dump_file(o, &error), 1);
    EXPECT_NE(error.find("text.raw: not a DAQ file: tables do not load"), std::string::npos) << error;
}

namespace {

// All arguments travel in one string, and an empty one runs the tool with none.
velk_test::tool_result run_dump(const std::string& dir, const std::string& args) {
    return velk_test::run_tool(VELK_DUMP_TOOL, dir, args);
}

}  // namespace

// The binary: a file just written is read (no close-time rule for one named
// file), usage errors exit 2 with the usage, unreadable files 1.
TEST(DumpTool, ExitConventions) {
    velk_test::temp_dir dir;
    velk_test::run_spec run;
    run.gen = velk_test::generation::g2024;
    run.dir = dir.path();
    run.channels = {{"WAVE", VELK_BLOCK_SPECT_FLOAT}};
    const std::string f = velk_test::write_run(run)[0];
    velk_test::tool_result r = run_dump(dir.path(), f + " --channel WAVE --data");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("==========END=OF=CHANNEL(2024)========"), std::string::npos) << r.out;
    // With no option given, the tool prints the tables part.
    r = run_dump(dir.path(), f);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("generation: 2024\n"), std::string::npos) << r.out;
    r = run_dump(dir.path(), "--help");
    EXPECT_EQ(r.status, 0);
    // A match at position 0 means that help starts with the usage and goes to standard output;
    // usage errors send it to standard error.
    EXPECT_EQ(r.out.rfind("usage: velk_daq_dump", 0), 0u);
    // No file named x is written here, so status 2 rather than 1 shows that the arguments are
    // judged before the file is opened.
    for (const char* bad : {"", "--tables", "x --headers", "x --channel", "x --channel A --headers --data", "x y",
                            "x --frobnicate"}) {
        r = run_dump(dir.path(), bad);
        EXPECT_EQ(r.status, 2) << bad;
        EXPECT_NE(r.err.find("usage: velk_daq_dump"), std::string::npos) << bad;
    }
    r = run_dump(dir.path(), dir.path() + "/none.raw");
    EXPECT_EQ(r.status, 1);
    // The whole of standard error is compared, so an extra line would fail the test.
    EXPECT_EQ(r.err, "velk_daq_dump: " + dir.path() + "/none.raw: No such file or directory\n");
}
