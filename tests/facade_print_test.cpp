// The facade's prints, line for line, on lists read from written runs of
// every generation: the data object's file, property and result-list prints
// and the cursor's event and channel descriptions.
#include <sstream>

#include "../src/facade/result_print.h"
#include "cursor_test_support.h"
#include "sink_capture.h"

namespace {

using namespace cursor_test;

// The position of each channel here is the index the tests pass to header, data and PrintProp, so
// a new channel belongs at the end. The types are chosen so that each result-list print finds
// something of its own to show and has to pass over the rest.
std::vector<velk_test::channel_spec> channels() {
    auto c = [](const char* n, int type, int samples, int w = 8, int h = 8, int bpp = 2) {
        velk_test::channel_spec s = slicer_test::chan(n, type);
        s.samples = samples;
        s.width = w;
        s.height = h;
        s.bpp = bpp;
        return s;
    };
    // The image sizes give the lengths expected below: IMG has 2 x 2 pixels of 2 bytes, which is
    // 8, and IMGX has 3 x 2 pixels of 1 byte, which is 6.
    return {c("SPEC", VELK_BLOCK_SPECT_FLOAT, 4), c("NV", VELK_BLOCK_NAME_VALUE, 3), c("SLOW", VELK_UPD_BLOCK, 1),
            c("IMG", VELK_BLOCK_IMAGE, 0, 2, 2, 2), c("IMGX", VELK_BLOCK_IMAGE_EXT, 0, 3, 2, 1)};
}

// Writes a run with the five channels, reads it back as one result list and lends the tests typed
// views of its entries. Expected lines take lengths, times and addresses from those views, since
// these differ between generations or from run to run.
template <class G>
class FacadePrint : public ::testing::Test {
protected:
    run_lists<G> run{channels(), {"SPEC", "NV", "SLOW", "IMG", "IMGX"}, 1};
    std::vector<typename G::channel_entry*>& list() { return run.lists.at(0).list; }
    // The functional cast to uintptr_t accepts an integer as well as a pointer, so one accessor
    // serves the entry types of the different generations. The header stays in the list's memory
    // and is valid as long as run is.
    const typename G::chan_header* header(int i) {
        return reinterpret_cast<const typename G::chan_header*>(uintptr_t(list().at(size_t(i))->sbchdata[0].chhd));
    }
    const typename G::event_header* event(int i) {
        return reinterpret_cast<const typename G::event_header*>(uintptr_t(list().at(size_t(i))->sbchdata[0].evhd));
    }
    const unsigned char* data(int i) {
        return reinterpret_cast<const unsigned char*>(uintptr_t(list().at(size_t(i))->sbchdata[0].data));
    }

