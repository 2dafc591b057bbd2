// Extraction of one member of a device block or one group of a generic
// spectrum, for both channel-header sizes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "event_util.h"

namespace {

// These adapters give three extraction functions one signature and name the channel header each
// works on, so the typed tests below run the same bodies on all of them. A test builds a block
// with make_block and mostly extracts through the fixture's take, which also tries the variant
// with a caller's allocator and compares the two results. Extraction returns true on failure, and
// its result is heap memory that the fixture releases before it keeps the next one.
struct legacy_blocks {
    using header = velk_serv_block_subhead;
    static bool extract(const header* b, int sub, header** out) {
        return device_to_one_channel(b, sub, nullptr, nullptr, out);
    }
};
// Inherits the legacy header type and hides the base's extract with its own.
struct legacy_2009_blocks : legacy_blocks {
    static bool extract(const header* b, int sub, header** out) {
        return device_to_one_channel_2009(b, sub, nullptr, nullptr, out);
    }
};
struct blocks_2010 {
    using header = velk_serv_block_subhead_2010;
    static bool extract(const header* b, int sub, header** out) {
        return device_to_one_channel_2010(b, sub, nullptr, nullptr, out);
    }
};

// A host-order channel block: header then data.
template <class H>
std::vector<unsigned char> make_block(const char* name, uint32_t dtype, const void* data, size_t n) {
    std::vector<unsigned char> b(sizeof(H) + n);
    H h{};
    // The header starts zeroed, so a shorter name is terminated by what follows it. A name as long
    // as the field gets no NUL, which LongNamesAreCutToTheField depends on.
    std::memcpy(h.chname, name, std::min(std::strlen(name), sizeof h.chname));  // unterminated when full
    h.dtype = dtype;
    h.error = 0x5;
    // The length counts the header as well as the data.
    h.ldata = uint32_t(sizeof(H) + n);
    std::memcpy(b.data(), &h, sizeof h);
    std::memcpy(b.data() + sizeof h, data, n);
    return b;
}

template <class B>
class PlatformDevice : public ::testing::Test {
protected:
    using H = typename B::header;
    // A view into the vector, valid while that vector lives and is not resized.
    const H* hdr(const std::vector<unsigned char>& b) { return reinterpret_cast<const H*>(b.data()); }
    // The extracted block, owned by the fixture.
    // The form that carves the block from the caller's memory gives the
    // same bytes or fails alike, and fails when the memory is refused.
    const H* take(const std::vector<unsigned char>& b, int sub) {
        // A successful call replaces `got`, so a pointer from an earlier take is dead after it. A
        // failing call returns null and leaves the earlier block alive.
        H* out = nullptr;
        const bool failed = B::extract(hdr(b), sub, &out);
        H* into = nullptr;
        EXPECT_EQ(device_to_one_channel_into(hdr(b), sub, &from_arena, &arena, &into), failed);
        H* refused = nullptr;
        // An allocator that yields nothing must make the call fail and leave the pointer null,
        // whether or not the member itself could be extracted.
        EXPECT_TRUE(device_to_one_channel_into(hdr(b), sub, [](void*, size_t) -> void* { return nullptr; }, nullptr,
                                               &refused));
        EXPECT_EQ(refused, nullptr);
        if (failed) return nullptr;
        got.reset(out);
        // Compares header and data together over the length the result itself states.
        EXPECT_EQ(0, std::memcmp(into, out, out->ldata));
        return out;
    }
    // Stands in for a caller's memory pool. The 0xee fill makes bytes the extraction forgot to
    // write differ from the heap result, and each call discards the block handed out before.
    static void* from_arena(void* a, size_t n) {
        auto* v = static_cast<std::vector<unsigned char>*>(a);
        v->assign(n, 0xee);
        return v->data();
    }
    std::vector<unsigned char> arena;
    template <class V>
    V at(const H* h, size_t i) {
        V v;
        std::memcpy(&v, reinterpret_cast<const unsigned char*>(h) + sizeof(H) + i * sizeof v, sizeof v);
        return v;
    }
    // The blocks are released with free, so delete must not be used on them.
    struct freer {
        void operator()(void* p) const { std::free(p); }
    };
    std::unique_ptr<H, freer> got;
};

using Headers = ::testing::Types<legacy_blocks, legacy_2009_blocks, blocks_2010>;
TYPED_TEST_SUITE(PlatformDevice, Headers);

TYPED_TEST(PlatformDevice, DeviceMemberBecomesASingleChannel) {
    using H = typename TestFixture::H;
    float d[4][3];
    for (int m = 0; m < 4; ++m)
        for (int i = 0; i < 3; ++i) d[m][i] = 1000.0f * m + i;
    const auto b = make_block<H>("BPM", VELK_BLOCK_DEV_FLOAT_4, d, sizeof d);
    const H* one = this->take(b, 2);
    ASSERT_NE(one, nullptr);
    EXPECT_STREQ(one->chname, "BPM:2");
    EXPECT_EQ(one->dtype, uint32_t(VELK_BLOCK_SPECT_FLOAT));
    // 48 bytes over 4 members leave 12 bytes, three floats, for each.
    EXPECT_EQ(one->ldata, sizeof(H) + 12);
    EXPECT_EQ(one->error, 0x5u);
    EXPECT_EQ(this->template at<float>(one, 0), 2000.0f);
    EXPECT_EQ(this->template at<float>(one, 2), 2002.0f);

    const int16_t s[8] = {0, 1, 10, 11, 20, 21, 30, 31};
    // The tag in the upper 16 bits must neither hinder the extraction nor survive into the new
    // type.
    const auto b16 = make_block<H>("ADC", VELK_BLOCK_DEV_INT16_4 | (7u << 16), s, sizeof s);
    const H* last = this->take(b16, 3);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->dtype, uint32_t(VELK_BLOCK_SPECT_INT16));
    EXPECT_EQ(this->template at<int16_t>(last, 1), 31);
}

