// File switching: table sets released as channels leave, channels missing
// from a file or without events in it, a new reader on the same file, and
// moves beyond either end of the list.
#include <chrono>
#include <thread>

#include "slicer_test_support.h"

namespace {

using namespace slicer_test;

template <class G>
class SlicerSwitch : public ::testing::Test {};
TYPED_TEST_SUITE(SlicerSwitch, Generations, gen_names);

template <class F>
std::vector<std::string> loaded_when_listed(F& f, size_t n) {
    // The worker may still be loading the later files.
    for (int k = 0; k < 500 && f.s.get_loaded_files().size() < n; ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return f.s.get_loaded_files();
}

// Each file's table set goes when the last of the three channels leaves it,
// the last file's when the channels run out of files.
TYPED_TEST(SlicerSwitch, ReleasesTableSetsAsChannelsLeave) {
    fixture<TypeParam> f;
    f.write(3, 5, {chan("A"), chan("B"), chan("C")});
    f.request({"A", "B", "C"});
    ASSERT_EQ(f.init_and_start(), 0);
    EXPECT_EQ(loaded_when_listed(f, 3), f.files);
    for (int k = 0; k < 5; ++k) ASSERT_EQ(f.fetch(VELK_DAQ_READ_CHAN_EVENT_NEXT).status, 0);
    EXPECT_EQ(f.s.get_loaded_files(), f.files);  // still on file 1 (event 5)
    const delivered d = f.fetch(VELK_DAQ_READ_CHAN_EVENT_NEXT);
    EXPECT_EQ(d.event, 6u);
    EXPECT_EQ(d.names.size(), 3u);
    EXPECT_EQ(f.s.get_loaded_files(), (std::vector<std::string>{f.files[1], f.files[2]}));
    // The list is done: a released file gives null at once.
    EXPECT_EQ(f.s.find_ready_table(f.files[0].c_str()), nullptr);
    const auto w = f.walk(VELK_DAQ_READ_CHAN_EVENT_NEXT);
    EXPECT_EQ(w.size(), 10u);
    EXPECT_EQ(w.back().status, VELK_DAQ_SLICER_OUT_OF_WINDOW);
    EXPECT_TRUE(f.s.get_loaded_files().empty());
}

// A channel the second file does not list, and one it lists without
// events, go on to the third file in the same call; the first is in the
// log of what the walk passed over.
TYPED_TEST(SlicerSwitch, ChannelsAbsentFromAFile) {
    for (bool in_dictionary : {false, true}) {
        SCOPED_TRACE(in_dictionary);
        fixture<TypeParam> f;
        if (in_dictionary) {
            f.write(3, 4, {chan("A"), chan("C")});
            // C keeps its dictionary entry in file 2, with a count of 0.
            using E = typename TypeParam::cdt_entry;
            const auto& l = f.layouts[1];
            const size_t col = static_cast<size_t>(l.channel("C") - l.channels.data());
            const uint64_t at = offsetof(typename TypeParam::cdt_table, channel_entry) + col * sizeof(E) + offsetof(E, count);
            velk_test::corrupt_table(l, velk_test::table_id::cdt, at, {0, 0, 0, 0});
        } else {
            f.write(3, 4, {chan("A"), chan("C", VELK_BLOCK_SPECT_FLOAT, 8, 0)});  // events 1 and 9 only
        }
        f.request({"A", "C"});
        ASSERT_EQ(f.init_and_start(), 0);
        const auto w = f.walk(VELK_DAQ_READ_CHAN_EVENT_NEXT);
        ASSERT_EQ(w.size(), 13u);
        for (uint64_t e = 1; e <= 12; ++e) {
            const bool c_expected = in_dictionary ? (e <= 4 || e >= 9) : (e == 1 || e == 9);
            const auto& names = w[e - 1].names;
            EXPECT_EQ(names.size(), c_expected ? 2u : 1u) << "event " << e;
            EXPECT_EQ(names.front(), "A");
        }
        // kind 3: the channel is not in the file's dictionary.
        EXPECT_EQ(f.losses(), in_dictionary ? std::vector<std::string>{} : std::vector<std::string>{"3 2 1 0"});
    }
}

// A new reader on the channel's own file is no switch away: a single channel
// keeps its file, its table set and its events.
TYPED_TEST(SlicerSwitch, NewReaderOnTheSameFile) {
    fixture<TypeParam> f;
    f.write(2, 5, {chan("A")});
    f.request({"A"});
    ASSERT_EQ(f.init_and_start(), 0);
    EXPECT_EQ(f.s.change_config(0, 3, 1), VELK_DAQ_SLICER_INV_PARAM);
    EXPECT_EQ(f.s.change_config(1, VELK_DAQ_READ_CHAN_EVENT_CUR, 1), VELK_DAQ_SLICER_INV_PARAM);
    ASSERT_EQ(f.s.change_config(0, VELK_DAQ_READ_CHAN_EVENT_CUR, 1), 0);
    ASSERT_EQ(f.s.start_channel(0, VELK_DAQ_READ_CHAN_EVENT_CUR), 0);
    auto* set = f.s.find_ready_table(f.files[0].c_str());
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->get_client_counter(), 0);
    const auto w = f.walk(VELK_DAQ_READ_CHAN_EVENT_NEXT);
    ASSERT_EQ(w.size(), 11u);
    for (uint64_t e = 1; e <= 10; ++e) EXPECT_EQ(w[e - 1].events, std::vector<uint64_t>{e});
}

// Moving before the first or after the last file loses the channel; the
// other goes on.
TYPED_TEST(SlicerSwitch, NoFileBeyondTheEnds) {
    for (int lop : {VELK_DAQ_READ_CHAN_EVENT_PREV, VELK_DAQ_READ_CHAN_EVENT_NEXT}) {
        SCOPED_TRACE(lop);
        fixture<TypeParam> f;
        f.write(lop == VELK_DAQ_READ_CHAN_EVENT_NEXT ? 1 : 2, 3, {chan("A"), chan("B")});
        f.request({"A", "B"});
        ASSERT_EQ(f.init_and_start(), 0);
        EXPECT_EQ(f.s.change_config(1, lop, 1), VELK_DAQ_SLICER_NO_DATA);
        EXPECT_EQ(f.s.change_config(1, lop, 1), VELK_DAQ_SLICER_NO_DATA);  // no reader any more
        const delivered d = f.fetch(VELK_DAQ_READ_CHAN_EVENT_NEXT);
        EXPECT_EQ(d.names, std::vector<std::string>{"A"});
    }
    fixture<TypeParam> idle;  // initialised, not started
    idle.write(1, 2, {chan("A")});
    idle.request({"A"});
    ASSERT_EQ(idle.init(), 0);
    EXPECT_EQ(idle.s.change_config(0, VELK_DAQ_READ_CHAN_EVENT_NEXT, 1), VELK_DAQ_SLICER_NOT_INIT);
}

}  // namespace
