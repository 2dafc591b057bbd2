// Index-table readers of the three generations on small hand-built files:
// the tables come back in host order, and damaged files give their codes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "byte_order.h"
#include "event_util.h"

namespace {

// One generation as the tests see it: widths, patterns and its readers.
#define VELK_TEST_READERS(SFX)                                                            \
    static constexpr auto ref = get_velk_file_reference_table_m##SFX;                     \
    static constexpr auto eit = velk_get_event_index_table_m##SFX;                        \
    static constexpr auto cdt = velk_get_channel_dictionary_table_m##SFX;                 \
    static constexpr auto ecp = velk_get_event_chan_pointers_table_m##SFX;                \
    static constexpr auto ecp_list = velk_get_event_chan_pointers_table_by_list_m##SFX;   \
    static constexpr auto eidt = velk_get_env_index_dictionary_table_m##SFX;              \
    static constexpr auto xcd = velk_get_chan_descr_table_m##SFX;                         \
    static constexpr auto cdt_size = velk_chan_dictionary_size##SFX;                      \
    static constexpr auto find = velk_find_channel_by_name##SFX;

// Builds a small index file in memory for each generation, then checks that the readers return its
// tables in host order and answer damage with the expected code. A gen_ struct supplies widths,
// patterns, table types and readers; build uses them to write big-endian bytes and records the
// table positions in layout. The fixture builds before each test, but store must put the bytes on
// disk before a read, and ref_table must succeed first because the other readers take its result.
// Damage cases patch bytes at the recorded positions and store the file again.
struct gen_legacy {
    using ref_t = velk_file_reference_table;
    using eit_t = velk_event_index_table;
    using cdt_t = velk_chan_dictionary_table;
    using ecp_t = velk_event_chan_pointers_table;
    using eidt_t = velk_env_dictionary_table;
    using xcd_t = velk_xml_chan_descr_header;
    // w is the size of a table word in bytes, name the width of the channel-name field, trailer
    // the size of the closing record: here one position word.
    static constexpr unsigned w = 4, name = 80, trailer = 4;
    // A zero trailer_pattern marks a trailer without pattern and length words; build and damages
    // both branch on it.
    static constexpr uint64_t trailer_pattern = 0, ref_p = VELK_REF_PATTERN, eit_p = VELK_EIT_PATTERN,
                              cdt_p = VELK_CDT_PATTERN, ecp_p = VELK_ECP_PATTERN, eidt_p = VELK_EIDT_PATTERN,
                              xcd_p = VELK_XCD_PATTERN;
    VELK_TEST_READERS()
};
// Takes over the legacy table types and redeclares what differs. A name left out here would
// silently keep its legacy value.
struct gen_2010 : gen_legacy {
    using cdt_t = velk_chan_dictionary_table_2010;
    // The trailer is three words here: pattern, position of the reference table and its length, 3
    // * 4 = 12 bytes.
    static constexpr unsigned w = 4, name = 256, trailer = 12;
    static constexpr uint64_t trailer_pattern = VELK_TRAILER_PATTERN_2010, ref_p = VELK_REF_PATTERN_2010,
                              eit_p = VELK_EIT_PATTERN_2010, cdt_p = VELK_CDT_PATTERN_2010,
                              ecp_p = VELK_ECP_PATTERN_2010, eidt_p = VELK_EIDT_PATTERN_2010,
                              xcd_p = VELK_XCD_PATTERN_2010;
    VELK_TEST_READERS(_2010)
};
struct gen_2024 {
    using ref_t = velk_file_reference_table_2024;
    using eit_t = velk_event_index_table_2024;
    using cdt_t = velk_chan_dictionary_table_2024;
    using ecp_t = velk_event_chan_pointers_table_2024;
    using eidt_t = velk_env_dictionary_table_2024;
    using xcd_t = velk_xml_chan_descr_header_2024;
    static constexpr unsigned w = 8, name = 256, trailer = 24;
    static constexpr uint64_t trailer_pattern = VELK_TRAILER_PATTERN_2024, ref_p = VELK_REF_PATTERN_2024,
                              eit_p = VELK_EIT_PATTERN_2024, cdt_p = VELK_CDT_PATTERN_2024,
                              ecp_p = VELK_ECP_PATTERN_2024, eidt_p = VELK_EIDT_PATTERN_2024,
                              xcd_p = VELK_XCD_PATTERN_2024;
    VELK_TEST_READERS(_2024)
};

// Big-endian bytes of a file under construction.
struct bytes {
    std::vector<unsigned char> b;
    size_t pos() const { return b.size(); }
    // Keeps the low 32 bits, so word can pass 64-bit patterns and positions in a 4-byte
    // generation.
    void u32(uint64_t v) {
        b.resize(b.size() + 4);
        velk_bo::store_be32(&b[b.size() - 4], uint32_t(v));
    }
    void u64(uint64_t v) {
        b.resize(b.size() + 8);
        velk_bo::store_be64(&b[b.size() - 8], v);
    }
    void word(unsigned w, uint64_t v) { w == 4 ? u32(v) : u64(v); }
    // Takes up exactly field bytes: the resize zero-fills after a shorter text and would cut a
    // longer one. "CH_A" in an 80-byte field is followed by 76 zeros.
    void text(const std::string& s, size_t field) {
        b.insert(b.end(), s.begin(), s.end());
        b.resize(b.size() + field - s.size());
    }
    // Pads with zeros to a multiple of 8: 61 gives 68 / 8 * 8 = 64, and 64 stays 64.
    void align8() { b.resize((b.size() + 7) / 8 * 8); }
    // Overwrites bytes that already exist, unlike word, which appends; at + w must not pass the
    // end of b. With w == 4, ~uint64_t(0) is stored as 0xffffffff.
    void put_word(unsigned w, size_t at, uint64_t v) {
        w == 4 ? velk_bo::store_be32(&b[at], uint32_t(v)) : velk_bo::store_be64(&b[at], v);
    }
};

// Where the builder put each table, for the damage cases.
struct layout {
    // eit_entry1 is the first entry of the event index table, right behind its two head words.
    size_t eit, eit_entry1, cdt, ecp, eidt, xcd, ref, trailer;
};

const char* const kChannels[] = {"CH_A", "CH_B"};
// Events per channel. None may exceed kMaxev; CH_B has one event, so its second pointer slot stays
// zero.
const int kCounts[] = {2, 1};
constexpr uint64_t kMaxev = 2;
const char kXml[] = "<channels><channel prop_name=\"CH_A\"/></channels>";

// Gives each pointer its own value, so a swapped channel, event or field shows: (1, 0, 2) gives
// 1000 + 0 + 2 + 1 = 1003. The + 1 keeps the first value apart from the 0 of an empty slot.
uint64_t ecp_value(unsigned c, unsigned n, unsigned k) { return 1000u * c + 10u * n + k + 1; }

template <class G>
void put_eit_entry(bytes& f, int type, unsigned ninfo) {
    const unsigned w = G::w;
    // The head is 4 + 16 + 3 * 4 = 32 bytes, or 8 + 16 + 3 * 8 = 48 with 8-byte words; a record is
    // two u32 and two words, 16 or 24. Two records therefore give 64 or 96.
    const uint64_t len = (w == 4 ? 32 : 48) + ninfo * (w == 4 ? 16 : 24);
    f.word(w, type);
    f.u32(1700000000 + type), f.u32(1), f.u32(1700000100 + type), f.u32(2);  // first, last time
    // Event numbers run on from 100 * type: type 1 with two records holds 100 and 101.
    f.word(w, 100 * type), f.word(w, 100 * type + ninfo - 1), f.word(w, len);
    for (unsigned i = 0; i < ninfo; ++i) {
        f.u32(1700000000 + i), f.u32(500 * i);
        f.word(w, 100 * type + i), f.word(w, 0x1000 + i);  // event number, header position
    }
}

template <class G>
layout build(bytes& f) {
    const unsigned w = G::w;
    layout at{};
    // Moves the first table to position 8, so that no recorded position equals the 0 written for
    // unused slots.
    f.u64(0);  // stands for the baskets
    at.eit = f.pos();
    f.word(w, G::eit_p), f.word(w, 2);
    at.eit_entry1 = f.pos();
    put_eit_entry<G>(f, 1, 2);
    put_eit_entry<G>(f, 3, 1);
    f.align8();
    at.cdt = f.pos();
    // The length counts the two head words and both entries, each a u32 key, the name and three
    // more u32: 2 * 4 + 2 * 96 = 200 for gen_legacy.
    f.word(w, G::cdt_p), f.word(w, 2 * w + 2 * (G::name + 16));
    for (unsigned c = 0; c < 2; ++c) {
        f.u32(c + 1), f.text(kChannels[c], G::name);
        f.u32(0x2), f.u32(1u << 6), f.u32(kCounts[c]);
    }
    f.align8();
    at.ecp = f.pos();
    // Three head words, then kMaxev slots of four words per channel: 3 * 4 + 2 * 2 * 4 * 4 = 76
    // with 4-byte words.
    f.word(w, G::ecp_p), f.word(w, 3 * w + 2 * kMaxev * 4 * w), f.word(w, kMaxev);
    // The channel is the outer loop, which puts a slot at c * kMaxev + n, the index the tests use
    // on chptr.
    for (unsigned c = 0; c < 2; ++c)
        for (unsigned n = 0; n < kMaxev; ++n)
            for (unsigned k = 0; k < 4; ++k) f.word(w, n < unsigned(kCounts[c]) ? ecp_value(c, n, k) : 0);
    f.align8();
    at.eidt = f.pos();
    // The pairs are u32 in every generation, so only the head grows with w: 8 + 16 or 16 + 16
    // bytes.
    f.word(w, G::eidt_p), f.word(w, 2 * w + 16);
    f.u32(7), f.u32(0), f.u32(9), f.u32(uint32_t(-1));
    f.align8();
    at.xcd = f.pos();
    // sizeof kXml includes the terminating zero, which lets the tests compare the text as a C
    // string. The alignment padding that follows is not counted.
    f.word(w, G::xcd_p), f.word(w, 2 * w + sizeof kXml);
    f.text(kXml, sizeof kXml);
    f.align8();
    at.ref = f.pos();
    // 42 words: pattern, length, event index position, 32 positions by event type and 7 more, 168
    // or 336 bytes.
    f.word(w, G::ref_p), f.word(w, 42 * w);
    f.word(w, at.eit);
    for (unsigned t = 0; t < 32; ++t) f.word(w, t == 1 ? at.eit_entry1 : 0);
    // The dictionary position lands in word 2 + 1 + 32 = 35, which damages patches. The zeros are
    // size_t because a braced list in a range-for needs one element type.
    for (uint64_t p : {at.cdt, at.ecp, at.eidt, at.xcd, size_t(0), size_t(0), size_t(0)}) f.word(w, p);
    at.trailer = f.pos();
    // The trailer has to be the last thing written, since the readers locate it from the end of
    // the file.
    if (G::trailer_pattern != 0) f.word(w, G::trailer_pattern);
    f.word(w, at.ref);
    if (G::trailer_pattern != 0) f.word(w, 42 * w);
    return at;
}

// A hand-built file on disk; the tables are read back through its descriptor.
template <class P>
struct freed {
    P* p = nullptr;
    // Runs also when a failed ASSERT returns early from a test; a p that is still null is fine for
    // free.
    ~freed() { std::free(p); }
};

template <class G>
class PlatformTables : public ::testing::Test {
public:
    using gen = G;

