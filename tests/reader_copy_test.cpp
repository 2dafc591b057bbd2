// One slicer entry handed to its result entry: lent (the slicer's blocks)
// until its channel reader goes, then copied; buffer growth, entries that
// cannot be handed over, and names that fill their whole field.
#include <malloc.h>

#include "reader_test_support.h"
#include "sanitizers.h"
#include "velk_alloc.h"

using namespace reader_test;

// A slicer-like entry with its headers and a channel block of `ldata` bytes.
template <class G>
struct fake_entry {
    using header_t = typename G::chan_header;
    typename G::event_header evhd{};
    typename G::serv_block_head sbhd{};
    std::vector<unsigned char> block;
    typename G::channel_entry e{};

    fake_entry(const std::string& name, uint32_t ldata, uint32_t dtype, uint64_t event) {
        block.assign(ldata < sizeof(header_t) ? sizeof(header_t) : ldata, 0);
        for (size_t i = sizeof(header_t); i < block.size(); ++i) block[i] = static_cast<unsigned char>(i * 7 + event);
        auto* h = reinterpret_cast<header_t*>(block.data());
        memcpy(h->chname, name.data(), std::min(name.size(), sizeof h->chname));
        h->dtype = dtype;
        h->ldata = ldata;
        e.event_id.event_number = static_cast<decltype(e.event_id.event_number)>(event);
        e.sbchdata[0].evhd = reinterpret_cast<uint64_t>(&evhd);
        e.sbchdata[0].sbhd = reinterpret_cast<uint64_t>(&sbhd);
        e.sbchdata[0].chhd = reinterpret_cast<uint64_t>(block.data());
        e.sbchdata[0].data = reinterpret_cast<uint64_t>(block.data() + sizeof(header_t));
    }
    header_t* header() { return reinterpret_cast<header_t*>(block.data()); }
};

template <class G>
class ReaderCopy : public ::testing::Test {
protected:
    velk_daq_reader_t<G> r;
    void add(const std::string& text) {
        daq_channel_entry c{text, {}};
        ASSERT_EQ(r.add_channel(&c), 0);
    }
    const auto* entry(int i) { return velk_reader_test_access::results(r)[i]; }
    void deliver(fake_entry<G>& f) { velk_reader_test_access::deliver(r, &f.e); }
    int copy_out() { return velk_reader_test_access::copy_out(r); }
};
TYPED_TEST_SUITE(ReaderCopy, Generations, gen_names);

// A copy longer than the one the buffer holds reallocates it (to its own
// length); a shorter one reuses it, the same block, allocating nothing.
TYPED_TEST(ReaderCopy, BufferGrowsOnlyForLongerDeliveries) {
    using header_t = typename TypeParam::chan_header;
    constexpr uint32_t hs = sizeof(header_t);
    this->add("CH");
    const struct {
        uint32_t n;
        bool grows;
    } deliveries[] = {{hs + 100, true}, {hs + 400, true}, {hs + 100, false}, {hs + 300, true}, {hs, false}};
    const void* before = nullptr;
    for (const auto& d : deliveries) {
        const uint32_t n = d.n;
        fake_entry<TypeParam> f("CH", n, VELK_BLOCK_SPECT_FLOAT, n);
        this->deliver(f);
        velk_alloc_fail_at(0);
        ASSERT_EQ(this->copy_out(), 0) << n;
        EXPECT_EQ(velk_alloc_fail_at(0), d.grows ? 1u : 0u) << n;
        const auto* e = this->entry(0);
        ASSERT_NE(e->data, nullptr);
        if (!d.grows) {
            EXPECT_EQ(static_cast<const void*>(e->data), before) << n;
        }
        before = e->data;
        EXPECT_GE(malloc_usable_size(e->data), n);
        EXPECT_EQ(memcmp(e->data, f.block.data(), n), 0) << n;
        EXPECT_EQ(e->res.sbchdata[0].chhd, reinterpret_cast<uint64_t>(e->data));
        EXPECT_EQ(e->res.sbchdata[0].data, reinterpret_cast<uint64_t>(e->data) + hs);
        EXPECT_EQ(e->res.sbchdata[0].evhd, reinterpret_cast<uint64_t>(&e->evhd));
        EXPECT_EQ(e->res.event_id.event_number, n);
        EXPECT_EQ(e->updated, 1);
    }
#ifdef VELK_TEST_ASAN
    // The reused buffer's bytes behind the last block cannot be read.
    const char* last = reinterpret_cast<const char*>(this->entry(0)->data);
    EXPECT_DEATH(
        {
            volatile char c = last[hs];
            (void)c;
        },
        "use-after-poison");
#endif
}

