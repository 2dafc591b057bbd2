// Diagnostic prints: what they show, and that a block whose inner counts lie
// is printed without reading past its ldata (blocks are allocated exactly).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "event_util.h"

namespace {

using H = velk_serv_block_subhead_2010;

// The vector is exactly header plus data, with no slack, so a print that reads too far leaves the
// allocation, where a memory checker can see it. The name is cut one short of its field and stays
// terminated by the zeroed header.
std::vector<unsigned char> block(const char* name, uint32_t dtype, const void* data, size_t n) {
    std::vector<unsigned char> b(sizeof(H) + n);
    H h{};
    std::strncpy(h.chname, name, sizeof h.chname - 1);
    h.dtype = dtype;
    h.ldata = uint32_t(b.size());
    std::memcpy(b.data(), &h, sizeof h);
    // Skips the copy for an empty block, whose data pointer may be null.
    if (n) std::memcpy(b.data() + sizeof h, data, n);
    return b;
}

// Returns what the print sent to standard output. The capture has to be ended before another one
// starts, so calls cannot be nested.
std::string print(const std::vector<unsigned char>& b, int first, int count) {
    testing::internal::CaptureStdout();
    print_data_type_2010(reinterpret_cast<const H*>(b.data()), first, count);
    return testing::internal::GetCapturedStdout();
}

TEST(PlatformDump, DataShowsTheAskedSamples) {
    const float f[6] = {0.5f, 1.5f, 2.5f, 3.5f, 4.5f, 5.5f};
    // Asks for ten samples from index 4, but six exist, so just indexes 4 and 5 appear. The
    // missing 3.5 shows that the sample before the start is left out.
    const std::string all = print(block("BPM", VELK_BLOCK_DEV_FLOAT_2, f, sizeof f), 4, 10);
    EXPECT_NE(all.find("BPM"), std::string::npos);
    EXPECT_NE(all.find("DEV_FLOAT_2"), std::string::npos);
    EXPECT_NE(all.find(" 4.5 5.5"), std::string::npos);
    EXPECT_EQ(all.find("3.5"), std::string::npos);
    velk_upd_data_block_2010 u{};
    std::strcpy(u.upd_prop, "MAGNET");
    u.upd_ch_data = 0.25f;
    const std::string slow = print(block("MAGNET", VELK_UPD_BLOCK_2010, &u, sizeof u), 0, 0);
    EXPECT_NE(slow.find("prop:MAGNET"), std::string::npos);
    EXPECT_NE(slow.find("value:0.25"), std::string::npos);
}

TEST(PlatformDump, LyingCountsStayInsideTheBlock) {
    velk_name_value_block nv{};
    // The block made from this is cut off where the pairs begin, so it claims 1000 of them and
    // holds none.
    nv.ndata = 1000;
    velk_generic_spect_head g{0, 1, 1000, 1000, 0, VELK_BLOCK_SPECT_INT32};
    velk_roi_head r{0, 1000, 0, 1000};
    const velk_image_frame_head im{};
    // Some blocks promise more samples than they carry; others end inside their fixed part, such
    // as the image head that lacks its last byte.
    const std::vector<std::vector<unsigned char>> blocks = {
        block("NV", VELK_BLOCK_NAME_VALUE, &nv, offsetof(velk_name_value_block, data)),
        block("G", VELK_BLOCK_GENERIC_SPECT, &g, sizeof g),
        block("R", VELK_BLOCK_IMG_ROI1, &r, sizeof r),
        block("I", VELK_BLOCK_IMAGE, &im, sizeof im - 1),
        block("U", VELK_UPD_BLOCK_2010, &nv, 100),
        block("X", 99, &nv, 10),
    };
    // The request for a million samples leaves the block's own length as the limit. Each print
    // must still give some output, whatever its wording.
    for (const auto& b : blocks) EXPECT_FALSE(print(b, 0, 1000000).empty());
    auto lying = block("L", VELK_BLOCK_SPECT_INT32, &g, 8);
    // Ten bytes cannot hold the header, so the data size must be reported as zero and not as a
    // wrapped negative number.
    reinterpret_cast<H*>(lying.data())->ldata = 10;  // shorter than the header
    EXPECT_NE(print(lying, 0, 0).find("bytes:0"), std::string::npos);
}

TEST(PlatformDump, HeadersPrintTheirFields) {
    velk_eventheader_2024 e{};
    // This is 2^32 + 1, so a print cut to 32 bits would show 1 and not 4294967297.
    e.event_number = 0x100000001ull;
    e.event_type = 3;
    testing::internal::CaptureStdout();
    dump_event_header_2024_(&e);
    velk_serv_block_subhead c{};
    // The name has no NUL, so the print must stop at the field width; the space expected right
    // after the last 'C' shows that it does.
    std::memset(c.chname, 'C', sizeof c.chname);  // unterminated name
    dump_event_chanhead(&c);
    velk_zip_header z{VELK_ZIP_FLAG_LZO, 100, 40};
    print_velk_zip_header(&z);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("number:4294967297"), std::string::npos);
    EXPECT_NE(out.find("UPDATE"), std::string::npos);
    EXPECT_NE(out.find(std::string(sizeof c.chname, 'C') + " "), std::string::npos);
    EXPECT_NE(out.find("lzo"), std::string::npos);
}

}  // namespace