    // Builds in memory only, so a test can still change f before it calls store.
    void SetUp() override { at = build<G>(f); }
    void TearDown() override { drop(); }
    // May run repeatedly: the resets turn a second call into a no-op. Without them TearDown could
    // close a descriptor number that has since been reused.
    void drop() {
        if (fd >= 0) close(fd);
        if (!path.empty()) unlink(path.c_str());
        fd = -1;
        path.clear();
    }
    // Writes the bytes and opens them.
    void store() {
        // mkstemp writes the final name into this array, so it cannot be a string literal. path is
        // set before the write so that drop removes the file even when the write check fails.
        char name[] = "/tmp/velk_platform_tables_XXXXXX";
        fd = mkstemp(name);
        ASSERT_GE(fd, 0);
        path = name;
        ASSERT_EQ(write(fd, f.b.data(), f.b.size()), ssize_t(f.b.size()));
    }
    // Length of the bytes in memory, which stays the same when a test truncates the file on disk.
    uint64_t len() const { return f.b.size(); }

    // The reference table as the library gets it: from the mapped tail.
    int ref_table(typename G::ref_t** out) {
        // 512 bytes cover the largest reference table with its trailer, 336 + 24 = 360; a shorter
        // file is passed whole.
        const size_t tail = std::min<size_t>(len(), 512);
        return G::ref(f.b.data() + len() - tail, tail, len(), fd, out);
    }
    // Reads one table through a valid reference table; its code.
    template <class Table, class Reader>
    int read(Reader reader, uint64_t file_len) {
        // A failing reference table returns its own code and the reader is not called. Both tables
        // are freed on return, so only the code gets out.
        freed<typename G::ref_t> ref;
        if (int rc = ref_table(&ref.p)) return rc;
        freed<Table> t;
        return reader(file_len, ref.p, fd, &t.p);
    }

