// The file table set of every generation: loading, copy mode, channel lists,
// every failure code on written and damaged files, and release.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "byte_order.h"
#include "event_util.h"
#include "test_dirs.h"
#include "velk_event_positions.h"
#include "velk_file_get_tables.h"
#include "velk_file_get_tables_2010.h"
#include "velk_file_get_tables_2024.h"
#include "generation_of.h"
#include "velk_writer.h"

namespace {

using velk_test::channel_spec;
using velk_test::compression;
using velk_test::run_spec;
using velk_test::table_id;

// Writes one small run per test and keeps its path and the writer's layout, so that table
// positions are compared with what was really written. Tests that change the run's description
// must call write again before loading.
template <class G>
class FileTablesTest : public ::testing::Test {
public:
    using Set = velk_file_get_tables_t<G>;

    void SetUp() override {
        run.gen = velk_test::generation_of<G>();
        run.dir = dir.path();
        run.events_per_file = 12;
        run.channels = {fast("BPM1", VELK_BLOCK_SPECT_FLOAT), fast("CAM1", VELK_BLOCK_IMAGE),
                        slow("TEMP1", VELK_ENV_BLOCK)};
        // The three channels differ in kind: a compressed spectrum, an image with every set to 3
        // and a slow channel with every set to 4. This gives the pointer table columns that are
        // not alike.
        run.channels[0].comp = compression::zlib;
        run.channels[1].every = 3;
        run.channels[2].every = 4;
        write();
    }
    static channel_spec fast(const char* name, int type) { return velk_test::make_channel(name, type); }
    // Builds the same spec as fast, so the block type passed in is what makes a channel slow. The
    // two names just tell the reader which kind is meant.
    static channel_spec slow(const char* name, int type) { return fast(name, type); }
    // Replaces the file with an undamaged one and renews path and layout together. Positions kept
    // from an earlier layout may no longer fit after the run's description has changed.
    void write() {
        std::vector<velk_test::file_layout> l;
        path = velk_test::write_run(run, &l).at(0);
        layout = l.at(0);
    }

    // The state expected after clean_up and after a failed load alike: no descriptor, no table,
    // and neither a copied nor a mapped basket. The channel list is left out, because whether it
    // survives a failed load depends on the generation.
    static void expect_empty(Set& s) {
        EXPECT_EQ(s.get_file_descr(), -1);
        EXPECT_EQ(s.get_ref_tbl(), nullptr);
        EXPECT_EQ(s.get_eit_table(), nullptr);
        EXPECT_EQ(s.get_cdt_table(), nullptr);
        EXPECT_EQ(s.get_ecp_table(), nullptr);
        EXPECT_EQ(s.get_eidt_table(), nullptr);
        EXPECT_EQ(s.get_xcd_table(), nullptr);
        EXPECT_EQ(s.get_evh_basket(), nullptr);
        EXPECT_EQ(s.get_sbh_basket(), nullptr);
        EXPECT_EQ(s.get_evh_base(), nullptr);
        EXPECT_EQ(s.get_sbh_base(), nullptr);
        EXPECT_TRUE(s.get_file_name().empty());
        EXPECT_TRUE(s.get_descr_list()->empty());
        EXPECT_EQ(s.get_client_counter(), 0);
        EXPECT_FALSE(s.is_basket_copy_mode());
    }

    // The raw (file-order) event header of record r, found through the set's
    // addressing rule, equals the file's bytes at that position.
    void expect_record_addressable(Set& s, size_t r) {
        const std::vector<uint8_t> bytes = velk_test::read_file(path);
        const uint64_t P = layout.records.at(r).evhd;
        // In copy mode the records are in the set's own copy of the basket, otherwise in the
        // mapped file. The offset is the file position that belongs to the first byte of that
        // base.
        const unsigned char* base = s.is_basket_copy_mode() ? reinterpret_cast<unsigned char*>(s.get_evh_basket())
                                                             : s.get_evh_base();
        // Subtracting the offset turns a file position into a place in memory: with offset 0, a
        // header at file position 16 is found at base + 16. With a copied basket the offset is the
        // basket's own position.
        const unsigned char* rec = base + (P - static_cast<uint64_t>(s.get_evh_offset()));
        EXPECT_EQ(0, memcmp(rec, bytes.data() + P, sizeof(typename G::event_header)));
    }

