// Slicer set-up: init and its failures, the settings and when they are
// refused, starting, channels that cannot be started, traces, clean-up.
#include <cstdlib>

#include "slicer_test_support.h"

namespace {

using namespace slicer_test;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

template <class G>
class SlicerSetup : public ::testing::Test {};
TYPED_TEST_SUITE(SlicerSetup, Generations, gen_names);

TYPED_TEST(SlicerSetup, InitFailures) {
    fixture<TypeParam> f;
    f.write(1, 3, {chan("A")});
    using param_ptrs = std::vector<typename TypeParam::chan_param*>;
    const param_ptrs only_null = {nullptr, nullptr};
    const std::vector<std::string> none;
    f.request({"A"});
    if constexpr (TypeParam::is_legacy) {
        EXPECT_EQ(f.s.init(f.files, nullptr, 0), VELK_DAQ_SLICER_INV_PARAM);
        CaptureStdout();
        EXPECT_EQ(f.s.init(none, &f.ptrs, 0), VELK_DAQ_SLICER_NO_DATA);
        EXPECT_EQ(f.s.init(f.files, &only_null, 0), VELK_DAQ_SLICER_NO_DATA);
        EXPECT_EQ(GetCapturedStdout(),
                  "SLICER: either no files (0) or channels: (1)\nSLICER: either no files (1) or channels: (0)\n");
        // Empty and null paths are skipped.
        const std::vector<const char*> paths = {"", nullptr, f.files[0].c_str()};
        EXPECT_EQ(f.s.init(&paths, &f.ptrs, 0), 0);
    } else {
        EXPECT_EQ(f.s.init(static_cast<const std::vector<std::string>*>(nullptr), &f.ptrs, 0),
                  VELK_DAQ_SLICER_INV_PARAM);
        EXPECT_EQ(f.s.init(static_cast<const std::vector<const char*>*>(nullptr), &f.ptrs, 0),
                  VELK_DAQ_SLICER_INV_PARAM);
        EXPECT_EQ(f.s.init(&f.files, nullptr, 0), VELK_DAQ_SLICER_INV_PARAM);
        CaptureStdout();
        EXPECT_EQ(f.s.init(&none, &only_null, 0), VELK_DAQ_SLICER_NO_DATA);
        EXPECT_EQ(f.s.init(&f.files, &only_null, 0), VELK_DAQ_SLICER_NO_DATA);
        EXPECT_EQ(GetCapturedStdout(),
                  "SLICER:  no files found\nSLICER:  no channels in request, Pleas, add some\n"
                  "SLICER:  no channels in request, Pleas, add some\n");
        const std::vector<const char*> paths = {f.files[0].c_str()};
        EXPECT_EQ(f.s.init(&paths, &f.ptrs, 0), 0);
    }
    EXPECT_EQ(f.s.get_num_of_get_tables(), 1);
    ASSERT_EQ(f.s.start(), 0);
    EXPECT_EQ(f.fetch(VELK_DAQ_READ_CHAN_EVENT_NEXT).event, 1u);
}

// Defaults, and the settings that are refused once started.
TYPED_TEST(SlicerSetup, Settings) {
    fixture<TypeParam> f;
    f.write(1, 3, {chan("A")});
    f.request({"A"});
    EXPECT_EQ(f.s.get_time_diff()->timelow, TypeParam::is_legacy ? 95000u : 50000u);
    EXPECT_EQ(f.s.get_event_step()->event_number, 1u);
    EXPECT_EQ(f.s.get_event_step()->time.timelow, TypeParam::is_legacy ? 200000u : 100000u);
    EXPECT_EQ(f.s.set_synch_mode(5), 0);
    EXPECT_EQ(f.s.get_synch_mode(), 0);
    EXPECT_EQ(f.s.set_time_diff(nullptr), VELK_DAQ_SLICER_INV_PARAM);
    EXPECT_EQ(f.s.set_event_step(nullptr), VELK_DAQ_SLICER_INV_PARAM);
    EXPECT_EQ(f.s.set_num_of_get_tables(0), VELK_DAQ_SLICER_INV_PARAM);
    const time_stamp diff = {2, 5};
    EXPECT_EQ(f.s.set_time_diff(&diff), 0);
    EXPECT_EQ(f.s.get_time_diff()->timeup, 2u);
    typename fixture<TypeParam>::time_id step{};
    step.event_number = 3;
    step.time = {1, 7};
    EXPECT_EQ(f.s.set_event_step(&step), 0);
    EXPECT_EQ(f.s.get_event_step()->event_number, 3u);
    EXPECT_EQ(f.s.get_event_step()->time.timeup, 1u);
    // The legacy slicer keeps its own microseconds.
    EXPECT_EQ(f.s.get_event_step()->time.timelow, TypeParam::is_legacy ? 200000u : 7u);

    ASSERT_EQ(f.init_and_start(), 0);
    EXPECT_EQ(f.s.set_synch_mode(1), VELK_DAQ_SLICER_NOT_ALLOWED);
    EXPECT_EQ(f.s.set_time_diff(&diff), VELK_DAQ_SLICER_NOT_ALLOWED);
    EXPECT_EQ(f.s.set_event_step(&step), VELK_DAQ_SLICER_NOT_ALLOWED);
    f.s.set_debug(0);  // allowed at any time
    EXPECT_EQ(f.s.get_synch_mode(), 0);
}

// A second start is refused and changes nothing; init on a started slicer
// cleans it up first; clean_up twice is harmless.
TYPED_TEST(SlicerSetup, StartTwiceAndRestart) {
    fixture<TypeParam> f;
    f.write(2, 3, {chan("A"), chan("B", VELK_BLOCK_SPECT_FLOAT, 2, 1)});
    f.request({"A", "B"});
    ASSERT_EQ(f.init_and_start(), 0);
    EXPECT_EQ(f.fetch(VELK_DAQ_READ_CHAN_EVENT_NEXT).event, 1u);
    EXPECT_EQ(f.s.start(), VELK_DAQ_SLICER_NOT_ALLOWED);
    EXPECT_EQ(f.fetch(VELK_DAQ_READ_CHAN_EVENT_NEXT).event, 2u);
    ASSERT_EQ(f.init_and_start(), 0);  // init cleans up the started slicer
    const auto w = f.walk(VELK_DAQ_READ_CHAN_EVENT_NEXT);
    ASSERT_EQ(w.size(), 7u);
    EXPECT_EQ(w[0].event, 1u);  // a restarted slicer begins with its start event again
    f.s.clean_up();
    f.s.clean_up();
    EXPECT_STREQ(f.s.get_name_of_empty_channel(), "No channels created");
    EXPECT_EQ(f.s.start(), VELK_DAQ_SLICER_NO_DATA);
}

// A channel that no file of the list holds is named and dropped; the 2010
// and 2024 slicers start without it, the legacy one refuses to start.
TYPED_TEST(SlicerSetup, ChannelThatCannotBeStarted) {
    fixture<TypeParam> f;
    f.write(2, 3, {chan("A")});
    f.request({"A", "GHOST", "NONE"});
    ASSERT_EQ(f.init(), 0);
    EXPECT_STREQ(f.s.get_name_of_empty_channel(), "No channels created");
    CaptureStdout();
    const int r = f.s.start();
    const std::string out = GetCapturedStdout();
    EXPECT_STREQ(f.s.get_not_found_channels(), "GHOST;NONE");
    // Each file the two channels passed over, as files without their events.
    EXPECT_EQ(f.losses(), (std::vector<std::string>{"3 1 1 0", "3 2 1 0", "3 1 2 0", "3 2 2 0"}));
    if constexpr (TypeParam::is_legacy) {
        EXPECT_EQ(r, VELK_DAQ_SLICER_NO_DATA);
        EXPECT_NE(out.find("ERROR with channel (no cfgs) GHOST:-1"), std::string::npos) << out;
    } else {
        EXPECT_EQ(r, 0);
        EXPECT_EQ(out.find("ERROR with channel"), std::string::npos) << out;  // debug 0
        EXPECT_STREQ(f.s.get_name_of_empty_channel(), "GHOST");
        const auto w = f.walk(VELK_DAQ_READ_CHAN_EVENT_NEXT);
        EXPECT_EQ(w.size(), 7u);
        EXPECT_EQ(w[0].names, std::vector<std::string>{"A"});
    }
}

// The removal trace tells the readers apart.
TYPED_TEST(SlicerSetup, RemovalTraceNamesTheReader) {
    fixture<TypeParam> f;
    f.write(1, 3, {chan("A"), chan("B")});
    f.request({"A", "B"});
    ASSERT_EQ(f.init_and_start(), 0);
    f.s.set_debug(1);
    CaptureStdout();
    f.s.remove_channel(0);
    f.s.remove_channel(1);
    f.s.remove_channel(1);  // no reader any more: nothing
    f.s.set_debug(0);
    const std::string out = GetCapturedStdout();
    unsigned id0 = 0, id1 = 0;
    const size_t p0 = out.find("DELETING read_chans[0] "), p1 = out.find("DELETING read_chans[1] ");
    ASSERT_NE(p0, std::string::npos) << out;
    ASSERT_NE(p1, std::string::npos) << out;
    EXPECT_EQ(out.find("DELETING", p1 + 1), std::string::npos);
    id0 = static_cast<unsigned>(strtoul(out.c_str() + p0 + 23, nullptr, 10));
    id1 = static_cast<unsigned>(strtoul(out.c_str() + p1 + 23, nullptr, 10));
    // The ids are the readers' addresses cut to 32 bits, which may be 0 (as
    // under ThreadSanitizer's allocator); only their difference is known.
    EXPECT_NE(id0, id1);
    EXPECT_EQ(f.fetch(VELK_DAQ_READ_CHAN_EVENT_NEXT).status, VELK_DAQ_SLICER_OUT_OF_WINDOW);
}

// Channel operations on bad indices and request types.
TYPED_TEST(SlicerSetup, ChannelOperationArguments) {
    fixture<TypeParam> f;
    f.write(1, 3, {chan("A")});
    f.request({"A"});
    ASSERT_EQ(f.init(), 0);
    EXPECT_EQ(f.s.start_channel(0, VELK_DAQ_READ_CHAN_EVENT_FIRST), VELK_DAQ_SLICER_NOT_INIT);
    EXPECT_EQ(f.s.create_channel(0, nullptr), VELK_DAQ_SLICER_NOT_INIT);
    ASSERT_EQ(f.s.start(), 0);
    EXPECT_EQ(f.s.start_channel(0, 3), VELK_DAQ_SLICER_INV_PARAM);
    EXPECT_EQ(f.s.start_channel(1, 0), VELK_DAQ_SLICER_INV_PARAM);
    EXPECT_EQ(f.s.create_channel(-1, nullptr), VELK_DAQ_SLICER_INV_PARAM);
    f.s.remove_channel(0);
    EXPECT_EQ(f.s.start_channel(0, 0), VELK_DAQ_SLICER_NO_DATA);
    EXPECT_STREQ(f.s.get_name_of_empty_channel(), "A");
}

}  // namespace
