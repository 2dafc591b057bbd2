// What an export leaves behind when it cannot finish, is refused or loses
// rows: never OUT half written, never a temporary file; an existing OUT
// stays as it was unless it is to be replaced; a channel whose rows change
// shape becomes variable-length, one whose element type changes loses
// those rows into /losses.
#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>

#include "export_oracle.h"
#include "sink_capture.h"
#include "test_dirs.h"
#include "velk_writer.h"

using namespace export_test;

namespace {

// A directory that cannot be opened gives an empty list too, so the checks for emptiness rely on
// SetUp having made it. The order is that of readdir, which is unspecified; the tests expect one
// name at most.
std::vector<std::string> entries(const std::string& dir) {
    std::vector<std::string> names;
    DIR* d = opendir(dir.c_str());
    for (dirent* e; d != nullptr && (e = readdir(d)) != nullptr;)
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
    if (d != nullptr) closedir(d);
    return names;
}

// A file that cannot be opened yields an empty string, not an error.
std::string contents(const std::string& path) {
    std::stringstream s;
    s << std::ifstream(path).rdbuf();
    return s.str();
}

// Gives each test a data directory and a separate output directory, so that listing the latter
// shows just what the export left there.
class ExportOutput : public ::testing::Test {
protected:
    void SetUp() override {
        // The tests read files they have just written, which the reader would otherwise refuse as
        // not closed yet.
        setenv("VELK_DAQ_READER_IGNORE_FILE_CLOSE_TIME", "1", 1);
        mkdir(out_dir.c_str(), 0755);
    }
    // Has to be declared before out_dir, whose initialiser uses its path; members are initialised
    // in the order of declaration.
    velk_test::temp_dir tmp;
    std::string out_dir = tmp.path() + "/out";

