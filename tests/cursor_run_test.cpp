// The result cursor over lists read from written runs of every generation:
// one channel of each kind, walked with the typed accessors.
#include <cmath>

#include "cursor_test_support.h"
#include "reader_test_support.h"

namespace {

using namespace cursor_test;
using velk_test::channel_spec;

// Starts from slicer_test::chan and overwrites samples and members, so the defaults here (4 and 0)
// replace whatever chan() filled in.
channel_spec spec(const char* name, int type, int samples = 4, int members = 0) {
    channel_spec c = slicer_test::chan(name, type);
    c.samples = samples;
    c.members = members;
    return c;
}

// The tests rely on this order. IMG is 0, SPEC 1, DEV 2, NV 3, SLOW 4, IMGX 5, ROI 6 and GEN 7,
// and moving one breaks the channel numbers they expect. The image sizes differ on purpose in
// width, height and bytes per pixel, so that a mixed-up stride gives a wrong pixel.
std::vector<channel_spec> one_of_each() {
    channel_spec img = spec("IMG", VELK_BLOCK_IMAGE);
    img.width = 2;
    img.height = 2;
    channel_spec imgx = spec("IMGX", VELK_BLOCK_IMAGE_EXT);
    imgx.width = 3;
    imgx.height = 2;
    imgx.bpp = 1;
    channel_spec roi = spec("ROI", VELK_BLOCK_IMG_ROI1);
    roi.width = 2;
    roi.height = 2;
    return {img,
            spec("SPEC", VELK_BLOCK_SPECT_FLOAT),
            spec("DEV", VELK_BLOCK_DEV_INT16_4, 3),
            spec("NV", VELK_BLOCK_NAME_VALUE, 3),
            spec("SLOW", VELK_UPD_BLOCK),
            imgx,
            roi,
            spec("GEN", VELK_BLOCK_GENERIC_SPECT, 3, 2)};
}

// Requested in the order of one_of_each(), so a channel has the same number in the written run, in
// the request and in the result list.
const std::vector<std::string> kNames = {"IMG", "SPEC", "DEV", "NV", "SLOW", "IMGX", "ROI", "GEN"};

template <class G>
class CursorRun : public ::testing::Test {
protected:
    // Declared before the cursor and so destroyed after it: the cursor works on pointers into
    // these entries.
    run_lists<G> run{one_of_each(), kNames, 3};
    velk_daq_getdata cur{G::is_2024};