TYPED_TEST(PlatformDevice, GenericSpectrumGroupKeepsItsHead) {
    using H = typename TestFixture::H;
    // The head announces 2 samples in each of 3 groups, and the array after it is laid out group
    // by group.
    struct {
        velk_generic_spect_head h;
        int32_t v[3][2];
    } g{{0.0f, 1.0f, 2, 3, 2, VELK_BLOCK_SPECT_INT32}, {{1, 2}, {3, 4}, {5, 6}}};
    const auto b = make_block<H>("GEN", VELK_BLOCK_GENERIC_SPECT, &g, sizeof g);
    const H* one = this->take(b, 1);
    ASSERT_NE(one, nullptr);
    EXPECT_STREQ(one->chname, "GEN:1");
    EXPECT_EQ(one->dtype, uint32_t(VELK_BLOCK_GENERIC_SPECT));
    EXPECT_EQ(one->ldata, sizeof(H) + sizeof(velk_generic_spect_head) + 8);
    const velk_generic_spect_head h = this->template at<velk_generic_spect_head>(one, 0);
    // The head is rewritten to a single group, so the result is a consistent generic spectrum by
    // itself.
    EXPECT_EQ(h.groups, 1);
    EXPECT_EQ(h.ndata, 2);
    EXPECT_EQ(get_channel_number(VELK_BLOCK_GENERIC_SPECT, nullptr), 1);
    // The 24-byte inner head takes up six int32 places, so group 1, {3, 4}, is read at 6 and 7.
    EXPECT_EQ(this->template at<int32_t>(one, 6), 3);
    EXPECT_EQ(this->template at<int32_t>(one, 7), 4);
    // Valid groups are 0 to 2; the number of groups is already out of range.
    EXPECT_EQ(this->take(b, 3), nullptr);
}

// A single channel is its own member 0: a renamed copy.
TYPED_TEST(PlatformDevice, SingleChannelSubZeroIsARenamedCopy) {
    using H = typename TestFixture::H;
    const double d[2] = {1.5, 2.5};
    const auto b = make_block<H>("TEMP", VELK_BLOCK_SPECT_DOUBLE, d, sizeof d);
    const H* one = this->take(b, 0);
    ASSERT_NE(one, nullptr);
    EXPECT_STREQ(one->chname, "TEMP:0");
    EXPECT_EQ(one->ldata, b.size());
    EXPECT_EQ(this->template at<double>(one, 1), 2.5);
}

// Out-of-range members and blocks that do not fit their type fail and leave
// the out-pointer alone.
TYPED_TEST(PlatformDevice, FailuresLeaveTheOutPointer) {
    using H = typename TestFixture::H;
    using B = TypeParam;
    const float d[4] = {1, 2, 3, 4};
    // Five samples cannot be shared out among four members.
    const int32_t odd[5] = {1, 2, 3, 4, 5};
    struct {
        velk_generic_spect_head h;
        int32_t v[2];
    } g{{0, 1, 2, 3, 3, VELK_BLOCK_SPECT_INT32}, {1, 2}};  // claims 6 samples, holds 2
    const struct {
        const char* what;
        std::vector<unsigned char> block;
        int sub;
    } cases[] = {
        {"member past the last", make_block<H>("D", VELK_BLOCK_DEV_FLOAT_4, d, sizeof d), 4},
        {"negative member", make_block<H>("D", VELK_BLOCK_DEV_FLOAT_4, d, sizeof d), -1},
        {"single channel member 1", make_block<H>("S", VELK_BLOCK_SPECT_FLOAT, d, sizeof d), 1},
        {"members of unequal length", make_block<H>("D", VELK_BLOCK_DEV_INT32_4, odd, sizeof odd), 0},
        {"generic groups beyond the data", make_block<H>("G", VELK_BLOCK_GENERIC_SPECT, &g, sizeof g), 0},
        {"unknown type", make_block<H>("U", 99, d, sizeof d), 0},
    };
    for (const auto& c : cases) {
        // A marker address that is compared and not followed. A failing call must not even set the
        // pointer to null.
        H* out = reinterpret_cast<H*>(0x1);
        EXPECT_TRUE(B::extract(this->hdr(c.block), c.sub, &out)) << c.what;
        EXPECT_EQ(out, reinterpret_cast<H*>(0x1)) << c.what;
    }
    auto shrunk = make_block<H>("D", VELK_BLOCK_DEV_FLOAT_4, d, sizeof d);
    // The buffer still holds the whole block, but the stated length is one byte short of the
    // header. Subtracting the header size from it unchecked would go below zero and wrap to a huge
    // unsigned data length.
    reinterpret_cast<H*>(shrunk.data())->ldata = sizeof(H) - 1;
    H* out = nullptr;
    EXPECT_TRUE(B::extract(this->hdr(shrunk), 0, &out));
}

// The new name is cut to the field, and always terminated.
TYPED_TEST(PlatformDevice, LongNamesAreCutToTheField) {
    using H = typename TestFixture::H;
    const std::string name(sizeof(H::chname), 'N');  // fills the field, no NUL
    const float d[2] = {1, 2};
    const auto b = make_block<H>(name.c_str(), VELK_BLOCK_DEV_FLOAT_2, d, sizeof d);
    const H* one = this->take(b, 1);
    ASSERT_NE(one, nullptr);
    // One byte goes to the NUL, so the last 'N' gives way and no part of the ":1" suffix fits.
    // Building a string from the field also needs that NUL to stop.
    EXPECT_EQ(std::string(one->chname), std::string(sizeof(H::chname) - 1, 'N'));
}

}  // namespace