    // Describes one run with SPEC in every event and B in every second one. The run number keeps
    // runs apart by 1000 event numbers and an hour: run 2 starts at event 1001 and at 1704070800.
    velk_test::run_spec run(int type, int samples, uint32_t number = 1, int events = 10) const {
        velk_test::run_spec r;
        r.gen = velk_test::generation::g2024;
        r.dir = tmp.path() + "/data";
        r.run = number;
        r.events_per_file = events;
        r.first_event = 1 + uint64_t(number - 1) * 1000;
        r.start_time = 1704067200 + (number - 1) * 3600;
        r.channels = {velk_test::make_channel("SPEC", type, velk_test::compression::plain, 1, samples),
                      velk_test::make_channel("B", VELK_BLOCK_SPECT_INT32, velk_test::compression::plain, 2, 4)};
        return r;
    }
    // A request for both channels with everything else at its default. Tests change the copy they
    // get.
    velk_export_request request(std::vector<std::string> files) const {
        velk_export_request q;
        q.output = out_dir + "/x.h5";
        q.files = std::move(files);
        q.channels = {"SPEC", "B"};
        return q;
    }
};

TEST_F(ExportOutput, ExistingOutIsKeptUnlessReplaced) {
    const velk_export_request q = request(velk_test::write_run(run(VELK_BLOCK_SPECT_FLOAT, 4)));
    std::ofstream(q.output) << "not an export";
    velk_export_result res;
    // The refusal must leave the old bytes alone, hence the look at the contents as well as at the
    // status.
    EXPECT_EQ(velk_export(q, &res), VELK_EXPORT_OUTPUT);
    EXPECT_EQ(res.message, q.output + " exists (--overwrite replaces it)");
    EXPECT_EQ(contents(q.output), "not an export");
    velk_export_request again = q;
    again.overwrite = true;
    ASSERT_EQ(velk_export(again, &res), VELK_EXPORT_OK) << res.message;
    // The old text was not HDF5, so a file that opens proves the replacement. The listing then
    // shows that no temporary file stayed beside it.
    h5_in f(q.output);
    EXPECT_TRUE(f.ok());
    EXPECT_EQ(entries(out_dir), std::vector<std::string>{"x.h5"});
}

// Each refusal or failure says why and leaves the output directory empty.
TEST_F(ExportOutput, RefusalsLeaveNothing) {
    const std::vector<std::string> files = velk_test::write_run(run(VELK_BLOCK_SPECT_FLOAT, 4));
    const velk_export_request base = request(files);
    // Each case changes one good request. A null message marks a case whose wording is not pinned
    // down; it must still have one. The two cases with 1 << 52 us ask for 4503599627 s, just above
    // 4294967295, the largest count that 32 bits hold.
    const struct {
        const char* what;
        std::function<void(velk_export_request&)> change;
        int status;
        const char* message;
    } cases[] = {
        {"no channel", [](velk_export_request& q) { q.channels.clear(); }, VELK_EXPORT_BAD_REQUEST, "no channel named"},
        {"nothing to read", [](velk_export_request& q) { q.files.clear(); }, VELK_EXPORT_BAD_REQUEST,
         "nothing to read: give files, a list file, or an experiment with a window or runs"},
        {"one group twice", [](velk_export_request& q) { q.channels = {"SPEC", "B;SPEC"}; }, VELK_EXPORT_BAD_REQUEST,
         "two channels would share the group 'SPEC': give one a nickname"},
        {"group of a table's name", [](velk_export_request& q) { q.channels = {"SPEC;events"}; },
         VELK_EXPORT_BAD_REQUEST, "the group name 'events' is taken by the file's tables: give channel 'SPEC;events' a nickname"},
        {"deflate level", [](velk_export_request& q) { q.deflate_level = 10; }, VELK_EXPORT_BAD_REQUEST,
         "deflate levels go from 0 to 9"},
        {"rows per chunk", [](velk_export_request& q) { q.chunk_rows = max_chunk_rows + 1; }, VELK_EXPORT_BAD_REQUEST,
         "rows per chunk go up to 1048576"},
        {"a time after the files' last second", [](velk_export_request& q) { q.stop_us = int64_t(1) << 52; },
         VELK_EXPORT_BAD_REQUEST, "times go up to 2106-02-07T06:28:15Z, the files' last second"},
        {"a tolerance beyond a second count", [](velk_export_request& q) { q.synch = 1, q.tolerance_us = int64_t(1) << 52; },
         VELK_EXPORT_BAD_REQUEST, "a tolerance goes up to 4294967295 s"},
        {"unknown channel", [](velk_export_request& q) { q.channels = {"SPEC", "NOPE"}; }, VELK_EXPORT_READ,
         "channel 'NOPE' is in none of the 1 file(s) read"},
        {"window between two events", [](velk_export_request& q) {
             // The bounds lie 1 us inside the span from 0.1 s to 0.2 s after the run's start, so
             // an event at either end stays out.
             q.start_us = 1704067200100001, q.stop_us = 1704067200199999;
         }, VELK_EXPORT_NO_DATA, "the request delivered no event"},
        {"window after the files", [](velk_export_request& q) { q.start_us = int64_t(1800000000) * 1000000; },
         VELK_EXPORT_READ, "starting the reader: Invalid Parameter"},
        {"unwritable directory", [&](velk_export_request& q) { q.output = tmp.path() + "/none/x.h5"; },
         VELK_EXPORT_OUTPUT, nullptr},
        {"no such file", [&](velk_export_request& q) { q.files = {tmp.path() + "/none.raw"}; }, VELK_EXPORT_READ,
         nullptr},
        {"experiment without files", [&](velk_export_request& q) {
             // The data directory is real and holds files, so it is the experiment's name that
             // finds none. With the files cleared, the request has to be resolved by experiment.
             q.files.clear(), q.experiment = "none", q.start_us = 1704067200000000, q.data_dir = tmp.path() + "/data";
             q.catalogue_dir = tmp.path();
         }, VELK_EXPORT_READ, "resolving the request: Files not found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy for each case, so that one case's change does not reach the next.
        velk_export_request q = base;
        c.change(q);
        velk_export_result res;
        EXPECT_EQ(velk_export(q, &res), c.status);
        if (c.message != nullptr) {
            EXPECT_EQ(res.message, c.message);
        }
        EXPECT_FALSE(res.message.empty());
        // Checked inside the loop, so a leftover is reported under the case that made it and not
        // at the end.
        EXPECT_TRUE(entries(out_dir).empty());
    }
}

// A file still being written is refused by the close-time rule, and the
// export says so and how to lift it, whether it finds the generation itself
// or is told it.
TEST_F(ExportOutput, AFileStillBeingWrittenIsSaidToBe) {
    const velk_export_request base = request(velk_test::write_run(run(VELK_BLOCK_SPECT_FLOAT, 4)));
    // Brings back the rule that SetUp lifted. The files were written a moment ago, well within its
    // 30 s.
    unsetenv("VELK_DAQ_READER_IGNORE_FILE_CLOSE_TIME");
    const sink_test::collecting quiet;
    // An empty generation makes the export find it from the files; "2024" names it. Both ways must
    // end in the same status and explanation.
    for (const char* g : {"", "2024"}) {
        SCOPED_TRACE(*g != '\0' ? g : "found from the files");
        velk_export_request q = base;
        q.generation = g;
        velk_export_result res;
        EXPECT_EQ(velk_export(q, &res), VELK_EXPORT_READ);
        EXPECT_EQ(res.reader_status, VELK_DAQ_READER_FILES_NOT_FOUND);
        // Searched for as a part of the message, so the text around it is left open.
        EXPECT_NE(res.message.find("not closed yet: changed within the last 30 s "
                                   "(VELK_DAQ_READER_IGNORE_FILE_CLOSE_TIME lifts the rule)"),
                  std::string::npos)
            << res.message;
        EXPECT_TRUE(entries(out_dir).empty());
    }
    // Puts back what SetUp had set, for whatever runs later in this process.
    setenv("VELK_DAQ_READER_IGNORE_FILE_CLOSE_TIME", "1", 1);
}

// The stream reaches the reader, which reads that stream's files alone;
// without one, the reader's own ("main").
TEST_F(ExportOutput, TheStreamChoosesTheFiles) {
    velk_test::write_run(run(VELK_BLOCK_SPECT_FLOAT, 4));
    // Same run number and directory as the main stream, but 6 events instead of 10, so the row
    // counts tell which stream was read.
    velk_test::run_spec aux = run(VELK_BLOCK_SPECT_FLOAT, 4, 1, 6);
    aux.stream = "aux";
    velk_test::write_run(aux);
    const struct {
        const char* stream;
        std::vector<uint64_t> rows;  // SPEC in every event, B in every second
    } cases[] = {{"aux", {6, 3}}, {"main", {10, 5}}, {"", {10, 5}}};
    for (const auto& c : cases) {
        // Without files the request goes by experiment and window, the way in which a stream
        // selects files.
        velk_export_request q = request({});
        q.experiment = "linac";
        q.stream = c.stream;
        q.start_us = int64_t(1704067200) * 1000000;
        // An hour from the run's start, far longer than its few events take.
        q.stop_us = q.start_us + 3600 * int64_t(1000000);
        q.data_dir = tmp.path() + "/data";
        q.catalogue_dir = tmp.path();  // none: the reader scans the data directory
        // The three cases write the same output; without this the second would be refused because
        // the first one's file exists.
        q.overwrite = true;
        velk_export_result res;
        ASSERT_EQ(velk_export(q, &res), VELK_EXPORT_OK) << c.stream << ": " << res.message;
        // B comes in every second event, so 10 events give 5 rows and 6 give 3.
        EXPECT_EQ(res.rows, c.rows) << c.stream;
    }
}

TEST_F(ExportOutput, StoppedByTheProgressCallback) {
    velk_export_request q = request(velk_test::write_run(run(VELK_BLOCK_SPECT_FLOAT, 4)));
    int calls = 0;
    q.progress = [&](const velk_export_progress& p) {
        EXPECT_GT(p.events, 0u);
        // Returning false asks the export to stop. The first call already does so, since ++calls
        // makes 1 and 1 < 1 is false; the count checked below shows that no call follows.
        return ++calls < 1;
    };
    velk_export_result res;
    EXPECT_EQ(velk_export(q, &res), VELK_EXPORT_INTERRUPTED);
    EXPECT_EQ(res.message, "interrupted");
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(entries(out_dir).empty());
}

// A spectrum shorter in the second run: the first run's rows (a whole chunk
// of them written already) and the second's go into one variable-length
// dataset, with each row's shape beside it.
TEST_F(ExportOutput, ChangingShapeBecomesVariableLength) {
    // 100 rows of 4096 samples, then 5 rows of 7 from run 2. Both runs go into one request, the
    // longer first, so the change comes after rows are already on disk.
    std::vector<std::string> files = velk_test::write_run(run(VELK_BLOCK_SPECT_FLOAT, 4096, 1, 100));
    for (const std::string& f : velk_test::write_run(run(VELK_BLOCK_SPECT_FLOAT, 7, 2, 5))) files.push_back(f);
    velk_export_request q = request(files);
    q.deflate_level = 1;
    velk_export_result res;
    ASSERT_EQ(velk_export(q, &res), VELK_EXPORT_OK) << res.message;
    // Compares the values first; the checks below look at the layout, which the comparison does
    // not cover.
    expect_export_holds(q.output, reader_delivery<velk_gen_2024>(q), {"SPEC", "B"});
    h5_in f(q.output);
    EXPECT_EQ(text_attr(f.id(), "SPEC", "layout"), "variable");
    // B has 4 samples in both runs and stays fixed: the change of layout concerns one channel, not
    // the file.
    EXPECT_EQ(text_attr(f.id(), "B", "layout"), "fixed");
    const auto shapes = read_rows(f.id(), "SPEC/shape");
    // 100 rows and 5 rows. Fatal, because front() and back() on an empty list would be undefined.
    ASSERT_EQ(shapes.size(), 105u);
    EXPECT_EQ(shapes.front(), std::vector<double>{4096});
    EXPECT_EQ(shapes.back(), std::vector<double>{7});
}

// Integers where floats were: those rows cannot join the dataset; the
// export says how many and why, in /losses and its status.
TEST_F(ExportOutput, ChangingElementTypeIsALoss) {
    std::vector<std::string> files = velk_test::write_run(run(VELK_BLOCK_SPECT_FLOAT, 4, 1, 10));
    for (const std::string& f : velk_test::write_run(run(VELK_BLOCK_SPECT_INT16, 4, 2, 6))) files.push_back(f);
    const velk_export_request q = request(files);
    velk_export_result res;
    // Partial is not a failure to write: the output exists and is opened below.
    ASSERT_EQ(velk_export(q, &res), VELK_EXPORT_PARTIAL);
    EXPECT_EQ(res.message, "1 kind(s) of loss: the file's /losses lists them");
    ASSERT_EQ(res.losses.size(), 1u);
    // SPEC keeps the 10 rows of the first run and loses 6. B keeps its rows from both runs, 5 and
    // 3.
    EXPECT_EQ(res.rows, (std::vector<uint64_t>{10, 8}));
    h5_in f(q.output);
    // The fields are file, channel, reason and number of rows. The file is empty here, as the loss
    // is not put down to one file.
    EXPECT_EQ(read_losses(f.id()), std::vector<std::string>{"|SPEC|rows of element type i2 in a channel of f4|6"});
    // The last event stays in /events although its SPEC row was lost; the column marks it as
    // absent.
    EXPECT_EQ(read_column(f.id(), "events", "SPEC").back(), -1);
}

TEST_F(ExportOutput, AttributesTellTheChannelAndTheRequest) {
    velk_test::run_spec r = run(VELK_BLOCK_DEV_INT16_4, 3);
    r.descriptions = true;
    velk_export_request q = request(velk_test::write_run(r));
    // Replaces the helper's channels. The text asks for member 2 of SPEC under the nickname
    // "member", which becomes the group's name, while the channel attribute keeps the text whole.
    q.channels = {"SPEC:2;member", "B"};
    q.deflate_level = 3;
    velk_export_result res;
    ASSERT_EQ(velk_export(q, &res), VELK_EXPORT_OK) << res.message;
    h5_in f(q.output);
    EXPECT_EQ(text_attr(f.id(), "member", "channel"), "SPEC:2;member");
    // The data type is that of the one member exported; the device type beside it is that of the
    // block it came from.
    EXPECT_EQ(text_attr(f.id(), "member", "data_type"), "SPECT_INT16");
    EXPECT_EQ(text_attr(f.id(), "member", "device_type"), "DEV_INT16_4");
    EXPECT_EQ(number_attr(f.id(), "member", "members"), 4);
    EXPECT_EQ(number_attr(f.id(), "member", "subchannel"), 2);
    EXPECT_EQ(text_attr(f.id(), "member", "description"), "test channel SPEC");
    EXPECT_EQ(number_attr(f.id(), "member", "sampling_increment"), 1);
    EXPECT_EQ(text_attr(f.id(), "member", "source_files"), q.files[0]);
    EXPECT_EQ(text_attr(f.id(), "member/time", "units"), "microseconds since 1970-01-01T00:00:00Z");
    EXPECT_EQ(text_attr(f.id(), "/", "channels"), "SPEC:2;member\nB");
    EXPECT_EQ(text_attr(f.id(), "/", "compression"), "deflate:3");
    // The request sets neither the synch mode nor the tolerance, so this and the 50000 us below
    // are what the defaults are recorded as.
    EXPECT_EQ(text_attr(f.id(), "/", "synch"), "evid");
    EXPECT_EQ(text_attr(f.id(), "/", "generation"), "2024");
    EXPECT_EQ(text_attr(f.id(), "/", "files"), q.files[0]);
    EXPECT_EQ(number_attr(f.id(), "/", "tolerance_us"), 50000);
}

}  // namespace