    // Runs a result-list print on this list and answers what it wrote.
    template <class F>
    std::string printed(F print) {
        testing::internal::CaptureStdout();
        // The prints take two lists, the 2024 one second, and use the one that is not null. The
        // casts give the null a type, which a generic lambda needs to deduce its parameters.
        if constexpr (G::is_2024)
            print(static_cast<velk_facade::result_list*>(nullptr), &list());
        else
            print(&list(), static_cast<velk_facade::result_list_2024*>(nullptr));
        return testing::internal::GetCapturedStdout();
    }
    // The tests index the list without further checks, so a wrong count or order has to stop them
    // here and not show up later as a puzzling text difference.
    void SetUp() override {
        ASSERT_EQ(run.lists.size(), 1u);
        ASSERT_EQ(list().size(), 5u);
        for (int i = 0; i < 5; ++i) ASSERT_STREQ(header(i)->chname, channels()[size_t(i)].name.c_str());
    }
};
TYPED_TEST_SUITE(FacadePrint, Generations, gen_names);

TYPED_TEST(FacadePrint, ResultListLines) {
    using namespace velk_facade;
    std::ostringstream fast, nv, slow, img;
    // The length comes from the header because it counts the channel header too, whose name field
    // is wider in newer generations.
    fast << "  0 fast: SPEC dtype 6 error 0 length " << this->header(0)->ldata << " start 0 inc 1 ndata 4 arr "
         << static_cast<const void*>(this->data(0)) << "\n";
    EXPECT_EQ(this->printed(print_fast), fast.str());

    nv << "  1 NameValue: NV dtype 22 error 0 length " << this->header(1)->ldata << " start 0 inc 1 ndata 3\n";
    EXPECT_EQ(this->printed(print_name_value), nv.str());

    // The expected value is worked out again from the run's description, while the time is taken
    // from the list entry itself.
    const velk_test::slow_value s = velk_test::expected_slow(this->run.f.run, 1);
    const time_stamp at = this->list()[2]->event_id.time;
    slow << "  2 slow: SLOW dtype " << TypeParam::upd_type << " stat " << s.status << " time " << at.timeup << " - "
         << at.timelow << " value " << s.value << "\n";
    EXPECT_EQ(this->printed(print_slow), slow.str());

    // Image data starts with a frame head, and the print shows the address of the pixels behind
    // it. The plain and the extended image have heads of different sizes.
    const unsigned char* px = this->data(3) + sizeof(velk_image_frame_head);
    const unsigned char* pxx = this->data(4) + sizeof(velk_image_ext_frame_head);
    img << "  3 image: IMG dtype 13 error 0 length " << this->header(3)->ldata << " x 2 y 2 bpp 2 ev_num 1 "
        << static_cast<const void*>(px) << "\n"
        << "  4 image_ext: IMGX dtype 27 error 0 ev_num 1 len 6 " << static_cast<const void*>(pxx) << "\n"
        << "   width 3 height 2 aoi_width 3 aoi_height 2 x_start 0 y_start 0 bpp 1 ebitpp 8\n"
        << "   hbin 1 vbin 1 source_format 0 image_format 0 frame 1 event 1 scale_x 1 scale_y 1 image_rotation 0\n"
        << "   fspare2 0 fspare3 0 fspare4 0 image_flags 0 ispare2 0 ispare3 0 ispare4 0\n";
    EXPECT_EQ(this->printed(print_image), img.str());
}

TYPED_TEST(FacadePrint, Header) {
    const auto* h = this->event(0);
    std::ostringstream want;
    want << (TypeParam::is_2024 ? "velk_daq_data::PrintHeader2024: nprop= 5\n" : "velk_daq_data::PrintHeader: nprop= 5\n")
         << " event 1 time " << h->event_time.timeup << " - " << h->event_time.timelow << " type 1 status 0 Nsvrb 1 len "
         << h->event_length << "\n";
    // The two flags tell print_header which reader is in use. The 2010 generation counts as legacy
    // here, because it shares the first list parameter and the PrintHeader title.
    const bool legacy = !TypeParam::is_2024;
    EXPECT_EQ(this->printed([&](const auto* r, const auto* r24) { velk_facade::print_header(r, r24, legacy, !legacy); }),
              want.str());
    velk_facade::result_list empty;
    testing::internal::CaptureStdout();
    // With an empty list the title line still comes, with nprop 0, but no event line follows as
    // there is no entry to take a header from.
    velk_facade::print_header(&empty, nullptr, true, false);
    velk_facade::print_header(nullptr, nullptr, false, false);  // no reader: nothing
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "velk_daq_data::PrintHeader: nprop= 0\n");
}