    // The constructor of run_lists cannot report a failure and just stops early, so a run that
    // could not be written or read shows up here as too few lists. The cursor starts on lists[0],
    // which is event 1; that is the leading 1 in the expected_* calls of the tests.
    void SetUp() override {
        ASSERT_EQ(run.lists.size(), 3u);
        ASSERT_EQ(set_res(cur, run.lists[0].list), 8);
    }
};
TYPED_TEST_SUITE(CursorRun, Generations, gen_names);

TYPED_TEST(CursorRun, CountsAndSelectsByKind) {
    velk_daq_getdata& c = this->cur;
    // The three kinds add up to the whole list, 5 + 1 + 2 = 8. NV counts as fast here, although
    // selecting it answers 2 like the update block.
    EXPECT_EQ(c.Get_NFast(), 5);
    EXPECT_EQ(c.Get_NSlow(), 1);
    EXPECT_EQ(c.Get_NImage(), 2);
    EXPECT_EQ(set_res(c, this->run.lists[1].list), 8);  // counted afresh, not summed
    EXPECT_EQ(c.Get_NFast(), 5);

    ASSERT_STREQ(c.GetPropName(), "IMG");  // channel 0 is an image
    EXPECT_EQ(c.SetFast(0), 3);            // so the first fast channel comes after it
    EXPECT_STREQ(c.GetPropName(), "SPEC");
    // Counts fast channels only: SPEC, DEV, NV, ROI, GEN, so index 4 is GEN, channel 7 of the
    // list.
    EXPECT_EQ(c.SetFast(4), 3);
    EXPECT_STREQ(c.GetPropName(), "GEN");
    // One past the last fast channel answers 0, the same as any selection that finds nothing by
    // number.
    EXPECT_EQ(c.SetFast(5), 0);
    EXPECT_EQ(c.SetImage(1), 4);
    EXPECT_STREQ(c.GetPropName(), "IMGX");
    EXPECT_EQ(c.SetSlow(0), 2);
    EXPECT_EQ(c.GetChanType(), 2);
    EXPECT_EQ(c.SetSlowNext(), 0);  // the cursor stays on the last channel
    EXPECT_EQ(c.GetChanNumb(), 7);
    // Stepping on from the last channel fails without wrapping round or moving the cursor.
    EXPECT_EQ(c.SetNextChan(), 0);
    EXPECT_EQ(c.GetChanNumb(), 7);
    EXPECT_EQ(c.SetChan(8), 0);
    // An unknown name has a code of its own, apart from the 0 of a number out of range.
    EXPECT_EQ(c.SetProp("NOPE"), -11);
    EXPECT_EQ(c.SetProp("DEV"), 3);
    EXPECT_EQ(c.GetChanNumb(), 2);
    EXPECT_EQ(c.GetDeviceType(), 0);  // read whole, not extracted
}

TYPED_TEST(CursorRun, Spectra) {
    velk_daq_getdata& c = this->cur;
    ASSERT_EQ(c.SetProp("SPEC"), 3);
    float start = -1, inc = -1, mean = -1;
    int ndata = 0, groups = 0, groups_inc = -1;
    ASSERT_EQ(c.GetSpectPar(&start, &inc, &mean, &ndata, 0, &groups, &groups_inc, nullptr), 0);
    EXPECT_EQ(start, 0.0f);
    EXPECT_EQ(inc, 1.0f);
    EXPECT_EQ(ndata, 4);
    EXPECT_EQ(groups, 1);
    float sum = 0;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(c.GetSpectVal(0, i), velk_test::expected_float(1, 0, i));
        sum += velk_test::expected_float(1, 0, i);
    }
    // The only comparison with a tolerance: the mean is a computed value whose rounding may differ
    // from this sum, while samples must come back exactly.
    EXPECT_FLOAT_EQ(mean, sum / 4);
    // Legacy lists give no block type here, hence -1; the later generations answer the type the
    // channel was written with.
    EXPECT_EQ(c.GetDescr(), TypeParam::is_legacy ? -1 : VELK_BLOCK_SPECT_FLOAT);

    ASSERT_EQ(c.SetProp("DEV"), 3);
    EXPECT_EQ(c.GetNmemb(), 4);
    EXPECT_EQ(c.GetSpectVal(2, 1), float(velk_test::expected_int16(1, 2, 1)));  // converted from int16
    EXPECT_EQ(c.GetSpectVal(3, 3), 0.0f);                                     // beyond the member's 3 samples
    // DEV has members 0 to 3, so 4 and -1 are the nearest indices outside on either side.
    EXPECT_EQ(c.GetSpect(4), nullptr);
    EXPECT_EQ(c.GetSpect(-1), nullptr);
    const void* arr = nullptr;
    // A null name means the channel already selected. The last argument picks the member, and the
    // array is the one GetSpect gives, not a second conversion.
    EXPECT_EQ(c.GetDataPtrs(nullptr, nullptr, &arr, 3), 0);
    EXPECT_EQ(arr, c.GetSpect(3));
    EXPECT_EQ(c.GetDataPtrs(nullptr, nullptr, &arr, 4), 2);

    ASSERT_EQ(c.SetProp("GEN"), 3);
    EXPECT_EQ(c.GetNmemb(), 2);
    ASSERT_EQ(c.GetSpectPar(nullptr, nullptr, nullptr, &ndata, 1, &groups, &groups_inc, nullptr), 0);
    EXPECT_EQ(ndata, 3);
    EXPECT_EQ(groups, TypeParam::is_legacy ? 1 : 2);  // the legacy call gives no groups
    EXPECT_EQ(c.GetSpectVal(1, 2), velk_test::expected_float(1, 1, 2));

