// Helpers of the directory scans: sorted listings and the event-second span
// of an event index table.
#include <gtest/gtest.h>

#include <fstream>

#include "dir_listing.h"
#include "eit_walk.h"
#include "event.h"
#include "test_dirs.h"

namespace {

// Checks two helpers against data made on the spot: a directory listing against files created in a
// temporary directory, and a seconds span against tables laid out in memory. For the span,
// eit_table packs entries of growing length into a buffer, and expect_span hands that buffer to
// the walk and compares both ends. The same spans go through two table layouts.
TEST(DirListing, WholeAndSortedByteWise) {
    velk_test::temp_dir tmp;
    const std::vector<std::string> names{"B", "_x", "a", "a.raw", "\xc3\xa9t\xc3\xa9", "~"};
    for (auto it = names.rbegin(); it != names.rend(); ++it) std::ofstream(tmp.path() + "/" + *it) << "x";
    // A failed listing must leave the vector alone; a successful one must replace its content, not
    // append.
    std::vector<std::string> got{"kept on failure"};
    EXPECT_NE(velk_list_directory(tmp.path() + "/missing", &got), 0);
    EXPECT_EQ(got, std::vector<std::string>{"kept on failure"});
    ASSERT_EQ(velk_list_directory(tmp.path(), &got), 0);
    // Bytes compare as unsigned: 0xc3 sorts after '~' (0x7e), while signed chars would put it
    // first.
    EXPECT_EQ(got, (std::vector<std::string>{"B", "_x", "a", "a.raw", "~", "\xc3\xa9t\xc3\xa9"}));
}

// An event index table of the given (first, last) seconds per event type,
// entries of different lengths, as the table readers return it.
template <class Table>
std::vector<uint64_t> eit_table(const std::vector<std::pair<uint32_t, uint32_t>>& spans) {
    using entry = std::remove_reference_t<decltype(Table{}.event_index_entry[0])>;
    using head_t = decltype(entry{}.head);
    const size_t info = sizeof(entry) - sizeof(head_t);
    std::vector<uint64_t> buf(1024);
    auto* t = reinterpret_cast<Table*>(buf.data());
    t->nevent_types = spans.size();
    unsigned char* p = reinterpret_cast<unsigned char*>(t) + offsetof(Table, event_index_entry);
    for (size_t i = 0; i < spans.size(); ++i) {
        auto* h = reinterpret_cast<head_t*>(p);
        h->event_time_first.timeup = spans[i].first;
        h->event_time_last.timeup = spans[i].second;
        // Entry i carries i + 1 info records, so a walk with a fixed stride would land inside a
        // record.
        h->length = sizeof(head_t) + info * (i + 1);
        p += h->length;
    }
    return buf;
}

template <class Table>
void expect_span(const std::vector<std::pair<uint32_t, uint32_t>>& spans, uint32_t first, uint32_t last) {
    const std::vector<uint64_t> buf = eit_table<Table>(spans);
    uint32_t f = 7, l = 7;
    velk_eit_second_span(reinterpret_cast<const Table*>(buf.data()), &f, &l);
    EXPECT_EQ(f, first);
    EXPECT_EQ(l, last);
}

TEST(EitWalk, SpanOverTheEventTypesSkipsZeros) {
    // With zeros skipped, first is min(300, 100, 200) = 100 and last is max(400, 500) = 500.
    const std::vector<std::pair<uint32_t, uint32_t>> spans{{0, 0}, {300, 400}, {100, 0}, {200, 500}};
    expect_span<velk_event_index_table>(spans, 100, 500);
    expect_span<velk_event_index_table_2024>(spans, 100, 500);
    expect_span<velk_event_index_table_2024>({{0, 0}}, 0, 0);
    expect_span<velk_event_index_table>({}, 0, 0);
}

}  // namespace