// The caller reads the slicer's own blocks until their channel reader goes;
// the copy then holds the same bytes, whatever becomes of the block.
TYPED_TEST(ReaderCopy, LentUntilItsReaderGoes) {
    using header_t = typename TypeParam::chan_header;
    constexpr uint32_t n = sizeof(header_t) + 64;
    this->add("CH");
    fake_entry<TypeParam> f("CH", n, VELK_BLOCK_SPECT_FLOAT, 5);
    this->deliver(f);
    const auto* e = this->entry(0);
    EXPECT_EQ(e->res.sbchdata[0].chhd, reinterpret_cast<uint64_t>(f.block.data()));
    EXPECT_EQ(e->res.sbchdata[0].evhd, reinterpret_cast<uint64_t>(&f.evhd));
    EXPECT_EQ(e->data, nullptr);
    const std::vector<unsigned char> before = f.block;
    ASSERT_EQ(this->copy_out(), 0);
    memset(f.block.data(), 0xee, f.block.size());
    const auto* copy = reinterpret_cast<const unsigned char*>(e->res.sbchdata[0].chhd);
    ASSERT_EQ(copy, reinterpret_cast<const unsigned char*>(e->data));
    EXPECT_EQ(memcmp(copy, before.data(), n), 0);
    EXPECT_EQ(e->res.sbchdata[0].evhd, reinterpret_cast<uint64_t>(&e->evhd));
    EXPECT_EQ(e->res.event_id.event_number, 5u);
    EXPECT_EQ(e->updated, 1);
}

TYPED_TEST(ReaderCopy, EntriesThatCannotBeCopiedAreSkipped) {
    using header_t = typename TypeParam::chan_header;
    this->add("CH");
    fake_entry<TypeParam> short_block("CH", sizeof(header_t) - 1, VELK_BLOCK_SPECT_FLOAT, 1);
    fake_entry<TypeParam> no_evhd("CH", sizeof(header_t) + 8, VELK_BLOCK_SPECT_FLOAT, 2);
    no_evhd.e.sbchdata[0].evhd = 0;
    fake_entry<TypeParam> no_sbhd("CH", sizeof(header_t) + 8, VELK_BLOCK_SPECT_FLOAT, 3);
    no_sbhd.e.sbchdata[0].sbhd = 0;
    fake_entry<TypeParam> no_header("CH", sizeof(header_t) + 8, VELK_BLOCK_SPECT_FLOAT, 4);
    no_header.e.sbchdata[0].chhd = 0;
    for (auto* f : {&short_block, &no_evhd, &no_sbhd, &no_header}) {
        this->deliver(*f);
        EXPECT_EQ(this->entry(0)->data, nullptr);
        EXPECT_EQ(this->entry(0)->updated, 0);
    }
}

// Names that fill their whole field carry no NUL: every key is bounded by
// the field (and by the data length for property names). Run under ASan.
TYPED_TEST(ReaderCopy, NamesFillingTheirField) {
    using header_t = typename TypeParam::chan_header;
    using upd_t = typename TypeParam::upd_block;
    const size_t chname = sizeof(static_cast<header_t*>(nullptr)->chname);
    const size_t prop = sizeof(static_cast<upd_t*>(nullptr)->upd_prop);
    const std::string full(chname, 'C');
    // Legacy: a 32-character name can be requested; later generations hold
    // 255 characters at most, which a 256-character block name is not.
    this->add(full.substr(0, std::min<size_t>(chname, 255)));
    fake_entry<TypeParam> f(full, sizeof(header_t) + 8, VELK_BLOCK_SPECT_FLOAT, 1);
    this->deliver(f);
    EXPECT_EQ(this->entry(0)->updated, chname <= 255 ? 1 : 0);
    // A slow block whose property name fills upd_prop and the whole data.
    const std::string pname(prop > 255 ? 255 : prop - 1, 'P');
    this->add(pname);
    fake_entry<TypeParam> u("x", uint32_t(sizeof(header_t) + prop), TypeParam::upd_type, 2);
    memset(u.block.data() + sizeof(header_t), 'P', prop);
    this->deliver(u);
    EXPECT_EQ(this->entry(1)->updated, 0) << "a name without NUL is not a shorter one";
    EXPECT_EQ(this->entry(1)->slow, 0);
    // The same name with a NUL inside the field is that channel's update.
    u.block[sizeof(header_t) + pname.size()] = '\0';
    this->deliver(u);
    EXPECT_EQ(this->entry(1)->updated, 1);
    EXPECT_EQ(this->entry(1)->slow, 1);
}

