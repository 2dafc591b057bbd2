// Channel descriptions from the XML text of a description table.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "parse_chan_descr.h"

namespace {

// Two channels feed both typed tests: the first carries a value for each attribute the tests
// compare, plus two bits and a dim with two stats, and the second has a name alone, which shows
// what absent attributes leave behind. LoadsEveryField repeats these values as literals, and
// RejectsBrokenTexts counts on the text adding exactly two entries, so change them together.
const char kDoc[] = R"(<channels>
  <channel stream="2" ev_type="1" count="10" dtype="6" db_key="11"
           prop_name="BPM1" daq_name="BPM1.DAQ" prop_desc="beam position"
           units="millimetre-long-unit" max_size="4096" sb_name="daqsrv1" set_point="1"
           subsystem="diagnostics">
    <bit bit="0" name="VALID" desc="reading valid"/>
    <bit bit="3" name="SAT"/>
    <dim dim="0" name="X" desc="horizontal" units="mm">
      <stat stat="0" name="MEAN" desc="mean" units="mm"/>
      <stat stat="1" name="RMS"/>
    </dim>
  </channel>
  <channel prop_name="BARE"/>
</channels>)";

// A description table of either head width holding `text` (length as given).
template <class X>
struct table {
    std::vector<unsigned char> bytes;
    // The length covers the head, the text and, when asked for, its NUL. For the 11 characters of
    // "<channels/>" that is head + 12, or head + 11 without the NUL; a reader that runs on looking
    // for a NUL then meets 'Z' bytes outside the stated length.
    explicit table(const std::string& text, bool terminate = true) {
        const size_t head = offsetof(X, xml);
        bytes.assign(head + text.size() + (terminate ? 1 : 0) + 8, 'Z');  // 'Z' after the table
        X* x = reinterpret_cast<X*>(bytes.data());
        x->pattern = 0;
        x->length = head + text.size() + (terminate ? 1 : 0);
        std::memcpy(x->xml, text.c_str(), text.size() + (terminate ? 1 : 0));
    }
    const X* get() const { return reinterpret_cast<const X*>(bytes.data()); }
};

// Frees the loaded descriptions when a test leaves its scope, which includes the early return of a
// failed ASSERT. Where a test has already freed the list, the destructor runs the same call on an
// empty one.
struct owned_list {
    std::vector<chan_descr_2010*> v;
    ~owned_list() { velk_free_chan_descr_list(&v); }
};

// The overloads pick the loader from the head type, so one typed test body serves both. The table
// must outlive the call, because get() points into its bytes; a temporary argument does.
int load(const table<velk_xml_chan_descr_header>& t, std::vector<chan_descr_2010*>* l) {
    return velk_load_chan_descr(t.get(), l);
}
int load(const table<velk_xml_chan_descr_header_2024>& t, std::vector<chan_descr_2010*>* l) {
    return velk_load_chan_descr_2024(t.get(), l);
}

template <class X>
class PlatformChanDescr : public ::testing::Test {};
using Heads = ::testing::Types<velk_xml_chan_descr_header, velk_xml_chan_descr_header_2024>;
// Runs each test below once per head type, with TypeParam as the head.
TYPED_TEST_SUITE(PlatformChanDescr, Heads);

TYPED_TEST(PlatformChanDescr, LoadsEveryField) {
    owned_list l;
    ASSERT_EQ(load(table<TypeParam>(kDoc), &l.v), 0);
    ASSERT_EQ(l.v.size(), 2u);
    const chan_descr_2010& c = *l.v[0];
    EXPECT_EQ(c.stream, 2);
    EXPECT_EQ(c.ev_type, 1u);
    EXPECT_EQ(c.count, 10);
    EXPECT_EQ(c.dtype, 6u);
    EXPECT_EQ(c.db_key, 11);
    EXPECT_STREQ(c.prop_name, "BPM1");
    EXPECT_STREQ(c.daq_name, "BPM1.DAQ");
    EXPECT_STREQ(c.prop_desc, "beam position");
    // 15 characters and the NUL fill the 16 bytes.
    EXPECT_STREQ(c.units, "millimetre-long");  // cut to the 16-byte field
    EXPECT_EQ(c.max_size, 4096);
    EXPECT_STREQ(c.sb_name, "daqsrv1");
    EXPECT_EQ(c.set_point, 1);
    EXPECT_STREQ(c.subsystem, "diagnostics");
    ASSERT_EQ(c.nbits, 2);
    ASSERT_EQ(c.bits.size(), 2u);
    // Bits are stored in document order, not at the index of their number: bit 3 is the second
    // entry.
    EXPECT_EQ(c.bits[1]->bit, 3);
    EXPECT_STREQ(c.bits[0]->bit_desc, "reading valid");
    EXPECT_STREQ(c.bits[1]->bit_desc, "");
    ASSERT_EQ(c.ndims, 1);
    const dim_descr& d = *c.dims[0];
    EXPECT_STREQ(d.dim_name, "X");
    ASSERT_EQ(d.nstats, 2);
    EXPECT_STREQ(d.stats[1]->stat_name, "RMS");
    EXPECT_STREQ(d.stats[0]->units, "mm");
    const chan_descr_2010& bare = *l.v[1];
    EXPECT_STREQ(bare.prop_name, "BARE");
    EXPECT_EQ(bare.count, 0);
    EXPECT_EQ(bare.nbits, 0);
    EXPECT_TRUE(bare.dims.empty());
}

// Broken texts fail without touching the list; a good one appends.
TYPED_TEST(PlatformChanDescr, RejectsBrokenTexts) {
    owned_list l;
    // One good entry goes in first, so that a failing load which cleared or extended the list
    // would show in the size check.
    ASSERT_EQ(load(table<TypeParam>("<channels><channel prop_name=\"A\"/></channels>"), &l.v), 0);
    ASSERT_EQ(l.v.size(), 1u);
    // The first text is well formed and lacks only its NUL; the others are terminated and wrong in
    // their content.
    const struct {
        const char* what;
        table<TypeParam> t;
    } bad[] = {
        {"not terminated within the table", table<TypeParam>("<channels/>", false)},
        {"malformed", table<TypeParam>("<channels><channel prop_name=\"A\"></channels>")},
        {"unquoted attribute", table<TypeParam>("<channels><channel count=3/></channels>")},
        {"not a description", table<TypeParam>("<devices><channel/></devices>")},
        {"empty", table<TypeParam>("")},
    };
    for (const auto& b : bad) EXPECT_NE(load(b.t, &l.v), 0) << b.what;
    EXPECT_EQ(l.v.size(), 1u);
    table<TypeParam> headless("<channels/>");
    // The text is still in the buffer, but the length now ends where it starts, leaving no room
    // even for a NUL. The load must go by the length.
    reinterpret_cast<TypeParam*>(headless.bytes.data())->length = offsetof(TypeParam, xml);
    EXPECT_NE(load(headless, &l.v), 0);
    EXPECT_NE(velk_load_chan_descr(nullptr, &l.v), 0);
    // Loading appends: one entry from before and two from kDoc make three.
    ASSERT_EQ(load(table<TypeParam>(kDoc), &l.v), 0);
    EXPECT_EQ(l.v.size(), 3u);
    velk_free_chan_descr_list(&l.v);
    EXPECT_TRUE(l.v.empty());
}

}  // namespace