    velk_test::temp_dir dir;
    run_spec run;
    std::string path;
    velk_test::file_layout layout;
};

using Generations = ::testing::Types<velk_gen_legacy, velk_gen_2010, velk_gen_2024>;
TYPED_TEST_SUITE(FileTablesTest, Generations);

TYPED_TEST(FileTablesTest, LoadsEveryTableAndMapsTheBaskets) {
    typename TestFixture::Set s(0);
    ASSERT_EQ(s.get_all_tables(this->path, 0), 0);
    EXPECT_GE(s.get_file_descr(), 0);
    EXPECT_EQ(s.get_file_name(), this->path);
    EXPECT_EQ(static_cast<uint64_t>(s.get_file_len()), this->layout.size);
    ASSERT_NE(s.get_ref_tbl(), nullptr);
    ASSERT_NE(s.get_cdt_table(), nullptr);
    EXPECT_EQ(velk_dictionary_size(s.get_cdt_table()), 3);
    ASSERT_NE(s.get_ecp_table(), nullptr);
    EXPECT_EQ(s.get_ecp_table()->maxev, this->layout.ecpt_maxev());
    EXPECT_NE(s.get_eit_table(), nullptr);
    EXPECT_NE(s.get_eidt_table(), nullptr);
    EXPECT_NE(s.get_xcd_table(), nullptr);
    // Loaded without a channel list, the pointer table covers every channel of the file, which is
    // what full means here.
    EXPECT_TRUE(s.is_ecp_tab_full());
    EXPECT_FALSE(s.is_basket_copy_mode());
    EXPECT_EQ(static_cast<uint64_t>(s.get_ref_tbl()->evhdb_ref), this->layout.evh_basket.pos);
    this->expect_record_addressable(s, 0);
    // The first and last records lie at the two ends of the basket, so a mapping that starts too
    // late or stops too early fails one of the two checks.
    this->expect_record_addressable(s, this->layout.records.size() - 1);
    s.clean_up();
    this->expect_empty(s);
    s.clean_up();  // twice is harmless
    this->expect_empty(s);
}

// Every event header (one per event and type, the types interleaved) is found
// by its position with the number and time the writer gave it; a position
// between two headers is not; clean_up forgets them all.
TYPED_TEST(FileTablesTest, EventPositionsListEveryEventHeader) {
    typename TestFixture::Set s(0);
    ASSERT_EQ(s.get_all_tables(this->path, 0), 0);
    const velk_event_positions* p = s.get_event_positions();
    ASSERT_EQ(p->size(), this->layout.records.size());
    for (const velk_test::record_layout& r : this->layout.records) {
        const velk_event_position* e = p->find(r.evhd);
        ASSERT_NE(e, nullptr) << r.event;
        const time_stamp t = velk_test::event_time(this->run, r.event);
        EXPECT_EQ(e->event_number, r.event);
        EXPECT_EQ(e->time.timeup, t.timeup);
        EXPECT_EQ(e->time.timelow, t.timelow);
        // Four bytes on is still inside the same header, just behind its pattern word. The lookup
        // must match exact starts and not the nearest header before the position.
        EXPECT_EQ(p->find(r.evhd + 4), nullptr);
    }
    // A search from any hint answers what the plain search does.
    for (const velk_test::record_layout& r : this->layout.records)
        for (uint64_t pos : {r.evhd, r.evhd + 4, r.evhd - 1})
            for (size_t h = 0; h <= p->size() + 1; ++h) {
                // The search gets the hint by address and may move it, so it works on a copy and
                // the loop counter stays untouched.
                size_t hint = h;
                ASSERT_EQ(p->find(pos, &hint), p->find(pos)) << pos << " from " << h;
            }
    s.clean_up();
    EXPECT_EQ(s.get_event_positions()->size(), 0u);
}

TYPED_TEST(FileTablesTest, FastChannelInListCopiesBothBaskets) {
    typename TestFixture::Set s(0);
    // CAM1 is named twice to show that a lookup answers the first place in the caller's list, 0
    // and not 2. Indexes follow this list and not the order of channels in the file, where BPM1
    // comes first.
    const std::vector<std::string> list = {"CAM1", "BPM1", "CAM1"};
    ASSERT_EQ(s.get_all_tables(this->path, 0, &list), 0);
    EXPECT_FALSE(s.is_ecp_tab_full());
    EXPECT_EQ(s.get_ecp_tab_entry_index("BPM1"), 1);
    EXPECT_EQ(s.get_ecp_tab_entry_index("CAM1"), 0);  // first occurrence
    // TEMP1 is in the file but was not asked for, so it has no column and answers -1, as a null
    // name does.
    EXPECT_EQ(s.get_ecp_tab_entry_index("TEMP1"), -1);
    EXPECT_EQ(s.get_ecp_tab_entry_index(nullptr), -1);
    // The legacy generation never copies its baskets.
    EXPECT_EQ(s.is_basket_copy_mode(), !TypeParam::is_legacy);
    if (s.is_basket_copy_mode()) {
        EXPECT_EQ(static_cast<uint64_t>(s.get_evh_offset()), this->layout.evh_basket.pos);
    }
    this->expect_record_addressable(s, 1);
    s.clean_up();
    this->expect_empty(s);
    // clean_up drops the channel list as well, so the set is again one that would load the full
    // table.
    EXPECT_TRUE(s.is_ecp_tab_full());
}

TYPED_TEST(FileTablesTest, SlowOrMissingChannelsKeepTheBasketsMapped) {
    typename TestFixture::Set s(0);
    // Neither name asks for a fast channel: one is absent from the file and the other is slow.
    // Copying the baskets depends on finding a fast one.
    const std::vector<std::string> list = {"NOT_THERE", "TEMP1"};
    ASSERT_EQ(s.get_all_tables(this->path, 0, &list), 0);  // a missing name still loads
    EXPECT_FALSE(s.is_basket_copy_mode());
    EXPECT_NE(s.get_evh_base(), nullptr);
    // An absent name keeps its column, so the indexes of the names behind it still match the
    // caller's list.
    EXPECT_EQ(s.get_ecp_tab_entry_index("NOT_THERE"), 0);
    this->expect_record_addressable(s, 2);
    s.clean_up();
}

TYPED_TEST(FileTablesTest, LoadsChannelDescriptionsOnRequest) {
    this->run.descriptions = true;
    // SetUp has already written a run without descriptions, so the file must be written again for
    // the new setting to count.
    this->write();
    typename TestFixture::Set s(1);
    ASSERT_EQ(s.get_all_tables(this->path, 1), 0);
    ASSERT_EQ(s.get_descr_list()->size(), 3u);
    EXPECT_STREQ(s.get_descr_list()->at(0)->prop_name, "BPM1");
    s.clean_up();
    this->expect_empty(s);
}

TYPED_TEST(FileTablesTest, ReloadingReleasesTheFirstFileAndAFailureLeavesItEmpty) {
    typename TestFixture::Set s(0);
    ASSERT_EQ(s.get_all_tables(this->path, 0), 0);
    // Loading into a set that already holds a file is allowed. The caller need not call clean_up
    // in between.
    ASSERT_EQ(s.get_all_tables(this->path, 0), 0);
    const int fd = s.get_file_descr();
    EXPECT_EQ(s.get_all_tables(this->dir.path() + "/missing.raw", 0), -2);
    this->expect_empty(s);
    // The first load's descriptor was closed: the next open reuses its number.
    ASSERT_EQ(s.get_all_tables(this->path, 0), 0);
    // open gives the lowest free descriptor number, so the same number comes back if the failed
    // load closed the descriptor the set held.
    EXPECT_EQ(s.get_file_descr(), fd);
    s.clean_up();
}

TYPED_TEST(FileTablesTest, EmptyAndNullNames) {
    typename TestFixture::Set s(0);
    const std::vector<std::string> list = {"BPM1"};
    EXPECT_EQ(s.get_all_tables(std::string(), 0, &list), 1);
    EXPECT_EQ(s.get_file_descr(), -1);
    // Only 2010 refuses the empty name before taking the list.
    EXPECT_EQ(s.is_ecp_tab_full(), TypeParam::is_2010);
    // The cast selects the overload that takes a C string. A null name gives 1, the same code as
    // an empty one, except in 2024.
    EXPECT_EQ(s.get_all_tables(static_cast<const char*>(nullptr), 0), TypeParam::is_2024 ? -1 : 1);
    const std::vector<const char*> names = {"BPM1", "CAM1"};
    ASSERT_EQ(s.get_all_tables(this->path.c_str(), 0, &names), 0);
    EXPECT_EQ(s.get_ecp_tab_entry_index("CAM1"), 1);
    s.clean_up();
}

// One damage per row: where, what is written, and the code the load gives.
struct damage_case {
    const char* what;
    int expected;  // 0: the pointer-table reader's own code (a nonzero above 7)
};

// Applies the one damage whose text matches the row's. The texts here and in the test's table must
// agree exactly: a row that matches nothing leaves the file whole, and the load then returns 0,
// which no row accepts.
template <class G>
void damage(FileTablesTest<G>& t, const std::string& what) {
    using R = typename G::ref_table;
    const auto& L = t.layout;
    const uint64_t ref = L.ref.pos;
    // Overwrites one position field of the reference table, 8 bytes wide in 2024 and 4 bytes
    // before. The offset comes from the generation's own struct, as the fields lie at different
    // places.
    auto poke_ref = [&](size_t off, uint64_t v) {
        if (G::is_2024)
            velk_test::poke_be64(t.path, static_cast<int64_t>(ref + off), v);
        else
            velk_test::poke_be32(t.path, static_cast<int64_t>(ref + off), static_cast<uint32_t>(v));
    };
    // Serves as a wrong pattern word and, further down, as a 4-byte basket length. Read big-endian
    // it is 3735928559, far more than the file holds.
    const std::vector<uint8_t> junk = {0xde, 0xad, 0xbe, 0xef};
    if (what == "empty file") velk_test::truncate_file(t.path, 0);
    if (what == "truncated trailer") velk_test::truncate_file(t.path, L.size - 2);
    // The negative offset counts from the end of the file. In a legacy file these four bytes are
    // the reference table's position, while the newer trailers end with its length, so there the
    // length is what gets damaged.
    if (what == "trailer points outside") velk_test::corrupt(t.path, -4, {0xff, 0xff, 0xff, 0xf0});
    // Each table starts with its pattern word, so offset 0 is what the pattern rows overwrite.
    if (what == "reference pattern") velk_test::corrupt_table(L, table_id::ref, 0, junk);
    if (what == "eit pattern") velk_test::corrupt_table(L, table_id::eit, 0, junk);
    if (what == "cdt beyond file") poke_ref(offsetof(R, cdt_ref), L.size + 64);
    if (what == "ecpt pattern") velk_test::corrupt_table(L, table_id::ecpt, 0, junk);
    if (what == "eidt pattern") velk_test::corrupt_table(L, table_id::eidt, 0, junk);
    if (what == "xcd pattern") velk_test::corrupt_table(L, table_id::xcd, 0, junk);
    // Eight bytes are left before the end: half of a 2024 head, and exactly one head of two 4-byte
    // words. Both cases must give -4.
    if (what == "event basket head beyond file") poke_ref(offsetof(R, evhdb_ref), L.size - 8);
    // The length word follows the pattern, at offset 8 in 2024 and 4 before. The leading 0x7f
    // keeps the 8-byte value positive if it is read as signed, so it fails for being too long and
    // not for being negative.
    if (what == "event basket longer than file")
        velk_test::corrupt_table(L, table_id::evh_basket, G::is_2024 ? 8 : 4,
                                 G::is_2024 ? std::vector<uint8_t>{0x7f, 0, 0, 0, 0, 0, 0, 0} : junk);
    if (what == "server basket head beyond file") poke_ref(offsetof(R, srvbb_ref), L.size);
    // A length of zero cannot even cover the pattern and length words that the basket begins with.
    if (what == "server basket shorter than its head")
        velk_test::corrupt_table(L, table_id::sbh_basket, G::is_2024 ? 8 : 4,
                                 std::vector<uint8_t>(G::is_2024 ? 8 : 4, 0));
}

TYPED_TEST(FileTablesTest, EveryDamageGivesItsStepsCodeAndAnEmptySet) {
    // The codes tell which step failed. Positive ones belong to the tables, where the index table
    // and the dictionary share 3, and negative ones to the baskets. The pointer table passes on
    // its reader's own code, so that row just asks for a value above 7.
    const damage_case cases[] = {
        {"empty file", 2},
        {"truncated trailer", 2},
        {"trailer points outside", 2},
        {"reference pattern", 2},
        {"eit pattern", 3},
        {"cdt beyond file", 3},
        {"ecpt pattern", 0},
        {"eidt pattern", 5},
        {"xcd pattern", 6},
        {"event basket head beyond file", -4},
        {"event basket longer than file", -5},
        {"server basket head beyond file", -6},
        {"server basket shorter than its head", -7},
    };
    for (const damage_case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh file for each row keeps the damages from adding up, since an earlier one would
        // fail first and hide the later code.
        this->write();
        damage(*this, c.what);
        typename TestFixture::Set s(0);
        const int r = s.get_all_tables(this->path, 0);
        if (c.expected == 0) {
            EXPECT_GT(r, 7);
            EXPECT_NE(r, 0);
        } else {
            EXPECT_EQ(r, c.expected);
        }
        this->expect_empty(s);
        // Cleaning up after a failed load must be harmless, as the set has already released what
        // it held.
        s.clean_up();
    }
}

TYPED_TEST(FileTablesTest, BrokenDescriptionsFailOnlyWhenLoaded) {
    this->run.descriptions = true;
    this->write();
    // Cut the XML text short of its closing tags.
    const uint64_t head = TypeParam::is_2024 ? 16 : 8;
    velk_test::corrupt_table(this->layout, table_id::xcd, head + 10, {'<', '<', '<', 0});
    typename TestFixture::Set s(0);
    EXPECT_EQ(s.get_all_tables(this->path, 0), 0);
    // The same set held a good load a moment ago. Asking for the descriptions now parses the text,
    // fails with 7 and must release the earlier file too.
    EXPECT_EQ(s.get_all_tables(this->path, 1), 7);
    this->expect_empty(s);
}

TYPED_TEST(FileTablesTest, FailureMessagesFollowTheDebugLevel) {
    this->write();
    velk_test::corrupt_table(this->layout, table_id::eit, 0, {1, 2, 3, 4});
    typename TestFixture::Set s(0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(s.get_all_tables(this->path, 0), 3);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // The level is read at the time of the load, so raising it on an existing set is enough. The
    // return code stays 3 either way.
    s.debug = 1;
    testing::internal::CaptureStdout();
    EXPECT_EQ(s.get_all_tables(this->path, 0), 3);
    const std::string out = testing::internal::GetCapturedStdout();
    const char* expected = TypeParam::is_legacy ? "Failed to get EIT err: "
                           : TypeParam::is_2010 ? "Failed to get EIT (2010) err: "
                                                : "Failed to get EIT (2024) err: ";
    // Searched for and not compared whole, because the error value and possibly other output
    // surround the text.
    EXPECT_NE(out.find(expected), std::string::npos) << out;
}

}  // namespace