    bytes f;
    layout at{};
    int fd = -1;
    std::string path;
};

using Generations = ::testing::Types<gen_legacy, gen_2010, gen_2024>;
TYPED_TEST_SUITE(PlatformTables, Generations);

// The whole table set of a valid file, field by field in host order.
TYPED_TEST(PlatformTables, ReadsEveryTableInHostOrder) {
    using G = TypeParam;
    this->store();
    const int fd = this->fd;
    const uint64_t len = this->len();
    freed<typename G::ref_t> ref;
    ASSERT_EQ(this->ref_table(&ref.p), 0);
    EXPECT_EQ(ref.p->pattern, G::ref_p);
    EXPECT_EQ(uint64_t(ref.p->cdt_ref), this->at.cdt);
    EXPECT_EQ(uint64_t(ref.p->eite_pos_ref[1]), this->at.eit_entry1);

    freed<typename G::eit_t> eit;
    ASSERT_EQ(G::eit(len, ref.p, fd, &eit.p), 0);
    EXPECT_EQ(eit.p->nevent_types, 2u);
    const auto& e1 = eit.p->event_index_entry[0];
    EXPECT_EQ(e1.head.event_type, 1);
    EXPECT_EQ(e1.head.event_time_last.timeup, 1700000101u);
    EXPECT_EQ(e1.head.event_number_last, 101u);
    EXPECT_EQ(e1.event_info[1].event_number, 101u);
    EXPECT_EQ(e1.event_info[1].time.timelow, 500u);
    EXPECT_EQ(e1.event_info[1].offset, 0x1001u);
    // Entries vary in length, so the second one is reached by the first one's byte length; index 1
    // would step by the fixed size of the type.
    const auto* e2 = reinterpret_cast<const std::remove_reference_t<decltype(e1)>*>(
        reinterpret_cast<const char*>(&e1) + e1.head.length);
    EXPECT_EQ(e2->head.event_type, 3);
    EXPECT_EQ(e2->event_info[0].event_number, 300u);

    freed<typename G::cdt_t> cdt;
    ASSERT_EQ(G::cdt(len, ref.p, fd, &cdt.p), 0);
    ASSERT_EQ(G::cdt_size(cdt.p), 2);
    EXPECT_STREQ(cdt.p->channel_entry[1].chan_name, "CH_B");
    EXPECT_EQ(cdt.p->channel_entry[1].key, 2u);
    EXPECT_EQ(cdt.p->channel_entry[1].dtype_mask, 1u << 6);
    EXPECT_EQ(cdt.p->channel_entry[1].count, 1);

    freed<typename G::ecp_t> ecp;
    ASSERT_EQ(G::ecp(len, ref.p, fd, &ecp.p), 0);
    EXPECT_EQ(ecp.p->maxev, kMaxev);
    // Slot 2 is CH_B's first event, where chhd is 1003; slot 1 below is CH_A's second event, where
    // data is 0 + 10 + 3 + 1 = 14.
    EXPECT_EQ(uint64_t(ecp.p->chptr[1 * kMaxev + 0].chhd), ecp_value(1, 0, 2));
    EXPECT_EQ(uint64_t(ecp.p->chptr[0 * kMaxev + 1].data), ecp_value(0, 1, 3));

    freed<typename G::eidt_t> eidt;
    ASSERT_EQ(G::eidt(len, ref.p, fd, &eidt.p), 0);
    EXPECT_EQ(eidt.p->dictionary_entry[1].key, 9u);
    EXPECT_EQ(eidt.p->dictionary_entry[1].index, -1);

    freed<typename G::xcd_t> xcd;
    ASSERT_EQ(G::xcd(len, ref.p, fd, &xcd.p), 0);
    EXPECT_STREQ(xcd.p->xml, kXml);
}

// By list: columns in list order, an unknown name gives a zero column.
TYPED_TEST(PlatformTables, PointerTableByListFollowsTheList) {
    using G = TypeParam;
    this->store();
    freed<typename G::ref_t> ref;
    freed<typename G::cdt_t> cdt;
    ASSERT_EQ(this->ref_table(&ref.p), 0);
    ASSERT_EQ(G::cdt(this->len(), ref.p, this->fd, &cdt.p), 0);
    freed<typename G::ecp_t> ecp;
    const std::vector<std::string> names = {"CH_B", "NOPE", "CH_A"};
    ASSERT_EQ(G::ecp_list(this->len(), ref.p, this->fd, names, cdt.p, &ecp.p), 0);
    EXPECT_EQ(ecp.p->maxev, kMaxev);
    // The length counts the three requested columns, not the two in the file: 12 + 3 * 2 * 16 =
    // 108 with 4-byte words.
    EXPECT_EQ(uint64_t(ecp.p->length), 3 * G::w + 3 * kMaxev * 4 * G::w);
    EXPECT_EQ(uint64_t(ecp.p->chptr[0].evhd), ecp_value(1, 0, 0));
    for (unsigned n = 0; n < kMaxev; ++n) EXPECT_EQ(ecp.p->chptr[kMaxev + n].evhd, 0u);
    // CH_A is column 0 in the file but column 2 here; its event 1, field 1 is 0 + 10 + 1 + 1 = 12.
    EXPECT_EQ(uint64_t(ecp.p->chptr[2 * kMaxev + 1].sbhd), ecp_value(0, 1, 1));
    freed<typename G::ecp_t> none;
    EXPECT_EQ(G::ecp_list(this->len(), ref.p, this->fd, names, nullptr, &none.p), VELK_ECP_ERR_ARGS);
}

TYPED_TEST(PlatformTables, FindsChannelsByExactName) {
    using G = TypeParam;
    this->store();
    freed<typename G::ref_t> ref;
    freed<typename G::cdt_t> cdt;
    ASSERT_EQ(this->ref_table(&ref.p), 0);
    ASSERT_EQ(G::cdt(this->len(), ref.p, this->fd, &cdt.p), 0);
    decltype(&cdt.p->channel_entry[0]) entry = nullptr;
    // The result is the entry's index, and entry points into the dictionary itself, so it is valid
    // only while cdt lives.
    EXPECT_EQ(G::find(cdt.p, "CH_B", &entry), 1);
    EXPECT_EQ(entry, &cdt.p->channel_entry[1]);
    // A prefix, a longer name, another case and an empty name must all miss; any negative result
    // will do.
    for (const char* other : {"CH_", "CH_AB", "ch_a", ""}) EXPECT_LT(G::find(cdt.p, other, &entry), 0) << other;
    EXPECT_LT(G::find(cdt.p, nullptr, &entry), 0);
    EXPECT_LT(G::find(nullptr, "CH_A", &entry), 0);
}

// ---------------------------------------------------------- damage -----

// A damage to the file's bytes, the reader it hits and the code expected.
enum which { REF, EIT, CDT, ECP, EIDT, XCD };
template <class G>
struct damage {
    const char* what;
    // Changes bytes in place and keeps the size, so the positions in layout stay valid.
    std::function<void(bytes&, const layout&)> hurt;
    which reader;
    int code;
};

template <class G>
std::vector<damage<G>> damages() {
    const unsigned w = G::w;
    // Without a pattern the position is the trailer's first word, otherwise its second.
    const size_t tr_pos = G::trailer_pattern ? w : 0;  // ref_pos inside the trailer
    // The lambdas capture by value because they run after this function has returned. The length
    // of an event index entry sits at 4 + 16 + 2 * 4 = 28, or 8 + 16 + 2 * 8 = 40. The oversized
    // length is a valid one shifted left by 16: it still holds a whole number of records, so only
    // its bounds are wrong. Likewise a reference table moved to 4 bytes past a.trailer - 42 * w
    // has an intact size but ends inside the trailer.
    std::vector<damage<G>> d = {
        {"trailer points past the end", [=](bytes& f, const layout& a) { f.put_word(w, a.trailer + tr_pos, f.pos()); },
         REF, VELK_TBL_ERR_BOUNDS},
        {"trailer points into the trailer",
         [=](bytes& f, const layout& a) { f.put_word(w, a.trailer + tr_pos, a.trailer - 42 * w + 4); }, REF,
         VELK_TBL_ERR_BOUNDS},
        {"reference table pattern", [=](bytes& f, const layout& a) { f.b[a.ref + w - 1] ^= 1; }, REF,
         VELK_TBL_ERR_PATTERN},
        {"reference table length", [=](bytes& f, const layout& a) { f.put_word(w, a.ref + w, 42 * w - 4); }, REF,
         VELK_TBL_ERR_LENGTH},
        {"position of a table past the end",
         [=](bytes& f, const layout& a) { f.put_word(w, a.ref + 35 * w, f.pos() - 4); }, CDT, VELK_TBL_ERR_BOUNDS},
        {"dictionary pattern", [=](bytes& f, const layout& a) { f.b[a.cdt] ^= 0x80; }, CDT, VELK_TBL_ERR_PATTERN},
        {"dictionary length beyond the file",
         [=](bytes& f, const layout& a) { f.put_word(w, a.cdt + w, ~uint64_t(0)); }, CDT, VELK_TBL_ERR_BOUNDS},
        {"dictionary length below its head", [=](bytes& f, const layout& a) { f.put_word(w, a.cdt + w, w); }, CDT,
         VELK_TBL_ERR_LENGTH},
        {"dictionary length not whole entries",
         [=](bytes& f, const layout& a) { f.put_word(w, a.cdt + w, 2 * w + G::name + 16 + 4); }, CDT,
         VELK_TBL_ERR_LENGTH},
        {"event index entry beyond the file",
         [=](bytes& f, const layout& a) { f.put_word(w, a.eit_entry1 + (w == 4 ? 28 : 40), (w == 4 ? 32 + 16 : 48 + 24) << 16); }, EIT,
         VELK_TBL_ERR_BOUNDS},
        {"event index entry of a broken info count",
         [=](bytes& f, const layout& a) { f.put_word(w, a.eit_entry1 + (w == 4 ? 28 : 40), (w == 4 ? 32 : 48) + 4); },
         EIT, VELK_TBL_ERR_LENGTH},
        {"event index entry length 0",
         [=](bytes& f, const layout& a) { f.put_word(w, a.eit_entry1 + (w == 4 ? 28 : 40), 0); }, EIT,
         VELK_TBL_ERR_LENGTH},
        {"more than 32 event types", [=](bytes& f, const layout& a) { f.put_word(w, a.eit + w, 33); }, EIT,
         VELK_TBL_ERR_LENGTH},
        {"pointer table pattern", [=](bytes& f, const layout& a) { f.b[a.ecp + 1] ^= 1; }, ECP,
         VELK_ECP_ERR_PATTERN},
        {"pointer table maxev against its length", [=](bytes& f, const layout& a) { f.put_word(w, a.ecp + 2 * w, 3); },
         ECP, VELK_ECP_ERR_LENGTH},
        {"pointer table maxev below a channel's count",
         [=](bytes& f, const layout& a) { f.put_word(w, a.ecp + 2 * w, 1); }, ECP, VELK_ECP_ERR_LENGTH},
        {"pointer table length beyond the file",
         [=](bytes& f, const layout& a) { f.put_word(w, a.ecp + w, ~uint64_t(0) - 7); }, ECP, VELK_ECP_ERR_BOUNDS},
        {"env dictionary length not whole pairs",
         [=](bytes& f, const layout& a) { f.put_word(w, a.eidt + w, 2 * w + 12); }, EIDT, VELK_TBL_ERR_LENGTH},
        {"description pattern", [=](bytes& f, const layout& a) { f.b[a.xcd + w - 1] ^= 2; }, XCD,
         VELK_TBL_ERR_PATTERN},
    };
    if (G::trailer_pattern != 0) {
        d.push_back({"trailer pattern", [=](bytes& f, const layout& a) { f.b[a.trailer] ^= 1; }, REF,
                     VELK_TBL_ERR_PATTERN});
        // The third trailer word should be 42 * w, 168 or 336, so 40 is wrong in either width.
        d.push_back({"trailer table length", [=](bytes& f, const layout& a) { f.put_word(w, a.trailer + 2 * w, 40); },
                     REF, VELK_TBL_ERR_LENGTH});
    }
    // All bits set in an 8-byte word reads as -1 when signed, which a signed check of the upper
    // end alone would let through.
    if (w == 8)
        d.push_back({"negative table position",
                     [=](bytes& f, const layout& a) { f.put_word(w, a.ref + 35 * w, ~uint64_t(0)); }, CDT,
                     VELK_TBL_ERR_BOUNDS});
    return d;
}

template <class Fixture>
int read_one(Fixture& t, which r, uint64_t file_len) {
    using G = typename Fixture::gen;
    // The reference table is read from the tail and needs no other table, so it bypasses read and
    // leaves file_len unused.
    switch (r) {
    case REF: {
        freed<typename G::ref_t> ref;
        return t.ref_table(&ref.p);
    }
    case EIT: return t.template read<typename G::eit_t>(G::eit, file_len);
    case CDT: return t.template read<typename G::cdt_t>(G::cdt, file_len);
    case ECP: return t.template read<typename G::ecp_t>(G::ecp, file_len);
    case EIDT: return t.template read<typename G::eidt_t>(G::eidt, file_len);
    default: return t.template read<typename G::xcd_t>(G::xcd, file_len);
    }
}

TYPED_TEST(PlatformTables, DamagedFilesGiveTheirCodes) {
    using G = TypeParam;
    // Each case starts again from this copy; otherwise the damages would add up and an earlier one
    // could decide the code.
    const bytes good = this->f;
    for (const damage<G>& d : damages<G>()) {
        this->f = good;
        d.hurt(this->f, this->at);
        // drop has to come before store, which overwrites fd and path and would leave the previous
        // file open and on disk.
        this->drop();
        this->store();
        EXPECT_EQ(read_one(*this, d.reader, this->len()), d.code) << d.what;
    }
}

// A file cut short after its reference table was read: the length the
// reader was given says more than the disk holds (a short read), or the
// length given cuts a table off.
TYPED_TEST(PlatformTables, TruncatedFilesFailCleanly) {
    using G = TypeParam;
    this->store();
    freed<typename G::ref_t> ref;
    ASSERT_EQ(this->ref_table(&ref.p), 0);
    // Leaves the description's head and 4 bytes of its text on disk. len() still gives the full
    // length, so the bounds hold and the read itself comes up short.
    ASSERT_EQ(ftruncate(this->fd, off_t(this->at.xcd + 2 * G::w + 4)), 0);
    freed<typename G::xcd_t> xcd;
    EXPECT_EQ(G::xcd(this->len(), ref.p, this->fd, &xcd.p), VELK_TBL_ERR_READ);
    EXPECT_EQ(xcd.p, nullptr);
    freed<typename G::cdt_t> cdt;
    // Now the stated length is the short one: 20 bytes cover the dictionary's head of 8 or 16 but
    // not its entries.
    EXPECT_EQ(G::cdt(this->at.cdt + 20, ref.p, this->fd, &cdt.p), VELK_TBL_ERR_BOUNDS);
    freed<typename G::ecp_t> ecp;
    // Cuts the pointer table within its first word; the next case cuts the event index within its
    // first entry's head.
    EXPECT_EQ(G::ecp(this->at.ecp + 2, ref.p, this->fd, &ecp.p), VELK_ECP_ERR_BOUNDS);
    freed<typename G::eit_t> eit;
    EXPECT_EQ(G::eit(this->at.eit_entry1 + 8, ref.p, this->fd, &eit.p), VELK_TBL_ERR_BOUNDS);
    EXPECT_EQ(G::eit(this->len(), ref.p, -1, &eit.p), VELK_TBL_ERR_ARGS);
    freed<typename G::ref_t> again;
    // One byte less than the trailer needs, given as both tail and file length.
    EXPECT_EQ(G::ref(this->f.b.data(), G::trailer - 1, G::trailer - 1, this->fd, &again.p), VELK_TBL_ERR_BOUNDS);
    EXPECT_EQ(G::ref(nullptr, 0, this->len(), this->fd, &again.p), VELK_TBL_ERR_ARGS);
    EXPECT_EQ(again.p, nullptr);
}

}  // namespace