    ASSERT_EQ(c.SetProp("ROI"), 3);
    const void* blk = nullptr;
    ASSERT_EQ(c.GetRoiPar(&blk, &start, nullptr, nullptr, &ndata, 0), 0);
    EXPECT_EQ(ndata, 4);
    EXPECT_EQ(start, 1.0f);  // roi_x
    // For a region of interest GetData points at the values, past the head, while GetRoiPar hands
    // out the head itself.
    EXPECT_EQ(static_cast<const unsigned char*>(blk), c.GetData() - sizeof(velk_roi_head));
    EXPECT_EQ(c.GetSpectVal(0, 3), velk_test::expected_float(1, 0, 3));
}

TYPED_TEST(CursorRun, ValuesAndNames) {
    velk_daq_getdata& c = this->cur;
    ASSERT_EQ(c.SetProp("NV"), 2);
    const char* name = nullptr;
    float v = 0;
    // True means failure for this call and for GetSlowPrm, the reverse of the selecting calls.
    ASSERT_FALSE(c.GetValNamChan(&name, &v, 1));
    EXPECT_EQ(name, velk_test::expected_nv_name("NV", 1));
    EXPECT_EQ(v, velk_test::expected_nv_value(1, 1));
    EXPECT_EQ(c.GetSingle(2), velk_test::expected_nv_value(1, 2));
    testing::internal::CaptureStdout();
    EXPECT_TRUE(c.GetValNamChan(&name, &v, 3));
    EXPECT_TRUE(c.GetValNamChan(&name, &v, -1));
    // Both refusals are printed without a line end, so the captured text runs together. The "max"
    // is the count, 3, which makes 2 the last valid index.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "velk_daq_getdata::GetValNamChan()  channel is too big 3 max: 3"
              "velk_daq_getdata::GetValNamChan()  channel is too big -1 max: 3");
    float dt = 0;
    EXPECT_EQ(c.GetDataPtrs(nullptr, &dt, nullptr, 2), 0);
    EXPECT_EQ(dt, velk_test::expected_nv_value(1, 2));
    EXPECT_EQ(c.GetDataPtrs(nullptr, &dt, nullptr, 3), 2);

    ASSERT_EQ(c.SetProp("SLOW"), 2);
    EXPECT_STREQ(c.GetPropName(), "SLOW");
    const velk_test::slow_value want = velk_test::expected_slow(this->run.f.run, 1);
    int st = 0;
    int64_t t = 0;
    ASSERT_FALSE(c.GetSlowPrm(&v, &st, &t));
    EXPECT_EQ(v, want.value);
    EXPECT_EQ(st, want.status);
    EXPECT_EQ(t, int64_t(want.time.timeup));
    EXPECT_EQ(c.GetSingle(0), want.value);
    EXPECT_EQ(c.GetDataPtrs("SLOW", &dt, nullptr, 0), 0);
    EXPECT_EQ(dt, want.value);
    // An unknown name answers 3, an index out of range 2. The selection survives the failure:
    // GetChanInfo below still describes SLOW.
    EXPECT_EQ(c.GetDataPtrs("NOPE", &dt, nullptr, 0), 3);

    uint32_t num = 0, len = 0, tup = 0, tlow = 0, status = 0, nsvrb = 0;
    int evtype = 0;
    if constexpr (TypeParam::is_2024) {
        uint64_t num64 = 0;
        EXPECT_EQ(c.GetEventInfo_2024(&num64, &evtype, &len, &tup, &tlow, &status, &nsvrb), 0);
        // Narrowed only to share the checks below; the number is 1, so nothing is lost.
        num = uint32_t(num64);
        EXPECT_EQ(c.GetEventInfo(&num, &evtype, &len, &tup, &tlow, &status, &nsvrb), -1);  // not a legacy/2010 list
    } else {
        EXPECT_EQ(c.GetEventInfo(&num, &evtype, &len, &tup, &tlow, &status, &nsvrb), 0);
    }
    EXPECT_EQ(num, 1u);
    EXPECT_EQ(evtype, 1);  // the fast event wins over the update event of the same number
    int ltot = 0;
    uint32_t stup = 0;
    if constexpr (TypeParam::is_2024) {
        uint64_t mpulse = 0;
        ASSERT_EQ(c.GetServBlockInfo_2024(&stup, nullptr, &ltot, &mpulse, nullptr, nullptr, nullptr), 0);
        EXPECT_EQ(mpulse, 1u);
        EXPECT_EQ(c.GetServBlockInfo(&stup, nullptr, &ltot, nullptr, nullptr, nullptr, nullptr), -1);
    } else {
        int mpulse = 0;
        ASSERT_EQ(c.GetServBlockInfo(&stup, nullptr, &ltot, &mpulse, nullptr, nullptr, nullptr), 0);
        EXPECT_EQ(mpulse, 1);
    }
    EXPECT_EQ(stup, velk_test::event_time(this->run.f.run, 1).timeup);
    EXPECT_GT(ltot, 0);
    uint32_t dtype = 0, ldata = 0;
    const char* chname = nullptr;
    ASSERT_EQ(c.GetChanInfo(&chname, &dtype, nullptr, &ldata), 0);
    EXPECT_STREQ(chname, "SLOW");
    EXPECT_EQ(dtype, TypeParam::upd_type);
    // ldata counts the channel header together with the block, not the block alone.
    EXPECT_EQ(ldata, TypeParam::chan_header_size + sizeof(typename TypeParam::upd_block));

    EXPECT_EQ(tup, velk_test::event_time(this->run.f.run, 1).timeup);
}

