// The data-type and event-type tables.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "event_util.h"

namespace {

// Checks the lookups over data types and event types against fixed expected values. Good codes are
// tried beside unknown ones, because the functions answer those differently: -1, null, 0,
// "INVALID", an unknown kind or false. Only the channel count of a generic spectrum needs data, a
// block built in memory.
TEST(PlatformTypes, DataTypeNamesAndCodes) {
    EXPECT_EQ(velk_data_type_by_name("SPECT_FLOAT"), VELK_BLOCK_SPECT_FLOAT);
    EXPECT_EQ(velk_data_type_by_name("28"), VELK_BLOCK_GENERIC_SPECT);
    // Names are case-sensitive and numbers must be whole and in range. 65542 is 65536 + 6, which
    // would pass as 6 if cut to 16 bits.
    for (const char* bad : {"", "spect_float", "29", "6x", "-6", "65542", "99999999999999999999"})
        EXPECT_EQ(velk_data_type_by_name(bad), -1) << bad;
    EXPECT_EQ(velk_data_type_by_name(nullptr), -1);
    // The upper 16 bits do not take part in the lookup.
    EXPECT_EQ(velk_data_type(VELK_BLOCK_DEV_INT32_8 | (3u << 16))->single_type, VELK_BLOCK_SPECT_INT32);
    EXPECT_EQ(velk_data_type(29), nullptr);
}

// A generic spectrum counts its groups only when its head is given.
TEST(PlatformTypes, ChannelNumbers) {
    EXPECT_EQ(get_channel_number(VELK_BLOCK_DEV_FLOAT_8, nullptr), 8);
    EXPECT_EQ(get_channel_number_2009(VELK_BLOCK_SPECT_INT16, nullptr), 1);
    EXPECT_EQ(get_channel_number(99, nullptr), 0);
    std::vector<unsigned char> b(sizeof(velk_serv_block_subhead_2010) + sizeof(velk_generic_spect_head));
    auto* h = reinterpret_cast<velk_serv_block_subhead_2010*>(b.data());
    h->ldata = uint32_t(b.size());
    const velk_generic_spect_head g{0, 1, 4, 5, 4, VELK_BLOCK_SPECT_FLOAT};
    // The spectrum head has to follow the subhead directly; its 5 is the expected count.
    std::memcpy(h + 1, &g, sizeof g);
    EXPECT_EQ(get_channel_number(VELK_BLOCK_GENERIC_SPECT, h), 5);
    EXPECT_EQ(get_channel_number(VELK_BLOCK_GENERIC_SPECT, nullptr), 1);
}

TEST(PlatformTypes, EventTypes) {
    EXPECT_STREQ(event_name_itoa(4), "ENVIRONMENT");
    EXPECT_STREQ(event_name_itoa(32), "INVALID");
    EXPECT_EQ(get_event_struct_type(1), VELK_EV_STRUCT_LOCAL);
    EXPECT_EQ(get_event_struct_type(11), VELK_EV_STRUCT_ML);
    EXPECT_EQ(get_event_struct_type(20), VELK_EV_STRUCT_UNDEF);
    EXPECT_EQ(get_event_struct_type(-1), VELK_EV_STRUCT_UNKNOWN);
    for (int t : {3, 4, 5, 6, 13}) EXPECT_TRUE(is_slow_event(t)) << t;
    for (int t : {0, 1, 2, 12, 14, 31, 32, -1}) EXPECT_FALSE(is_slow_event(t)) << t;
}

}  // namespace