// A slow block goes to the channel its property names, whichever channel's
// reader handed it out, and get_data lists it under that channel's request
// index; a property naming no requested channel is skipped and said.
TYPED_TEST(ReaderCopy, SlowBlocksGoWhereTheirPropertyPoints) {
    using header_t = typename TypeParam::chan_header;
    const struct {
        const char* chname;
        uint32_t dtype;
        const char* prop;  // null: not a slow block
        std::vector<int32_t> requests;
    } cases[] = {
        {"S", TypeParam::upd_type, "P", {1}},
        {"S", TypeParam::upd_type, "S", {0}},
        {"P", TypeParam::upd_type, "Z", {}},
        {"P", VELK_BLOCK_SPECT_FLOAT, nullptr, {1}},
    };
    for (const auto& c : cases) {
        velk_daq_reader_t<TypeParam> r;
        for (const char* t : {"S", "P"}) {
            daq_channel_entry e{t, {}};
            ASSERT_EQ(r.add_channel(&e), 0);
        }
        fake_entry<TypeParam> f(c.chname, uint32_t(sizeof(header_t) + 32), c.dtype, 1);
        if (c.prop != nullptr) {
            memset(f.block.data() + sizeof(header_t), 0, 32);
            memcpy(f.block.data() + sizeof(header_t), c.prop, strlen(c.prop));
        }
        testing::internal::CaptureStderr();
        velk_reader_test_access::deliver(r, &f.e);
        const std::string said = testing::internal::GetCapturedStderr();
        std::vector<typename TypeParam::channel_entry*> out;
        velk_reader_test_access::list_out(r, &out);
        EXPECT_EQ(*r.get_request_indices(), c.requests) << c.chname << " " << (c.prop ? c.prop : "");
        ASSERT_EQ(out.size(), c.requests.size());
        for (size_t k = 0; k < out.size(); ++k)
            EXPECT_EQ(out[k], &velk_reader_test_access::results(r)[size_t(c.requests[k])]->res);
        EXPECT_EQ(said.find("names no channel asked for") != std::string::npos, c.requests.empty()) << said;
    }
}

// Above debug level 1 a delivery traces its search and its copy: the 2024
// reader the index its name map found (-1 for none), the older ones each
// comparison of their linear search (0 for the match), then "UPDATED" with
// the channel's name.
TYPED_TEST(ReaderCopy, SearchAndCopyTracedAtLevelTwo) {
    using header_t = typename TypeParam::chan_header;
    this->add("A");
    this->add("CH:2");
    this->r.set_debug(2);
    fake_entry<TypeParam> f("CH:2", uint32_t(sizeof(header_t) + 8), VELK_BLOCK_SPECT_FLOAT, 1);
    fake_entry<TypeParam> none("Z", uint32_t(sizeof(header_t) + 8), VELK_BLOCK_SPECT_FLOAT, 2);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    this->deliver(f);
    this->deliver(none);
    const std::string traced = testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    const std::string want = TypeParam::is_2024
                                 ? "reader.get_data() FOUND: 1\nUPDATED CH:2\nreader.get_data() FOUND: -1\n"
                                 : "reader.get_data() FOUND: 1\nreader.get_data() FOUND: 0\nUPDATED CH:2\n"
                                   "reader.get_data() FOUND: 1\nreader.get_data() FOUND: 1\n";
    EXPECT_EQ(traced, want);
}