TYPED_TEST(CursorRun, Images) {
    velk_daq_getdata& c = this->cur;
    ASSERT_EQ(c.SetProp("IMG"), 4);
    uint32_t frame = 0;
    int compr = -1, bpp = 0, len = 0;
    ASSERT_EQ(c.GetImagePar(&frame, &compr, &bpp, &len), 0);
    EXPECT_EQ(bpp, 2);
    // Bytes, not pixels: 2 x 2 pixels of 2 bytes each.
    EXPECT_EQ(len, 8);
    EXPECT_EQ(c.GetImageHeader(), nullptr);  // only extended images have one
    const float* f = c.ConvertImage();
    ASSERT_NE(f, nullptr);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) {
            // Rows follow each other without padding, so pixel (x, y) is at y * width + x.
            EXPECT_EQ(f[y * 2 + x], float(velk_test::expected_pixel(1, x, y, 2)));
            EXPECT_EQ(c.GetImageVal(x, y), f[y * 2 + x]);
        }
    // Coordinates outside the image read as 0 instead of touching memory; x = 2 is the first
    // column beyond a width of 2.
    EXPECT_EQ(c.GetImageVal(2, 0), 0.0f);
    EXPECT_EQ(c.GetImageVal(0, -1), 0.0f);

    ASSERT_EQ(c.SetProp("IMGX"), 4);
    ASSERT_NE(c.GetImageHeader(), nullptr);
    EXPECT_EQ(c.GetImageHeader()->aoi_width, 3);
    const float* g = c.ConvertImage();
    ASSERT_NE(g, nullptr);
    // Last pixel of the 3 x 2 image: row 1, column 2, index 5.
    EXPECT_EQ(g[1 * 3 + 2], float(velk_test::expected_pixel(1, 2, 1, 1)));
    EXPECT_EQ(f[3], float(velk_test::expected_pixel(1, 1, 1, 2)));  // the earlier array is still there
    int xs = -1, xinc = -1, nx = 0, ys = -1, yinc = -1, ny = 0;
    EXPECT_EQ(c.GetImageSize(&xs, &xinc, &nx, &ys, &yinc, &ny), 6);
    EXPECT_EQ(nx, 3);
    EXPECT_EQ(ny, 2);
    EXPECT_EQ(xinc, 1);
    EXPECT_EQ(c.GetImage(), c.GetData() + sizeof(velk_image_ext_frame_head));
    // The newest array outlives the next list (read under AddressSanitizer).
    ASSERT_EQ(set_res(c, this->run.lists[1].list), 8);
    EXPECT_EQ(g[1 * 3 + 2], float(velk_test::expected_pixel(1, 2, 1, 1)));
    // Gives back the array of the last ConvertImage, even though another list is set by now.
    EXPECT_EQ(c.GetImageFloat(), g);
    // Clean makes the cursor forget the converted image, so it comes after the last read of g.
    c.Clean(TypeParam::is_2024);
    EXPECT_EQ(c.GetImageFloat(), nullptr);
}