TYPED_TEST(FacadePrint, CursorEventAndChannels) {
    velk_daq_getdata c(TypeParam::is_2024);
    // The result is the number of channels taken over, which makes 0 to 4 the valid indexes for
    // PrintProp.
    ASSERT_EQ(set_res(c, this->list()), 5);
    const auto* h = this->event(0);
    std::ostringstream want;
    want << "event 1 evtype 1 len " << h->event_length << " time " << h->event_time.timeup << "-"
         << h->event_time.timelow << " Nsvrb 1status(hex) 0 \n";
    // the spectrum: heads, sampling, then each member's first samples
    const time_stamp t = h->event_time;
    want << " channel 0 SPEC dtype 6 error 0 proptype 3 mpls 1\n"
         << "           tmask(hex) 0 status(hex) 0\n"
         << "           time " << t.timeup << "-" << t.timelow << " Ldata " << this->header(0)->ldata
         << " Nmemb= 1 start 0 inc 1 ndata 4 groups 1\n"
         << "           0 ch0:";
    // The channel has four samples, so this loop covers the whole spectrum.
    for (int k = 0; k < 4; ++k) want << " " << velk_test::expected_float(1, 0, k);
    want << "\n";
    // the name-value list: one member and its first value
    want << " channel 1 NV dtype 22 error 0 proptype 2 mpls 1\n"
         << "           tmask(hex) 0 status(hex) 0\n"
         << "           time " << t.timeup << "-" << t.timelow << " Ldata " << this->header(1)->ldata
         << " Nmemb= 1 : 0 ch0 value= " << velk_test::expected_nv_value(1, 0) << "\n";
    // the plain image and its sizes
    want << " channel 3 IMG dtype 13 error 0 proptype 4 mpls 1\n"
         << "           tmask(hex) 0 status(hex) 0\n"
         << "           time " << t.timeup << "-" << t.timelow << " Ldata " << this->header(3)->ldata
         << " Nmemb= 1\n xstart 0 xinc 1 ystart 0 yinc 1 nx 2 ny 2 len 8\n";
    // Both streams are captured at once because the calls below write their descriptions to stdout
    // and the refusal to stderr.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    c.PrintEvent();
    c.PrintProp(0);
    c.PrintProp(1);
    c.PrintProp(3);
    // Index 5 equals the channel count and is the first one out of range. It must add nothing to
    // stdout.
    c.PrintProp(5);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), want.str());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "velk_daq_getdata::PrintProp: wrong ich= 5 Nchan= 5\n");
}

// Through a sink the cursor's prints come as the lines the streams show:
// the pieces written with std::cout and printf make one line each, the
// prints are info and the refusal an error.
TYPED_TEST(FacadePrint, ASinkGetsTheLinesTheStreamsShow) {
    velk_daq_getdata c(TypeParam::is_2024);
    ASSERT_EQ(set_res(c, this->list()), 5);
    // The same calls run once with the streams captured and once with a sink installed, so the
    // texts can be compared without writing them out here.
    const sink_test::both_ways b = sink_test::run_both_ways([&] {
        c.PrintEvent();
        // The loop goes one past the last channel on purpose, so that the error stream has a line
        // to compare.
        for (int i = 0; i <= 5; ++i) c.PrintProp(i);
    });
    EXPECT_EQ(sink_test::joined(b.lines, VELK_MSG_STDOUT), sink_test::shown(b.out));
    EXPECT_EQ(sink_test::joined(b.lines, VELK_MSG_STDERR), sink_test::shown(b.err));
    // Two empty texts would also be equal, so this makes sure the refusal was really printed.
    EXPECT_NE(b.err, "");
    for (const sink_test::line& l : b.lines)
        EXPECT_EQ(l.level, l.stream == VELK_MSG_STDOUT ? VELK_MSG_INFO : VELK_MSG_ERROR) << l.text;
}

TEST(FacadePrintLists, FilesAndProperties) {
    std::vector<std::string> files = {"/d/a.raw", "b.raw"};
    velk_sprop a{"first", 5, "CH:1;nick", 10, 2, 6};
    // Null name and request pointers must print as empty text, which leaves the double spaces in
    // the expected line for entry 1.
    velk_sprop b{nullptr, 0, nullptr, 0, 0, 0};
    std::vector<velk_sprop*> props = {&a, &b};
    std::ostringstream want;
    // The first number is the count passed in and the second the size of the list. The properties
    // are printed with count 1 for a list of 2, and both entries still appear, so the list's size
    // decides how many lines come. A null list counts as 0.
    want << "velk_daq_data: Nfile= 2 = 2 Files " << static_cast<const void*>(&files) << "\n0: /d/a.raw\n1: b.raw\n"
         << "velk_daq_data: Nfile= 0 = 0 Files 0\n"
         << "velk_daq_data: Nprop= 1 = 2 Lprop " << static_cast<const void*>(&props) << "\n"
         << "0: first len 5 CH:1;nick prlen 10 nmemb 2 dtype 6\n"
         << "1:  len 0  prlen 0 nmemb 0 dtype 0\n";
    testing::internal::CaptureStdout();
    velk_facade::print_files(2, &files);
    velk_facade::print_files(0, nullptr);
    velk_facade::print_props(1, &props);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), want.str());
}

}  // namespace
