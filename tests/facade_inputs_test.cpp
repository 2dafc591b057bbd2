// What the facade takes from its inputs: the list file's data file names,
// each property's request string, and local calendar times.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <ctime>
#include <sstream>
#include <string>
#include <vector>

#include <fstream>

#include "../src/facade/init_inputs.h"
#include "test_dirs.h"
#include "velk_daq_list_file.h"
#include "velk_daq_time.h"

namespace {

using names = std::vector<std::string>;

// Runs the list reader on a string, so the cases need no file on disk. The second argument is the
// caller's name that starts the refusal message checked in the PATH_MAX test.
std::vector<std::string> parse(const std::string& text) {
    std::istringstream in(text);
    return velk_facade::parse_list_file(in, "velk_daq_data::Init");
}

TEST(FacadeListFile, Lines) {
    const std::string long_name = "/data/" + std::string(294, 'x');  // 300 characters
    const struct {
        const char* what;
        std::string text;
        names want;
    } cases[] = {
        {"markers in column 1 only", "#a.raw\n%b.raw\n*c.raw\n d.raw\n", {"d.raw"}},
        {"short and blank lines", "abc\n\n    \n\t\t\t\t\nabcd\n", {"abcd"}},
        {"a marker after spaces is a word", "  # x\n", {"#"}},
        {"first word only", "  /d/f1.raw  trailing words\n", {"/d/f1.raw"}},
        {"a 300-character line is one name", long_name + "\nnext.raw\n", {long_name, "next.raw"}},
        {"a last line without newline", "f1.raw\nf2.r", {"f1.raw", "f2.r"}},
        {"empty file", "", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(parse(c.text), c.want) << c.what;
}

TEST(FacadeListFile, NameLongerThanPathMaxIsRefused) {
    // A path buffer of PATH_MAX bytes needs one for the closing null, so PATH_MAX characters is
    // the shortest name refused and the PATH_MAX - 1 characters at the end of this test must pass.
    const std::string huge(PATH_MAX, 'y');
    testing::internal::CaptureStderr();
    // The refused line costs no other line its name, and the message counts lines from 1.
    EXPECT_EQ(parse("a.raw\n" + huge + "\nb.raw\n"), (names{"a.raw", "b.raw"}));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "velk_daq_data::Init: file name of " + std::to_string(PATH_MAX) +
                  " characters in line 2 is longer than PATH_MAX, skipped\n");
    EXPECT_EQ(parse(std::string(PATH_MAX - 1, 'z') + "\n").size(), 1u);
}

// The public call reads a list file by its path the same way, after what
// the caller holds already; a file that cannot be opened changes nothing.
TEST(FacadeListFile, ByPath) {
    velk_test::temp_dir tmp;
    const std::string list = tmp.path() + "/files.txt";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is read. The one-letter line x is dropped as too short, like abc in the table
    // above.
    std::ofstream(list) << "# a comment\n/data/a.raw first\nx\n/data/b.raw\n";
    names got{"held.raw"};
    EXPECT_EQ(velk_daq_list_file(list.c_str(), &got, "test"), 0);
    EXPECT_EQ(got, (names{"held.raw", "/data/a.raw", "/data/b.raw"}));
    EXPECT_EQ(velk_daq_list_file((tmp.path() + "/none.txt").c_str(), &got, "test"), -1);
    EXPECT_EQ(got.size(), 3u);
}

// At most prlen - 1 characters, never past the text's end.
TEST(FacadeRequestString, CopiesAtMostPrlenMinusOneCharacters) {
    // The text has 11 characters, so prlen 12 takes it whole, while prlen 5 takes 4 and gives
    // CHAN. Zero must not turn into a length of -1, and a null text gives an empty string.
    const struct {
        const char* prname;
        int prlen;
        std::string want;
    } cases[] = {
        {"CHAN:2;nick", 12, "CHAN:2;nick"},
        {"CHAN:2;nick", 5, "CHAN"},
        {"AB", 100, "AB"},  // prlen larger than the text
        {"AB", 1, ""},
        {"AB", 0, ""},
        {nullptr, 10, ""},
    };
    for (const auto& c : cases) {
        const velk_sprop p{"n", 0, c.prname, c.prlen, 0, 0};
        EXPECT_EQ(velk_facade::request_string(p), c.want) << (c.prname ? c.prname : "null") << " " << c.prlen;
    }
}

TEST(FacadeTime, LocalCalendarTimeInUtc) {
    const char* old = std::getenv("TZ");
    // Copied because setenv may overwrite or free the text getenv pointed to.
    const std::string keep = old != nullptr ? old : "";
    setenv("TZ", "UTC", 1);
    tzset();
    testing::internal::CaptureStdout();
    EXPECT_EQ(velk_daq_time(2024, 1, 1, 0, 0, 0), 1704067200);
    // Second 61 of 23:59 on 29 February is 00:00:01 on 1 March: 60 days of 86400 seconds after the
    // first value, plus 1.
    EXPECT_EQ(velk_daq_time(2024, 2, 29, 23, 59, 61), 1709251201);  // fields normalise as mktime does
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "velk_daq_time: Mon Jan  1 00:00:00 2024\n\nvelk_daq_time: Fri Mar  1 00:00:01 2024\n\n");
    // The zone belongs to the whole process, so tests that run later need it back. A variable that
    // was unset is removed, not set to an empty text.
    if (old != nullptr)
        setenv("TZ", keep.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

}  // namespace