// data_2010 follows the event header of the current channel.
TEST(CursorGenerations, OneCursorOverALegacyThenA2010List) {
    run_lists<velk_gen_legacy> legacy({spec("SPEC", VELK_BLOCK_SPECT_FLOAT)}, {"SPEC"}, 1);
    run_lists<velk_gen_2010> g2010({spec("SPEC", VELK_BLOCK_SPECT_FLOAT)}, {"SPEC"}, 1);
    ASSERT_EQ(legacy.lists.size(), 1u);
    ASSERT_EQ(g2010.lists.size(), 1u);
    // One cursor can take both lists because legacy and 2010 share the entry type that SetRes
    // accepts; 2024 lists need SetRes_2024.
    velk_daq_getdata c;
    ASSERT_EQ(c.SetRes(&legacy.lists[0].list), 1);
    EXPECT_NE(c.GetChanHead(), nullptr);
    EXPECT_EQ(c.GetChanHead_2010(), nullptr);
    EXPECT_EQ(c.GetSpectVal(0, 1), velk_test::expected_float(1, 0, 1));
    ASSERT_EQ(c.SetRes(&g2010.lists[0].list), 1);
    // The header accessors swap roles with the new list: the one for the other generation must
    // answer null, not a header left from the legacy list.
    EXPECT_EQ(c.GetChanHead(), nullptr);
    EXPECT_NE(c.GetChanHead_2010(), nullptr);
    EXPECT_NE(c.GetServBlockHead_2010(), nullptr);
    EXPECT_EQ(c.GetSpectVal(0, 1), velk_test::expected_float(1, 0, 1));
    EXPECT_EQ(c.GetDescr(), VELK_BLOCK_SPECT_FLOAT);
}

// A reader's lists with its request indices: each channel is found by the
// position it was asked for in, whatever else the event holds.
TYPED_TEST(CursorRun, SelectsByTheReadersRequestIndex) {
    reader_test::fixture<TypeParam> f;
    // Event 1 holds both channels, event 2 only A.
    f.write(1, 2, {spec("A", VELK_BLOCK_SPECT_FLOAT), slicer_test::chan("B", VELK_BLOCK_SPECT_FLOAT, 2)});
    // Asked for in the reverse of the written order, so request 0 is B and request 1 is A.
    ASSERT_EQ(f.open({"B", "A"}), 0) << f.r.get_last_error();
    std::vector<typename TypeParam::channel_entry*> out;
    velk_daq_getdata c{TypeParam::is_2024};
    // Fetched once and used for both events: the reader refreshes the vector behind this pointer
    // with each delivery.
    const std::vector<int32_t>* index = f.r.get_request_indices();
    ASSERT_EQ(f.r.get_data(nullptr, &out, VELK_DAQ_READ_CHAN_EVENT_NEXT), 0);  // B and A
    ASSERT_EQ(set_res(c, out), 2);
    EXPECT_EQ(c.SetRequest(1, index), 3);
    EXPECT_STREQ(c.GetPropName(), "A");
    EXPECT_EQ(c.GetChanNumb(), 1);
    EXPECT_EQ(c.SetRequest(0, index), 3);
    EXPECT_STREQ(c.GetPropName(), "B");
    EXPECT_EQ(c.SetRequest(2, index), 0);
    const std::vector<int32_t> short_index{0};
    // No index, or one entry for a list of two channels, is refused with -12, which keeps misuse
    // apart from the 0 of a channel that is not there.
    EXPECT_EQ(c.SetRequest(0, nullptr), -12);
    EXPECT_EQ(c.SetRequest(0, &short_index), -12);
    ASSERT_EQ(f.r.get_data(nullptr, &out, VELK_DAQ_READ_CHAN_EVENT_NEXT), 0);  // A alone
    ASSERT_EQ(set_res(c, out), 1);
    // B is missing from this event. Taking the request number as a list position would wrongly
    // select A, which now stands at 0.
    EXPECT_EQ(c.SetRequest(0, index), 0);
    EXPECT_EQ(c.SetRequest(1, index), 3);
    EXPECT_STREQ(c.GetPropName(), "A");
    // A is still request 1 but has moved from channel 1 to channel 0.
    EXPECT_EQ(c.GetChanNumb(), 0);
}

}  // namespace
