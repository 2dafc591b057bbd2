// The channel browser over files of every generation, a file no generation
// reads, a second Init, and the dictionary print.
#include <cstddef>
#include <fstream>

#include "reader_test_support.h"
#include "velk_daq_browser.h"

namespace {

using reader_test::chan;
using velk_test::generation;

// Writes small files with known dictionary contents, in which a channel's position, its event
// count and its visibility to the browser can be told apart.
class FacadeBrowser : public ::testing::Test {
protected:
    reader_test::clock_shift clock{3600};  // freshly written files count as closed
    velk_test::temp_dir dir;

    // One file with a spectrum, a channel whose dictionary entry says it
    // holds no event, and a slow channel.
    std::string write(generation g) {
        velk_test::run_spec run;
        run.gen = g;
        // A directory per generation keeps the files apart when one test writes two of them.
        run.dir = dir.path() + "/" + velk_test::generation_name(g);
        run.events_per_file = 4;
        // The 2 makes SLOW appear in two of the four events, so its count differs from SPEC's 4.
        run.channels = {chan("SPEC"), chan("NEVER"), chan("SLOW", VELK_UPD_BLOCK, 2)};
        std::vector<velk_test::file_layout> layouts;
        const std::string file = velk_test::write_run(run, &layouts).front();
        // NEVER is written with events like SPEC; zeroing the count of entry 1 afterwards makes
        // the dictionary say otherwise.
        velk_test::corrupt_table(layouts[0], velk_test::table_id::cdt, count_offset(g, 1), {0, 0, 0, 0});
        return file;
    }
    // Where the count of dictionary entry i lies in the table.
    static size_t count_offset(generation g, size_t i) {
        // The legacy table has its own head and entry layout, so its offset is built from separate
        // structs.
        if (g == generation::legacy)
            return offsetof(velk_chan_dictionary_table, channel_entry) + i * sizeof(velk_chan_dictionary_entry) +
                   offsetof(velk_chan_dictionary_entry, count);
        // The heads of 2010 and 2024 differ, but both are stepped through with the 2010 entry.
        // This needs the two entries to agree in size and in the place of count.
        const size_t head = g == generation::g2010 ? offsetof(velk_chan_dictionary_table_2010, channel_entry)
                                                   : offsetof(velk_chan_dictionary_table_2024, channel_entry);
        return head + i * sizeof(velk_chan_dictionary_entry_2010) + offsetof(velk_chan_dictionary_entry_2010, count);
    }
};

// Capturing starts in the constructor and ends in out(), not in a destructor. As gtest allows one
// capture per stream at a time, out() has to be called before the next quiet is made.
struct quiet {  // the readers' own lines on both streams, kept from the log
    quiet() {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
    }
    std::string out() {
        // err is filled here, so it is empty until out() has been called.
        err = testing::internal::GetCapturedStderr();
        return testing::internal::GetCapturedStdout();
    }
    std::string err;
};

TEST_F(FacadeBrowser, EachGenerationAnswersThroughItsReader) {
    // The readers are tried in the order legacy, 2010, 2024. One that fails is released, and the
    // first that succeeds ends the search: a 2010 file costs the legacy reader and leaves the 2024
    // one untried.
    const struct {
        generation g;
        bool legacy, r2010, r2024;  // the readers left after GetNchan
    } cases[] = {
        {generation::legacy, true, true, true},  // the first answers, the others stay untried
        {generation::g2010, false, true, true},
        {generation::g2024, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(velk_test::generation_name(c.g));
        const std::string file = write(c.g);
        velk_daq_browser b;
        ASSERT_EQ(b.Init(file.c_str()), 0);
        EXPECT_STREQ(b.GetFileName(), file.c_str());
        quiet q;
        const int n = b.GetNchan();
        // Ends the capture before the checks, so that their failure messages reach the log.
        q.out();
        ASSERT_EQ(n, 3);
        EXPECT_EQ(b.GetReader() != nullptr, c.legacy);
        EXPECT_EQ(b.GetReader_2010() != nullptr, c.r2010);
        EXPECT_EQ(b.GetReader_2024() != nullptr, c.r2024);

        std::vector<std::string> names;
        std::vector<int> counts;
        for (int i = 0; i < n; ++i) {
            // The -1 shows whether the call wrote the count: for NEVER the name is null, yet 0
            // must be stored.
            int num = -1, ev = 0, dt = 0;
            const char* name = b.GetChanName(i, &num, &ev, &dt);
            names.push_back(name != nullptr ? name : "(none)");
            counts.push_back(num);
            if (name != nullptr) {
                EXPECT_NE(ev, 0) << name;
            }
        }
        EXPECT_EQ(names, (std::vector<std::string>{"SPEC", "(none)", "SLOW"}));  // NEVER holds no event
        EXPECT_EQ(counts, (std::vector<int>{4, 0, 2}));
        // Index 3 is one past the last channel. The null output pointers must be accepted too.
        EXPECT_EQ(b.GetChanName(3, nullptr, nullptr, nullptr), nullptr);

        quiet p;
        b.PrintChan();
        const std::string printed = p.out();
        // A line starts with a running number, the dictionary index and the count. SLOW prints as
        // "1-2 2": second line printed, entry 2, two events. The closing "2-3" is two channels
        // shown out of three.
        EXPECT_NE(printed.find("0-0 4  evtype: 1 mask: 2d dtype: "), std::string::npos) << printed;
        EXPECT_NE(printed.find(" SPEC\n1-2 2  evtype: "), std::string::npos) << printed;
        EXPECT_NE(printed.find("collected 2-3 channels\n"), std::string::npos) << printed;
    }
}

TEST_F(FacadeBrowser, AFileNoGenerationReads) {
    const std::string file = dir.path() + "/not_daq.raw";
    std::ofstream(file) << std::string(4096, 'x');
    velk_daq_browser b;
    // Init succeeds although the content is unreadable; the failure appears in GetNchan, once the
    // three readers have been tried and released.
    ASSERT_EQ(b.Init(file.c_str()), 0);
    quiet q;
    const int n = b.GetNchan();
    const char* name = b.GetChanName(0, nullptr, nullptr, nullptr);
    q.out();
    EXPECT_EQ(n, -2);
    EXPECT_EQ(b.GetReader(), nullptr);
    EXPECT_EQ(b.GetReader_2010(), nullptr);
    EXPECT_EQ(b.GetReader_2024(), nullptr);
    EXPECT_EQ(name, nullptr);
}

// Init again on an initialised browser releases the readers of the first
// (the leak checks of the sanitizer builds see it) and answers for the new file.
TEST_F(FacadeBrowser, SecondInitStartsAfresh) {
    const std::string f2010 = write(generation::g2010);
    const std::string f2024 = write(generation::g2024);
    velk_daq_browser b;
    quiet q;
    ASSERT_EQ(b.Init(f2010.c_str()), 0);
    ASSERT_EQ(b.GetNchan(), 3);
    ASSERT_EQ(b.Init(f2024.c_str()), 0);
    // The first GetNchan had released the legacy reader, so a non-null pointer here proves that
    // the second Init made a new set.
    EXPECT_NE(b.GetReader(), nullptr);  // three fresh readers
    EXPECT_EQ(b.GetNchan(), 3);
    EXPECT_EQ(b.GetReader_2010(), nullptr);
    q.out();
    // Clean takes the browser back to its state before Init: status 0, an empty name and no
    // reader.
    b.Clean();
    EXPECT_EQ(b.GetStatus(), 0);
    EXPECT_STREQ(b.GetFileName(), "");
    EXPECT_EQ(b.GetReader_2024(), nullptr);
}

TEST_F(FacadeBrowser, MessagesBeforeInitAndForBadNames) {
    velk_daq_browser b;
    const struct {
        const char* name;
        int code;
        const char* message;
    } names[] = {
        {nullptr, -1, "velk_daq_browser::Init: no input filename\n"},
        {"", -2, "velk_daq_browser::Init: wrong filename len= 0\n"},
        {"x", -2, "velk_daq_browser::Init: wrong filename len= 1\n"},
    };
    for (const auto& c : names) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(b.Init(c.name), c.code);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
    }
    quiet q;
    EXPECT_EQ(b.GetNchan(), -1);
    EXPECT_EQ(b.GetChanName(0, nullptr, nullptr, nullptr), nullptr);
    b.ListChan();
    b.PrintChan();  // goes on after its message: GetNchan's, and the count of none
    EXPECT_EQ(q.out(), "collected 0--1 channels\n");
    EXPECT_EQ(q.err,
              "velk_daq_browser::GetNchan: wrong Status 0\n"
              "velk_daq_browser::GetNchan: wrong Status 0\n"
              "velk_daq_browser::ListChan: wrong Status 0\n"
              "velk_daq_browser::PrintChan: wrong Status 0\n"
              "velk_daq_browser::GetNchan: wrong Status 0\n");
}

// A mask of more than one bit prints 0 as its bit number.
TEST_F(FacadeBrowser, AMaskOfSeveralBitsPrintsBitZero) {
    velk_test::run_spec run;
    run.gen = generation::g2024;
    run.dir = dir.path();
    run.events_per_file = 2;
    run.channels = {chan("SPEC")};
    std::vector<velk_test::file_layout> layouts;
    const std::string file = velk_test::write_run(run, &layouts).front();
    // No entry index is added, so this is the mask of entry 0, SPEC.
    const size_t ev_mask = offsetof(velk_chan_dictionary_table_2024, channel_entry) +
                           offsetof(velk_chan_dictionary_entry_2024, ev_mask);
    // The mask is stored big-endian, so 6 goes into the last byte.
    velk_test::corrupt_table(layouts[0], velk_test::table_id::cdt, ev_mask, {0, 0, 0, 6});  // bits 1 and 2
    velk_daq_browser b;
    ASSERT_EQ(b.Init(file.c_str()), 0);
    quiet q;
    // Called without GetNchan before it: PrintChan reads the file itself when needed.
    b.PrintChan();
    const std::string printed = q.out();
    // A single bit prints as its number, mask 2 as evtype 1 in the test above; with 6 = 2 + 4
    // there is no single number, and 0 is printed beside the full mask.
    EXPECT_NE(printed.find("0-0 2  evtype: 0 mask: 6d dtype: "), std::string::npos) << printed;
}

}  // namespace
