// Record and data conversion from file order (big-endian bytes built here)
// into host order, for every kind of channel data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "byte_order.h"
#include "event_util.h"

namespace {

using buf = std::vector<unsigned char>;

// Appends at the end, so the order of calls is the record's layout and a field's offset is the sum
// of the sizes before it. The tests below rely on such offsets when they patch a field in place.
void be32(buf& b, uint32_t v) {
    b.resize(b.size() + 4);
    velk_bo::store_be32(&b[b.size() - 4], v);
}
void be64(buf& b, uint64_t v) {
    b.resize(b.size() + 8);
    velk_bo::store_be64(&b[b.size() - 8], v);
}
void bef(buf& b, float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    be32(b, v);
}
// Growing the buffer zero-fills the field, which pads and terminates the text. The string must not
// be longer than the field, and one of exactly that length gets no NUL.
void text(buf& b, const char* s, size_t field) {
    const size_t at = b.size();
    b.resize(at + field);
    std::memcpy(&b[at], s, std::strlen(s));
}

// Copies the bytes out because the offset need not be aligned for V. The caller keeps off +
// sizeof(V) within the buffer.
template <class V>
V host(const buf& b, size_t off) {
    V v;
    std::memcpy(&v, &b[off], sizeof v);
    return v;
}

// Converts `src` into a destination with a guard after it; the guard must
// survive. Returns the code; `out` gets the converted bytes.
int convert(const buf& src, uint32_t dtype, buf* out, int64_t len = -1) {
    // A negative len means the whole source; a given one may be shorter than the source but not
    // longer, as that many bytes may be read.
    const size_t n = len < 0 ? src.size() : size_t(len);
    buf dst(n + 16, 0xa5);
    const int rc = velk_convert_data(src.data(), dst.data(), dtype, int64_t(n));
    // Checked for refused conversions too, so a failing call must not write past the length
    // either.
    for (size_t i = n; i < dst.size(); ++i) EXPECT_EQ(dst[i], 0xa5) << "written past len at " << i;
    dst.resize(n);
    *out = dst;
    return rc;
}

// Every sample width: known values stored big-endian come back.
TEST(PlatformConvert, SpectraOfEveryElementSize) {
    struct sample_case {
        uint32_t dtype;
        buf be;
        buf host;
    };
    std::vector<sample_case> cases;
    // Builds both sides of a case from the same values: the host bytes are copied from memory and
    // the file bytes are those reversed one value at a time. This presumes a little-endian host,
    // where int16 0x1234 gives 34 12 for the host and 12 34 for the file.
    auto add = [&](uint32_t dtype, auto... values) {
        sample_case c{dtype, {}, {}};
        auto one = [&c](auto v) {
            const size_t at = c.host.size();
            c.host.resize(at + sizeof v);
            std::memcpy(&c.host[at], &v, sizeof v);
            // c.host already holds the new value at `at`, so walking back from its last byte
            // appends the most significant byte first.
            for (size_t i = 0; i < sizeof v; ++i) c.be.push_back(c.host[at + sizeof v - 1 - i]);
        };
        (one(values), ...);
        cases.push_back(c);
    };
    add(VELK_BLOCK_SPECT_FLOAT, 1.5f, -2.25f);
    add(VELK_BLOCK_SPECT_INT16, int16_t(0x1234), int16_t(-2));
    add(VELK_BLOCK_SPECT_UINT16, uint16_t(0xfedc));
    add(VELK_BLOCK_SPECT_INT32, int32_t(-123456), int32_t(7));
    add(VELK_BLOCK_SPECT_DOUBLE, 3.125, -1e300);
    add(VELK_BLOCK_SPECT_INT64, int64_t(-1234567890123LL));
    add(VELK_BLOCK_SPECT_UINT8, uint8_t(1), uint8_t(2), uint8_t(3));
    add(VELK_BLOCK_EQDATA, uint32_t(0xdeadbeef));
    add(VELK_BLOCK_DEV_INT16_2, int16_t(1), int16_t(2), int16_t(3), int16_t(4));
    // The upper 16 bits must not affect the choice of layout, which comes from the lower half.
    add(VELK_BLOCK_DEV_FLOAT_2 | (VELK_BLOCK_DEV_FLOAT_2 << 16), 1.0f, 2.0f);  // high bits: extraction tag
    add(VELK_ENV_DICT_BLOCK, uint32_t(5), int32_t(-1));
    for (const sample_case& c : cases) {
        buf out;
        EXPECT_EQ(convert(c.be, c.dtype, &out), 0) << c.dtype;
        EXPECT_EQ(out, c.host) << c.dtype;
        // Source and destination may be the same buffer, so a converter has to read a whole word
        // before it writes any of it.
        buf in_place = c.be;
        EXPECT_EQ(velk_convert_data(in_place.data(), in_place.data(), c.dtype, int64_t(in_place.size())), 0);
        EXPECT_EQ(in_place, c.host) << "in place " << c.dtype;
    }
}

// Lengths the layout cannot hold, and unknown types.
TEST(PlatformConvert, RejectsLengthsTheLayoutDoesNotFit) {
    // Longer than the largest length tried, 273, so a wrongly accepted length still reads inside
    // the source.
    const buf b(300, 0);
    // Several lengths miss the fixed part by one byte: 39 of 40 for an image, 99 of 100 for the
    // extended image, 87 of 88 for name-value and 23 of 24 for the generic spectrum. Others are
    // whole words that do not share out evenly, such as 16 bytes, or 4 words, over 8 members.
    const struct {
        uint32_t dtype;
        int64_t len;
    } bad[] = {
        {VELK_BLOCK_SPECT_FLOAT, 6},   {VELK_BLOCK_SPECT_DOUBLE, 12}, {VELK_BLOCK_SPECT_INT16, 3},
        {VELK_BLOCK_DEV_INT32_8, 16},  {VELK_BLOCK_DEV_FLOAT_4, 12},  {VELK_ENV_BLOCK, 21},
        {VELK_ENV_BLOCK, 0},           {VELK_UPD_BLOCK, 95},          {VELK_UPD_BLOCK_2010, 96},
        {VELK_BOR_BLOCK_2010, 273},    {VELK_ENV_DICT_BLOCK, 4},      {VELK_BLOCK_IMAGE, 39},
        {VELK_BLOCK_IMAGE_EXT, 99},    {VELK_BLOCK_NAME_VALUE, 87},   {VELK_BLOCK_IMG_ROI1, 15},
        {VELK_BLOCK_GENERIC_SPECT, 23}, {99, 8},                      {0, 8},
    };
    for (const auto& c : bad) {
        buf out;
        EXPECT_NE(convert(b, c.dtype, &out, c.len), 0) << c.dtype << " len " << c.len;
    }
    // A null destination fails with a length of zero as well as with a negative one.
    EXPECT_NE(velk_convert_data(nullptr, nullptr, VELK_BLOCK_SPECT_FLOAT, 0), 0);
    EXPECT_NE(velk_convert_data(b.data(), nullptr, VELK_BLOCK_SPECT_FLOAT, -4), 0);
}

TEST(PlatformConvert, SlowBlocksKeepTheirNames) {
    for (bool legacy : {true, false}) {
        // The two layouts differ in the width of the leading name, and the four words that follow
        // sit at name, name + 4, name + 8 and name + 12. The loop takes one record type for each
        // width.
        const size_t name = legacy ? 80 : 256;
        buf b;
        text(b, "MAGNET.CURRENT", name);
        be32(b, uint32_t(-3)), be32(b, 1700000000), be32(b, 250000), bef(b, 0.5f);
        buf out;
        ASSERT_EQ(convert(b, legacy ? VELK_BOR_BLOCK : VELK_EOR_BLOCK_2010, &out), 0);
        // Swapping the name as words would turn "MAGN" into "NGAM", so the text has to pass
        // through byte for byte.
        EXPECT_STREQ(reinterpret_cast<const char*>(out.data()), "MAGNET.CURRENT");
        EXPECT_EQ(host<int32_t>(out, name), -3);
        EXPECT_EQ(host<uint32_t>(out, name + 4), 1700000000u);
        EXPECT_EQ(host<uint32_t>(out, name + 8), 250000u);
        EXPECT_EQ(host<float>(out, name + 12), 0.5f);
    }
    // This record has no text: five words, 20 bytes, all converted.
    buf env;
    be32(env, 4), be32(env, 1), be32(env, 1700000001), be32(env, 7), bef(env, -8.0f);
    buf out;
    ASSERT_EQ(convert(env, VELK_ENV_BLOCK, &out), 0);
    const velk_env_data_block e = host<velk_env_data_block>(out, 0);
    EXPECT_EQ(e.env_ch_idx, 4);
    EXPECT_EQ(e.env_ch_time.timelow, 7u);
    EXPECT_EQ(e.env_ch_data, -8.0f);
}

// Frame heads are converted; pixels stay as stored.
TEST(PlatformConvert, ImagesConvertHeadsOnly) {
    buf b;
    // Six words take bytes 0 to 23, the 64-bit event number 24 to 31, the pixel length 32 to 35
    // and a last word 36 to 39, so pixels begin at 40. The first word packs two halves, yet it is
    // converted as one 32-bit value.
    be32(b, (2u << 16) | 3), be32(b, (1u << 16) | 2), be32(b, 2), be32(b, 0), be32(b, 77), be32(b, 0);
    be64(b, 0x0102030405060708ull), be32(b, 12), be32(b, 0);
    const unsigned char pixels[12] = {0x12, 0x34, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    b.insert(b.end(), pixels, pixels + 12);
    buf out;
    ASSERT_EQ(convert(b, VELK_BLOCK_IMAGE, &out), 0);
    const velk_image_frame_head h = host<velk_image_frame_head>(out, 0);
    EXPECT_EQ(h.w, int32_t((2u << 16) | 3));
    EXPECT_EQ(h.frame, 77u);
    EXPECT_EQ(h.event_nm, 0x0102030405060708ull);
    EXPECT_EQ(h.length, 12);
    EXPECT_EQ(0, std::memcmp(&out[40], pixels, 12));
    buf lying = b;
    // The block has 40 + 12 = 52 bytes and the head now asks for 53.
    velk_bo::store_be32(&lying[32], 13);  // more pixel bytes than the block holds
    EXPECT_NE(convert(lying, VELK_BLOCK_IMAGE, &out), 0);
    // A negative length must be refused on its own account, as it would pass a plain "not larger
    // than the rest" test.
    velk_bo::store_be32(&lying[32], uint32_t(-1));
    EXPECT_NE(convert(lying, VELK_BLOCK_IMAGE, &out), 0);

    buf ext;
    // Word i holds 100 + i at offset 4 * i, so a value names its place: the event number 113 is
    // word 13. The length follows at 96 and the pixels at 100.
    for (int i = 0; i < 24; ++i) be32(ext, uint32_t(100 + i));
    be32(ext, 2);  // length
    // Two pixel bytes make the block 102 bytes long, so the total need not be a multiple of four.
    ext.push_back(0xab), ext.push_back(0xcd);
    ASSERT_EQ(convert(ext, VELK_BLOCK_IMAGE_EXT, &out), 0);
    const velk_image_ext_frame_head x = host<velk_image_ext_frame_head>(out, 0);
    EXPECT_EQ(x.width, 100);
    EXPECT_EQ(x.event, 113u);
    EXPECT_EQ(x.length, 2);
    EXPECT_EQ(out[100], 0xab);
    velk_bo::store_be32(&ext[96], 3);
    EXPECT_NE(convert(ext, VELK_BLOCK_IMAGE_EXT, &out), 0);
}

TEST(PlatformConvert, NameValueCountIsCheckedAgainstLength) {
    buf b;
    // The head is 4 + 80 + 4 = 88 bytes with the count at 84, and each pair takes 80 + 4 = 84. The
    // second pair therefore starts at 172 and its value at 252.
    be32(b, 9), text(b, "comment", 80), be32(b, 2);
    text(b, "A.v0", 80), bef(b, 1.25f);
    text(b, "A.v1", 80), bef(b, 2.5f);
    buf out;
    ASSERT_EQ(convert(b, VELK_BLOCK_NAME_VALUE, &out), 0);
    EXPECT_EQ(host<int32_t>(out, 0), 9);
    EXPECT_STREQ(reinterpret_cast<const char*>(&out[4]), "comment");
    EXPECT_EQ(host<int32_t>(out, 84), 2);
    EXPECT_STREQ(reinterpret_cast<const char*>(&out[88 + 84]), "A.v1");
    EXPECT_EQ(host<float>(out, 88 + 84 + 80), 2.5f);
    // Three pairs need 340 bytes and the block has 256. For 0x7fffffff, 88 + n * 84 wraps to 4 in
    // 32 bits and would seem to fit, so the check must not be made in 32-bit arithmetic.
    for (uint32_t n : {3u, uint32_t(-1), 0x7fffffffu}) {
        velk_bo::store_be32(&b[84], n);
        EXPECT_NE(convert(b, VELK_BLOCK_NAME_VALUE, &out), 0) << n;
    }
}

TEST(PlatformConvert, RegionOfInterestAndGenericSpectrum) {
    buf roi;
    be32(roi, 1), be32(roi, 2), be32(roi, 3), be32(roi, 1), bef(roi, 0.5f), bef(roi, 1.5f);
    buf out;
    ASSERT_EQ(convert(roi, VELK_BLOCK_IMG_ROI2, &out), 0);
    EXPECT_EQ(host<int32_t>(out, 8), 3);
    EXPECT_EQ(host<float>(out, 20), 1.5f);
    // 2 x 2 floats need 16 bytes after the 16-byte head, and 8 are there.
    velk_bo::store_be32(&roi[12], 2);  // 2 x 2 samples in room for 2
    EXPECT_NE(convert(roi, VELK_BLOCK_IMG_ROI2, &out), 0);
    velk_bo::store_be32(&roi[12], 0x40000000u);  // width x height overflows 32 bits
    // Both sides are set before the call: 2^30 x 2^30 is 2^60, whose low 32 bits are zero, so a
    // narrow product would look like an empty region.
    velk_bo::store_be32(&roi[4], 0x40000000u);
    EXPECT_NE(convert(roi, VELK_BLOCK_IMG_ROI2, &out), 0);

    buf g;
    // The 24-byte head has samples per group at 8, groups at 12 and the sample type at 20. Here 2
    // groups of 3 int16 samples match the 12 bytes appended next.
    bef(g, 0.0f), bef(g, 1.0f), be32(g, 3), be32(g, 2), be32(g, 3), be32(g, VELK_BLOCK_SPECT_INT16);
    for (int16_t v : {1, 2, 3, -4, 5, 6}) {
        g.push_back(uint8_t(uint16_t(v) >> 8));
        g.push_back(uint8_t(v));
    }
    ASSERT_EQ(convert(g, VELK_BLOCK_GENERIC_SPECT, &out), 0);
    EXPECT_EQ(host<velk_generic_spect_head>(out, 0).groups, 2);
    EXPECT_EQ(host<int16_t>(out, 24 + 3 * 2), -4);
    // Each pair is an offset in the head and the value put there. Doubles would need 48 bytes
    // instead of 12, type 99 is unknown, 3 groups of 3 need 18 bytes, and -1 samples is no count
    // at all.
    for (auto hurt : {std::pair<size_t, uint32_t>{20, VELK_BLOCK_SPECT_DOUBLE}, {20, 99}, {12, 3}, {8, uint32_t(-1)}}) {
        buf bad = g;
        velk_bo::store_be32(&bad[hurt.first], hurt.second);
        EXPECT_NE(convert(bad, VELK_BLOCK_GENERIC_SPECT, &out), 0) << hurt.first << " " << hurt.second;
    }
}

// Format 0 takes data and 2024 headers as already in host order.
TEST(PlatformConvert, FormatZeroCopiesPlainly) {
    const buf b = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_EQ(get_data_format_2010(), 1);
    // The format is a setting shared by the whole process. It goes back to 1 right after the
    // conversion and before the results are compared, because the other tests need real
    // conversion; the 2024 setting below is handled likewise.
    set_data_format_2010(0);
    buf out;
    EXPECT_EQ(convert(b, VELK_BLOCK_SPECT_INT32, &out), 0);
    set_data_format_2010(1);
    EXPECT_EQ(out, b);

    buf raw(sizeof(velk_eventheader_2024), 0x11);
    velk_eventheader_2024 h{};
    set_data_format_2024(0);
    EXPECT_EQ(velk_convert_event_head(raw.data(), &h), 0);
    set_data_format_2024(1);
    EXPECT_EQ(0, std::memcmp(&h, raw.data(), raw.size()));
}

TEST(PlatformConvert, Headers2024) {
    buf e;
    // 48 is the size of this header and 304 that of the server block head built below. The event
    // number exceeds 32 bits, so losing the upper half or leaving the halves exchanged would show.
    be32(e, VELK_EVHD_PATTERN_2024), be32(e, 3), be64(e, 48 + 304), be64(e, 0x100000002ull);
    be32(e, 1700000000), be32(e, 999999), be32(e, 5), be32(e, 6), be32(e, 1), be32(e, 0);
    velk_eventheader_2024 h{};
    ASSERT_EQ(velk_convert_event_head(e.data(), &h), 0);
    EXPECT_EQ(h.pattern, VELK_EVHD_PATTERN_2024);
    EXPECT_EQ(h.event_type, 3);
    EXPECT_EQ(h.event_length, 352);
    EXPECT_EQ(h.event_number, 0x100000002ull);
    EXPECT_EQ(h.event_time.timelow, 999999u);
    EXPECT_EQ(h.status, 6u);
    EXPECT_EQ(h.num_svr_block, 1u);

    buf s;
    be64(s, VELK_SBHD_PATTERN_2024), be64(s, 304), be64(s, 0x100000002ull), be32(s, 1700000000), be32(s, 1);
    // The name starts at byte 32 and fills 256 bytes; it must stay as text while the words on both
    // sides are swapped.
    text(s, "daqsrv3", 256);
    be32(s, 7), be32(s, 8), be32(s, 9), be32(s, 0);
    velk_serv_block_head_2024 sb{};
    ASSERT_EQ(velk_convert_event_serv_block_head(s.data(), &sb), 0);
    EXPECT_EQ(sb.pattern, VELK_SBHD_PATTERN_2024);
    EXPECT_EQ(sb.mpulse, 0x100000002ll);
    EXPECT_EQ(sb.time.timeup, 1700000000u);
    EXPECT_STREQ(sb.server, "daqsrv3");
    EXPECT_EQ(sb.nchan, 9u);
    EXPECT_NE(velk_convert_event_head(nullptr, &h), 0);
}

TEST(PlatformConvert, WordSwaps) {
    unsigned char b[9] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    // The byte at index 0 lies before the range and must keep its value.
    velk_swap4(b + 1, b + 1, 2);  // unaligned, in place
    const unsigned char want[9] = {0, 4, 3, 2, 1, 8, 7, 6, 5};
    EXPECT_EQ(0, std::memcmp(b, want, 9));
    EXPECT_EQ(swap8bytes(0x0102030405060708ull), 0x0807060504030201ull);
    // Whole groups of four words and the rest, unaligned, in place and into
    // another buffer; nothing past the count is touched.
    for (size_t count = 0; count <= 11; ++count) {
        SCOPED_TRACE(count);
        // Words start at index 1 to make them unaligned, with one spare byte before and one after
        // them. Counts 0 to 11 give zero, one and two whole groups of four, each with 0 to 3 words
        // left over.
        std::vector<unsigned char> src(4 * count + 2), place(src.size(), 0xee), want(src.size(), 0xee);
        for (size_t k = 0; k < src.size(); ++k) src[k] = static_cast<unsigned char>(k * 7 + 1);
        // Byte k of a swapped word comes from byte 3 - k of the source word, worked out here
        // without the function under test.
        for (size_t w = 0; w < count; ++w)
            for (size_t k = 0; k < 4; ++k) want[1 + 4 * w + k] = src[1 + 4 * w + 3 - k];
        velk_swap4(src.data() + 1, place.data() + 1, count);
        EXPECT_EQ(std::vector<unsigned char>(place.begin() + 1, place.end() - 1),
                  std::vector<unsigned char>(want.begin() + 1, want.end() - 1));
        // The comparison above leaves out the last byte, so the guard after the words is checked
        // separately.
        EXPECT_EQ(place.back(), 0xee);
        std::vector<unsigned char> same = src;
        velk_swap4(same.data() + 1, same.data() + 1, count);
        EXPECT_TRUE(std::equal(same.begin() + 1, same.begin() + 1 + 4 * count, want.begin() + 1));
    }
}

// A record with a text field anywhere (first, inside, last, all of it, none):
// the words around it swapped, the text as it was, nothing past the record.
TEST(PlatformConvert, WordSwapsAroundAText) {
    // Offset and size are multiples of four, so the text covers whole words of the 20-byte record.
    struct text_at { size_t off, size; };
    for (const text_at t : {text_at{0, 8}, text_at{4, 12}, text_at{16, 4}, text_at{0, 20}, text_at{8, 0}}) {
        SCOPED_TRACE(testing::Message() << "text at " << t.off << ", " << t.size << " bytes");
        constexpr size_t size = 20;
        unsigned char src[size + 1], got[size + 1], want[size + 1];
        for (size_t k = 0; k < size + 1; ++k) src[k] = static_cast<unsigned char>(k * 5 + 3);
        std::memset(got, 0xee, sizeof got);
        // The expected record is made by swapping all five words and then copying the text back
        // over its place. This leans on velk_swap4, which WordSwaps checks by itself.
        velk_swap4(src, want, size / 4);
        std::memcpy(want + t.off, src + t.off, t.size);
        // Matches the fill of `got`, so the comparison of all 21 bytes also proves that nothing
        // was written after the record.
        want[size] = 0xee;
        velk_bo::swap_words32_except(src, got, size, t.off, t.size);
        EXPECT_EQ(0, std::memcmp(got, want, sizeof got));
    }
}

}  // namespace
