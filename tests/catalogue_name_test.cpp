// The archive's file-name convention: the parts a name gives, and which
// names a request for a stream admits.
#include <gtest/gtest.h>

#include <string>

#include "daq_file_name.h"

namespace {

// Checks two functions that judge a file by its name alone: one splits the name into stream, run
// and file number, the other decides whether a request for a stream lets it through. Both are
// driven by tables of cases. The second refuses a name only when it fits the convention and
// carries a different stream; where no stream can be told, it admits.
TEST(DaqFileName, PartsOfNamesByTheConvention) {
    // A stream may contain underscores: "beam_dump" is everything between the experiment and the
    // run part. With nothing between them the stream is empty and the name is still taken.
    const struct {
        const char* name;
        velk_name_match match;
        const char* stream;
        int64_t run, file;
    } cases[] = {
        {"linac_main_run4711_file2_20240301T100000.raw", velk_name_match::taken, "main", 4711, 2},
        {"linac_beam_dump_run7_file10_20240301T100000.raw", velk_name_match::taken, "beam_dump", 7, 10},
        {"linac_run7_file1_20240301T100000.raw", velk_name_match::taken, "", 7, 1},
        {"linac_main_file1_20240301T100000.raw", velk_name_match::not_convention, "", 0, 0},  // stream, no run
        {"linac_main_run7_20240301T100000.raw", velk_name_match::not_convention, "", 0, 0},
        {"linac_main_run7_file1_20240301T100000.dat", velk_name_match::not_convention, "", 0, 0},
        {"linacs_main_run7_file1_20240301T100000.raw", velk_name_match::other_experiment, "", 0, 0},
    };
    for (const auto& c : cases) {
        // Made anew for each case, so parts of the previous name cannot pass for a result.
        velk_daq_name n;
        std::string why;
        EXPECT_EQ(velk_parse_daq_name(c.name, "linac", &n, &why), c.match) << c.name;
        EXPECT_EQ(n.stream, c.stream) << c.name;
        EXPECT_EQ(n.run, c.run) << c.name;
        EXPECT_EQ(n.file_number, c.file) << c.name;
        // Only a break of the convention gives a reason; a name of another experiment gives none.
        EXPECT_EQ(why.empty(), c.match != velk_name_match::not_convention) << c.name;
    }
    // An empty experiment matches no name, whereas an empty stream admits every stream.
    velk_daq_name n;
    std::string why;
    EXPECT_EQ(velk_parse_daq_name("linac_main_run7_file1_20240301T100000.raw", "", &n, &why),
              velk_name_match::other_experiment);
}

TEST(DaqFileName, AStreamAdmitsItsOwnNamesAndThoseOutsideTheConvention) {
    // The cases with a directory show that only the last part of a path is judged.
    const struct {
        const char* name;
        const char* stream;
        bool admitted;
    } cases[] = {
        {"linac_main_run7_file1_20240301T100000.raw", "main", true},
        {"/archive/2024/linac_main_run7_file1_20240301T100000.raw", "main", true},
        {"linac_dump_run7_file1_20240301T100000.raw", "main", false},
        {"/archive/linac_dump_run7_file1_20240301T100000.raw", "main", false},
        {"linac_main_run7_file1_20240301T100000.raw", "mai", false},  // whole stream names only
        {"linac_dump_run7_file1_20240301T100000.raw", "", true},     // an empty stream admits every stream
        {"linac_dump_run7_file1_20240301T100000.raw", nullptr, true},
        {"linac_run7_file1_20240301T100000.raw", "main", true},         // no stream part
        {"linac_dump_file1_20240301T100000.raw", "main", true},         // a stream part but no run part
        {"linac_dump_run7_file1_20240301T100000.dat", "main", true},    // outside the convention
        {"other_dump_run7_file1_20240301T100000.raw", "main", true},    // another experiment's name
        {"notes.txt", "main", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(velk_stream_admits(c.name, "linac", c.stream), c.admitted)
            << c.name << " for " << (c.stream ? c.stream : "(null)");
}

}  // namespace
