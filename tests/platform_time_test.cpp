// Time comparison, event numbers of times, file-name times and page offsets.
#include <gtest/gtest.h>

#include <unistd.h>

#include "event_util.h"
#include "run_catalogue.h"

namespace {

// Checks time and offset helpers that need no index file. Comparison is tried exactly and with a
// tolerance that also yields order and distance; times are parsed from file names; file positions
// are split into a page start and a remainder. Outputs start from values no case expects where an
// unwritten result could go unnoticed.
TEST(PlatformTime, ExactEquality) {
    const time_stamp a{1700000000, 5}, b{1700000000, 5}, c{1700000000, 6};
    EXPECT_TRUE(velk_time_stamp_eq(&a, &b));
    EXPECT_FALSE(velk_time_stamp_eq(&a, &c));
    EXPECT_FALSE(velk_time_stamp_eq(&a, nullptr));
}

// Order is negative when a lies before b beyond the tolerance; the
// tolerance bound itself counts as equal; seconds and microseconds combine.
TEST(PlatformTime, ToleranceAndOrder) {
    // Tolerance and distance are in microseconds: from {100, 900000} to {101, 100000} is 1000000 -
    // 800000 = 200000, equal at tolerance 200000 but not at 199999. The 4000000000 rows are too
    // far apart for a signed 32-bit difference.
    const struct {
        time_stamp a, b;
        double tol;
        bool eq;
        int order;
        double dist;
    } cases[] = {
        {{100, 0}, {100, 0}, 0, true, 0, 0},
        {{100, 900000}, {101, 100000}, 200000, true, 0, 200000},
        {{100, 900000}, {101, 100000}, 199999, false, -1, 200000},
        {{101, 100000}, {100, 900000}, 199999, false, 1, 200000},
        {{100, 0}, {4000000000u, 0}, 95000, false, -1, 3999999900e6},
        {{4000000000u, 999999}, {0, 0}, 0, false, 1, 4000000000999999.0},
    };
    for (const auto& c : cases) {
        int order = 7;
        double dist = -1;
        EXPECT_EQ(velk_time_stamp_eq(&c.a, &c.b, c.tol, &order, &dist), c.eq);
        // Only the sign of order is promised, so it is reduced to -1, 0 or 1.
        EXPECT_EQ(order < 0 ? -1 : order > 0 ? 1 : 0, c.order) << c.a.timeup << " vs " << c.b.timeup;
        EXPECT_DOUBLE_EQ(dist, c.dist);
    }
    const time_stamp a{1, 0};
    int order = 0;
    EXPECT_TRUE(velk_time_stamp_eq(&a, &a, 0, &order));  // distance optional
}

// Event numbers do not follow from times: every time answers "not set".
TEST(PlatformTime, EventIdOfATimeIsNotSet) {
    const time_stamp times[] = {{0, 0}, {946684810u, 399999}, {1704067200u, 0}, {0xffffffffu, 999999}};
    for (const time_stamp& t : times) EXPECT_EQ(velk_get_event_id(&t), 0u);
}

TEST(PlatformTime, FileNameTimes) {
    uint32_t t = 0;
    // False means success here. The stamp is taken as UTC: 20240101T000000 is 1704067200.
    EXPECT_FALSE(get_time_from_file_name("linac_main_run1_file1_20240101T000000.raw", &t));
    EXPECT_EQ(t, 1704067200u);
    EXPECT_FALSE(get_time_from_file_name("/data/x_y.z/linac_main_run1_file2_20240229T235959", &t));
    EXPECT_EQ(t, 1709251199u);
    // Impossible dates and hours, a wrong separator, a missing digit, a stray letter, a year
    // before 1970 and a stamp that is not at the end must all fail and leave t at 42.
    for (const char* bad : {"linac_20240230T000000.raw", "linac_20241301T000000.raw", "linac_20240101T240000.raw",
                            "linac_20240101-000000.raw", "linac_2024010T000000.raw", "linac_20240101T00000x.raw",
                            "linac_19691231T235959.raw", "20240101T000000_run1.raw", ""}) {
        t = 42;
        EXPECT_TRUE(get_time_from_file_name(bad, &t)) << bad;
        EXPECT_EQ(t, 42u) << bad;
    }
    EXPECT_TRUE(get_time_from_file_name(nullptr, &t));
    EXPECT_TRUE(get_time_from_file_name("a_20240101T000000", nullptr));
}

TEST(PlatformTime, PageOffset) {
    const uint64_t page = uint64_t(sysconf(_SC_PAGESIZE));
    // Covers a page's first and last byte and a position beyond 32 bits. With 4096-byte pages, 3 *
    // page + 17 gives base 12288 and remainder 17.
    for (uint64_t pos : {uint64_t(0), page - 1, page, 3 * page + 17, (uint64_t(1) << 40) + 5}) {
        uint64_t rem = 99;
        const uint64_t base = velk_get_page_offset(pos + 100, pos, &rem);
        EXPECT_EQ(base % page, 0u) << pos;
        EXPECT_LE(base, pos);
        EXPECT_LT(pos - base, page);
        EXPECT_EQ(base + rem, pos);
    }
}

}  // namespace
