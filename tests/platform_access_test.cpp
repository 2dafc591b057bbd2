// The typed data accessors on hand-made host-order blocks of both header
// sizes: what they answer for whole blocks, and that every head or count
// reaching beyond ldata is refused.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "event_util.h"

namespace {

using bytes = std::vector<unsigned char>;

// Appends the object's own bytes in host order. T must be trivially copyable, and any padding it
// has goes into the block as well.
template <class T>
void put(bytes& b, const T& v) {
    // The old size is taken before the resize and data() after it, because growing may move the
    // storage.
    const size_t at = b.size();
    b.resize(at + sizeof v);
    std::memcpy(b.data() + at, &v, sizeof v);
}

// A host-order channel block: header then data, ldata counting both.
template <class H>
bytes block(uint32_t dtype, const bytes& data, const char* name = "CH") {
    H h{};
    // A name that fills chname completely would be left without a NUL; shorter ones, such as the
    // default, are padded with zeros.
    std::strncpy(h.chname, name, sizeof h.chname);
    h.dtype = dtype;
    h.ldata = uint32_t(sizeof h + data.size());
    bytes b;
    put(b, h);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// The result points into b's storage, so it holds only while b lives and does not grow. For a
// temporary block that is the end of the full expression.
template <class H>
const H* hdr(const bytes& b) {
    return reinterpret_cast<const H*>(b.data());
}

// Gives the 2009 accessors the same signatures as api_2010, so one typed test body can run on both
// header layouts. As the cases below use them, true from params or value means refused.
struct legacy_api {
    using H = velk_serv_block_subhead;
    static bool params(const H* h, float* s, float* i, float* m, int* n, int* g, int ch) {
        // The 2009 call has no group argument, so a group count of 1 is filled in here, even when
        // the call then refuses the block.
        if (g != nullptr) *g = 1;
        return get_spect_params_for_data_type_2009(h, s, i, m, n, ch);
    }
    static const void* ptr(const H* h, int m) { return get_pointer_to_data_2009(h, m); }
    static bool value(const H* h, int m, int64_t i, double* v) { return get_spect_value_2009(h, m, i, v); }
};
struct api_2010 {
    using H = velk_serv_block_subhead_2010;
    static bool params(const H* h, float* s, float* i, float* m, int* n, int* g, int ch) {
        // The two null arguments are optional outputs these tests do not look at.
        return get_spect_params_for_data_type_2010(h, s, i, m, n, g, nullptr, nullptr, ch);
    }
    static const void* ptr(const H* h, int m) { return get_pointer_to_data_2010(h, m); }
    static bool value(const H* h, int m, int64_t i, double* v) { return get_spect_value_2010(h, m, i, v); }
};

template <class A>
class PlatformAccess : public ::testing::Test {};
using Apis = ::testing::Types<legacy_api, api_2010>;
TYPED_TEST_SUITE(PlatformAccess, Apis);

// Members lie one after another, n samples each. Sample i of member m is -100 * m - i, so member
// 2, sample 1 is -201 and a wrong member offset shows in the value.
bytes int16_device(int members, int n) {
    bytes d;
    for (int m = 0; m < members; ++m)
        for (int i = 0; i < n; ++i) put(d, int16_t(-100 * m - i));
    return d;
}

// groups is what the head declares and have_groups what is really written, so a block can promise
// more than it holds. Sample i of group g is 10 * g + i: group 1, sample 2 is 12.
bytes generic(int32_t ndata, int32_t groups, int32_t have_groups) {
    bytes d;
    put(d, velk_generic_spect_head{2.5f, 0.5f, ndata, groups, 7, VELK_BLOCK_SPECT_FLOAT});
    for (int g = 0; g < have_groups; ++g)
        for (int i = 0; i < ndata; ++i) put(d, float(10 * g + i));
    return d;
}

// The head declares w * h samples while have floats follow. With w 2 and h 3 the block needs 6, so
// 5 make it too short.
bytes roi(int32_t w, int32_t h, int have) {
    bytes d;
    put(d, velk_roi_head{5, w, 6, h});
    for (int i = 0; i < have; ++i) put(d, float(i));
    return d;
}

// ndata goes into the head unchecked, and have records follow it. Record i holds i + 0.25, so
// sample 1 reads 1.25.
bytes name_value(int32_t ndata, int have) {
    bytes d;
    put(d, int32_t(9));
    d.resize(d.size() + 80);
    put(d, ndata);
    for (int i = 0; i < have; ++i) {
        velk_name_value_channel c{};
        std::snprintf(c.name, sizeof c.name, "v%d", i);
        c.value = float(i) + 0.25f;
        put(d, c);
    }
    return d;
}

// Spectrum-like blocks: member sample counts, where members start, values,
// and refusals.
TYPED_TEST(PlatformAccess, SpectraAndTheirBounds) {
    using A = TypeParam;
    using H = typename A::H;
    // One block and the answer expected for one member. The columns after ok are compared only
    // when ok is true.
    struct cs {
        const char* what;
        uint32_t dtype;
        bytes data;
        int member;
        bool ok;
        int ndata;
        float start;
        int64_t index;  // a sample of the member to read
        double value;
    };
    // Two policies show here. Generic and ROI heads that declare more than the block holds are
    // refused: 3 groups of 3 floats need 36 bytes and 24 are there. A name-value count is cut to
    // the records present instead, 1000 to 2, and a negative one gives 0, yet sample 1 can still
    // be read because the index is bounded by the block. The equipment word expects 2147483648, so
    // it is read as unsigned, from bytes laid out for a little-endian host.
    const cs cases[] = {
        {"device member 2", VELK_BLOCK_DEV_INT16_4, int16_device(4, 3), 2, true, 3, 0, 1, -201},
        {"device member 4", VELK_BLOCK_DEV_INT16_4, int16_device(4, 3), 4, false, 0, 0, 0, 0},
        {"negative member", VELK_BLOCK_SPECT_FLOAT, bytes(8), -1, false, 0, 0, 0, 0},
        {"generic group 1", VELK_BLOCK_GENERIC_SPECT, generic(3, 2, 2), 1, true, 3, 2.5f, 2, 12},
        {"generic groups beyond the block", VELK_BLOCK_GENERIC_SPECT, generic(3, 3, 2), 0, false, 0, 0, 0, 0},
        {"roi", VELK_BLOCK_IMG_ROI2, roi(2, 3, 6), 0, true, 6, 5, 5, 5},
        {"roi beyond the block", VELK_BLOCK_IMG_ROI2, roi(2, 3, 5), 0, false, 0, 0, 0, 0},
        {"roi negative size", VELK_BLOCK_IMG_ROI2, roi(-2, 3, 6), 0, false, 0, 0, 0, 0},
        {"name-value bounded by the block", VELK_BLOCK_NAME_VALUE, name_value(1000, 2), 0, true, 2, 0, 1, 1.25},
        {"name-value negative count", VELK_BLOCK_NAME_VALUE, name_value(-3, 2), 0, true, 0, 0, 1, 1.25},
        {"equipment words", VELK_BLOCK_EQDATA, bytes{0, 0, 0, 0x80}, 0, true, 1, 0, 0, 2147483648.0},
        {"update block has no samples", VELK_UPD_BLOCK, bytes(96), 0, false, 0, 0, 0, 0},
        {"image has no samples", VELK_BLOCK_IMAGE, bytes(40), 0, false, 0, 0, 0, 0},
        {"unknown type", 99, bytes(8), 0, false, 0, 0, 0, 0},
    };
    for (const cs& c : cases) {
        SCOPED_TRACE(c.what);
        const bytes b = block<H>(c.dtype, c.data);
        // Starting values that no case expects, so an output left unwritten fails the comparisons
        // below.
        float start = -9, inc = -9;
        int ndata = -9, groups = -9;
        ASSERT_EQ(A::params(hdr<H>(b), &start, &inc, nullptr, &ndata, &groups, c.member), !c.ok);
        double v = 0;
        // A refused block must be refused by all three accessors, not just by the parameter call.
        if (!c.ok) {
            EXPECT_EQ(A::ptr(hdr<H>(b), c.member), nullptr);
            EXPECT_TRUE(A::value(hdr<H>(b), c.member, 0, &v));
            continue;
        }
        EXPECT_EQ(ndata, c.ndata);
        EXPECT_EQ(start, c.start);
        EXPECT_FALSE(A::value(hdr<H>(b), c.member, c.index, &v));
        EXPECT_EQ(v, c.value);
    }
}

// A header whose ldata is below its size, or equal to it, or a null one.
TYPED_TEST(PlatformAccess, EmptyAndBrokenBlocks) {
    using A = TypeParam;
    using H = typename A::H;
    // Here ldata equals the header size: a valid block with zero samples, which is different from
    // a refusal.
    bytes b = block<H>(VELK_BLOCK_SPECT_FLOAT, {});
    int ndata = -1;
    EXPECT_FALSE(A::params(hdr<H>(b), nullptr, nullptr, nullptr, &ndata, nullptr, 0));
    EXPECT_EQ(ndata, 0);
    EXPECT_EQ(A::ptr(hdr<H>(b), 0), nullptr);  // no sample to point at
    // One byte below the header size, changed in place, so the next calls see a length that cannot
    // even cover the header.
    reinterpret_cast<H*>(b.data())->ldata = sizeof(H) - 1;
    EXPECT_TRUE(A::params(hdr<H>(b), nullptr, nullptr, nullptr, &ndata, nullptr, 0));
    EXPECT_TRUE(A::params(nullptr, nullptr, nullptr, nullptr, &ndata, nullptr, 0));
    EXPECT_EQ(get_number_of_upd_channels(hdr<H>(b)), 0);
}

// Sample i of a member counts from the member's start to the block's end.
TYPED_TEST(PlatformAccess, SampleIndexStopsAtTheBlockEnd) {
    using A = TypeParam;
    using H = typename A::H;
    // Two groups of 3 make 6 floats. From group 0 the indexes 0 to 5 are inside the block, and 5
    // lands on group 1, sample 2. From group 1 only 0 to 2 are, so 3 is refused.
    const bytes b = block<H>(VELK_BLOCK_GENERIC_SPECT, generic(3, 2, 2));
    double v = 0;
    EXPECT_FALSE(A::value(hdr<H>(b), 0, 5, &v));  // group 1, sample 2, from group 0
    EXPECT_EQ(v, 12.0);
    EXPECT_TRUE(A::value(hdr<H>(b), 1, 3, &v));
    EXPECT_TRUE(A::value(hdr<H>(b), 0, -1, &v));
}

// Covers three record layouts behind one accessor. The expected codes are 0 for success, 1 for a
// block type without such records and 2 for a record index out of range.
TYPED_TEST(PlatformAccess, UpdateRecords) {
    using H = typename TypeParam::H;
    bytes d;
    for (int k = 0; k < 2; ++k) {
        velk_upd_data_block u{};
        std::snprintf(u.upd_prop, sizeof u.upd_prop, "PROP%d", k);
        u.upd_ch_status = 10 + k;
        u.upd_ch_time = time_stamp{100u + k, 5};
        u.upd_ch_data = 1.5f + k;
        put(d, u);
    }
    std::memset(d.data() + 96, 'x', 80);  // record 1's name without NUL
    // Records are 96 bytes, so 192 + 95 = 287 bytes still count as 2 whole records, and index 2
    // must be refused.
    d.resize(d.size() + 95);              // and a partial third record
    const bytes b = block<H>(VELK_UPD_BLOCK, d);
    EXPECT_EQ(get_number_of_upd_channels(hdr<H>(b)), 2);
    const char* name = nullptr;
    int status = 0;
    time_stamp t{};
    float value = 0;
    ASSERT_EQ(get_update_params(hdr<H>(b), 0, &name, &status, &t, &value), 0);
    EXPECT_STREQ(name, "PROP0");
    // Cleared so that the name of record 0 cannot pass for an answer. An unterminated name gives
    // no pointer, but the call still succeeds and delivers the other fields.
    name = nullptr;
    ASSERT_EQ(get_update_params(hdr<H>(b), 1, &name, &status, &t, &value), 0);
    EXPECT_EQ(name, nullptr);
    EXPECT_EQ(status, 11);
    EXPECT_EQ(t.timeup, 101u);
    EXPECT_EQ(value, 2.5f);
    EXPECT_EQ(get_update_params(hdr<H>(b), 2, &name, &status, &t, &value), 2);
    EXPECT_EQ(get_update_params(hdr<H>(b), -1, &name, &status, &t, &value), 2);

    // The 2010 record has its own layout; status and time are passed as null here to show that
    // outputs may be omitted.
    velk_upd_data_block_2010 w{};
    std::strcpy(w.upd_prop, "WIDE");
    w.upd_ch_data = 7;
    const bytes b2 = block<H>(VELK_BOR_BLOCK_2010, [&] { bytes x; put(x, w); return x; }());
    EXPECT_EQ(get_number_of_upd_channels(hdr<H>(b2)), 1);
    ASSERT_EQ(get_update_params(hdr<H>(b2), 0, &name, nullptr, nullptr, &value), 0);
    EXPECT_STREQ(name, "WIDE");
    EXPECT_EQ(value, 7.0f);

    const bytes env = block<H>(VELK_ENV_BLOCK, [] { bytes x; put(x, velk_env_data_block{3, 4, {9, 0}, 2.0f}); return x; }());
    // A marker value: if the call wrote name at all, even to null, the check below would fail.
    name = "untouched";
    ASSERT_EQ(get_update_params(hdr<H>(env), 0, &name, &status, nullptr, &value), 0);
    EXPECT_STREQ(name, "untouched");  // environment records carry no name
    EXPECT_EQ(status, 4);
    EXPECT_EQ(get_update_params(hdr<H>(block<H>(VELK_BLOCK_SPECT_FLOAT, bytes(96))), 0, &name, &status, &t, &value), 1);
}

TYPED_TEST(PlatformAccess, ImageHeads) {
    using H = typename TypeParam::H;
    bytes d;
    // The extra high bits in the first and third words must not leak into the results: x is 2
    // despite the 3 above bit 16, and bpp is 2 despite bits 4 and 18. The 2 x 1 image at 2 bytes
    // per pixel needs the 4 bytes added next.
    put(d, velk_image_frame_head{(3 << 16) | 2, 1, 2 | (1 << 4) | (1 << 18), 0, 4, 0, 77, 4, 0});
    d.insert(d.end(), {0, 1, 0, 2});
    int x = 0, y = 0, bpp = 0;
    uint64_t ev = 0;
    const unsigned char* px = nullptr;
    const bytes good = block<H>(VELK_BLOCK_IMAGE, d);
    ASSERT_EQ(get_image_params(hdr<H>(good), &x, &y, &bpp, &ev, &px), 0);
    EXPECT_EQ(x, 2);
    EXPECT_EQ(y, 1);
    EXPECT_EQ(bpp, 2);
    EXPECT_EQ(ev, 77u);
    // The pixel pointer refers to the block itself, right behind the 40-byte head, so it is not a
    // copy.
    EXPECT_EQ(px, good.data() + sizeof(H) + 40);
    bytes cut = d;
    cut.pop_back();  // one pixel byte less than the head declares
    EXPECT_EQ(get_image_params(hdr<H>(block<H>(VELK_BLOCK_IMAGE, cut)), &x, &y, &bpp, &ev, &px), 2);
    // 39 bytes cannot hold the head and give 1, the same code as a wrong block type; missing
    // pixels behind a whole head give 2.
    EXPECT_EQ(get_image_params(hdr<H>(block<H>(VELK_BLOCK_IMAGE, bytes(39))), &x, &y, &bpp, &ev, &px), 1);
    EXPECT_EQ(get_image_ext_params(hdr<H>(good), nullptr, nullptr, nullptr), 1);

    velk_image_ext_frame_head e{};
    e.width = e.aoi_width = 2;
    e.height = e.aoi_height = 1;
    e.bpp = 1;
    e.event = 12;
    e.length = 2;
    bytes de;
    put(de, e);
    de.insert(de.end(), {5, 6});
    velk_image_ext_frame_head got{};
    uint32_t ev32 = 0;
    // The block is a temporary, so px dangles after this statement. The checks that follow use
    // only got and ev32, which are copies.
    ASSERT_EQ(get_image_ext_params(hdr<H>(block<H>(VELK_BLOCK_IMAGE_EXT, de)), &got, &ev32, &px), 0);
    EXPECT_EQ(got.aoi_width, 2);
    EXPECT_EQ(ev32, 12u);
    // A negative length must be refused as such and not pass the size check or turn into a huge
    // unsigned count.
    e.length = -1;
    bytes neg;
    put(neg, e);
    EXPECT_EQ(get_image_ext_params(hdr<H>(block<H>(VELK_BLOCK_IMAGE_EXT, neg)), &got, &ev32, &px), 2);
}

// Member names exist just for the members a type has: a four-member device type answers 0 to 3 and
// gives null for 4 or -1. The sample code maps a multi-member or ROI block to the plain spectrum
// type of its elements, and is -1 for an image.
TEST(PlatformAccessTypes, MemberNamesAndSampleCodes) {
    EXPECT_STREQ(get_chan_name(VELK_BLOCK_DEV_FLOAT_4, 3), "ch3");
    EXPECT_EQ(get_chan_name(VELK_BLOCK_DEV_FLOAT_4, 4), nullptr);
    EXPECT_EQ(get_chan_name(VELK_BLOCK_DEV_FLOAT_4, -1), nullptr);
    EXPECT_STREQ(get_chan_name(VELK_BLOCK_SPECT_INT16, 0), "ch0");
    EXPECT_EQ(get_chan_name(99, 0), nullptr);
    using H = velk_serv_block_subhead_2010;
    EXPECT_EQ(get_spect_code_description_2010(hdr<H>(block<H>(VELK_BLOCK_DEV_INT32_8, bytes(32)))),
              VELK_BLOCK_SPECT_INT32);
    EXPECT_EQ(get_spect_code_description_2010(hdr<H>(block<H>(VELK_BLOCK_IMG_ROI3, roi(1, 1, 1)))),
              VELK_BLOCK_SPECT_FLOAT);
    EXPECT_EQ(get_spect_code_description_2010(hdr<H>(block<H>(VELK_BLOCK_IMAGE_EXT, bytes(100)))), -1);
}

}  // namespace
