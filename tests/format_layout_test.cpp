// Pins the file layout the writer produces, byte for byte: a tiny file of
// each generation (one SPECT_FLOAT channel "BPM1" of 2 samples, events 5 and
// 6) is read with big-endian helpers of this file alone, at positions worked
// out by hand from docs/format.md. Nothing here uses the records, velk_bo or
// the library, so a layout mistake shared by writer and readers shows up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_dirs.h"
#include "velk_writer.h"

namespace {

using buf = std::vector<uint8_t>;

uint32_t be32(const buf& b, uint64_t o) {
    return uint32_t(b.at(o)) << 24 | uint32_t(b.at(o + 1)) << 16 | uint32_t(b.at(o + 2)) << 8 | b.at(o + 3);
}
uint64_t be64(const buf& b, uint64_t o) { return uint64_t(be32(b, o)) << 32 | be32(b, o + 4); }
// A table-head word or file position: 4 bytes, or 8 in 2024 files.
uint64_t word(const buf& b, uint64_t o, int w) { return w == 8 ? be64(b, o) : be32(b, o); }
std::string text(const buf& b, uint64_t o) { return std::string(reinterpret_cast<const char*>(&b.at(o))); }

// Positions and field offsets of the tiny file, worked out by hand.
struct layout_case {
    const char* name;
    velk_test::generation gen;
    int w;                      // width of table heads and file positions
    uint64_t size, trailer_at;  // file length, trailer position
    uint64_t sbh, chn, eit, cdt, ecpt, eidt, xcd, ref;  // table and basket positions
    uint64_t evh_pat, sbh_pat, chn_pat, eit_pat, cdt_pat, ecp_pat, eidt_pat, xcd_pat, ref_pat, trl_pat;
    uint32_t evhd_pat;
    uint64_t ref_len;
    uint64_t cdt_off, ecp_off, eidt_off, xcd_off, evhdb_off, srvbb_off, chanb_off;  // in the reference table
    uint64_t cdt_entry_len, cdt_evmask_at, chname_len;  // dictionary entry; channel-header name field
    uint64_t sbh_len, event_len;                        // server-block header; event_length of event 5
};

const layout_case kCases[] = {
    {"legacy", velk_test::generation::legacy, 4, 780, 776, 80, 240, 352, 424, 528, 576, 584, 608,
     0xe0b0e0b2, 0x50b050b2, 0xc0b0c0b2, 0xedaedaf2, 0xdcadcaf2, 0xecbecbf2, 0xe1de1df2, 0x8cd08cd2, 0xf0aef0a2, 0,
     0xffeeffee, 168, 140, 144, 148, 152, 156, 160, 164, 96, 84, 32, 76, 36 + 76 + 44 + 8},
    {"2010", velk_test::generation::g2010, 4, 1828, 1816, 80, 656, 1216, 1288, 1568, 1616, 1624, 1648,
     0xe0b0e0b3, 0x50b050b3, 0xc0b0c0b3, 0xedaedaf3, 0xdcadcaf3, 0xecbecbf3, 0xe1de1df3, 0x8cd08cd3, 0xf0aef0a3,
     0x7a11e0f3, 0xffeeff10, 168, 140, 144, 148, 152, 156, 160, 164, 272, 260, 256, 284, 36 + 284 + 268 + 8},
    {"2024", velk_test::generation::g2024, 8, 2200, 2176, 112, 736, 1304, 1416, 1704, 1792, 1808, 1840,
     0xe0b0e0b4e0b0e0b4, 0x50b050b450b050b4, 0xc0b0c0b4c0b0c0b4, 0xedaedaf4edaedaf4, 0xdcadcaf4dcadcaf4,
     0xecbecbf4ecbecbf4, 0xe1de1df4e1de1df4, 0x8cd08cd48cd08cd4, 0xf0aef0a4f0aef0a4, 0x7a11e0f47a11e0f4,
     0xffeeff24, 336, 280, 288, 296, 304, 312, 320, 328, 272, 260, 256, 304, 48 + 304 + 268 + 8},
};

constexpr uint32_t kStart = 1704067200;

class FormatLayout : public ::testing::TestWithParam<layout_case> {
protected:
    void SetUp() override {
        velk_test::run_spec run;
        run.gen = GetParam().gen;
        run.dir = dir_.path();
        run.events_per_file = 2;
        run.first_event = 5;
        velk_test::channel_spec c;
        c.name = "BPM1";
        c.samples = 2;
        run.channels.push_back(c);
        b_ = velk_test::read_file(velk_test::write_run(run).at(0));
    }
    velk_test::temp_dir dir_;
    buf b_;
};

TEST_P(FormatLayout, TrailerAndReferenceTable) {
    const layout_case& k = GetParam();
    const int w = k.w;
    ASSERT_EQ(b_.size(), k.size);
    if (k.gen == velk_test::generation::legacy) {
        EXPECT_EQ(be32(b_, k.size - 4), k.ref);
    } else {  // pattern, ref_pos, ref_length
        EXPECT_EQ(word(b_, k.trailer_at, w), k.trl_pat);
        EXPECT_EQ(word(b_, k.trailer_at + w, w), k.ref);
        EXPECT_EQ(word(b_, k.trailer_at + 2 * w, w), k.ref_len);
    }
    const uint64_t r = k.ref;
    EXPECT_EQ(word(b_, r, w), k.ref_pat);
    EXPECT_EQ(word(b_, r + w, w), k.ref_len);
    EXPECT_EQ(word(b_, r + 2 * w, w), k.eit);            // eit_pos_ref
    EXPECT_EQ(word(b_, r + 3 * w, w), 0u);                // eite_pos_ref[0]: no UNKNOWN events
    EXPECT_EQ(word(b_, r + 4 * w, w), k.eit + 2 * w);     // eite_pos_ref[1]: the TRIGGER entry
    EXPECT_EQ(word(b_, r + k.cdt_off, w), k.cdt);
    EXPECT_EQ(word(b_, r + k.ecp_off, w), k.ecpt);
    EXPECT_EQ(word(b_, r + k.eidt_off, w), k.eidt);
    EXPECT_EQ(word(b_, r + k.xcd_off, w), k.xcd);
    EXPECT_EQ(word(b_, r + k.evhdb_off, w), 0u);
    EXPECT_EQ(word(b_, r + k.srvbb_off, w), k.sbh);
    EXPECT_EQ(word(b_, r + k.chanb_off, w), k.chn);
}

TEST_P(FormatLayout, TableHeads) {
    const layout_case& k = GetParam();
    const int w = k.w;
    EXPECT_EQ(word(b_, 0, w), k.evh_pat);
    EXPECT_EQ(word(b_, w, w), k.sbh);  // the server-block basket follows directly
    EXPECT_EQ(word(b_, k.sbh, w), k.sbh_pat);
    EXPECT_EQ(word(b_, k.sbh + w, w), 2 * w + 2 * k.sbh_len);
    EXPECT_EQ(word(b_, k.chn, w), k.chn_pat);
    EXPECT_EQ(word(b_, k.chn + w, w), k.eit - k.chn);
    // Event index table: pattern, nevent_types, then the TRIGGER entry.
    EXPECT_EQ(word(b_, k.eit, w), k.eit_pat);
    EXPECT_EQ(word(b_, k.eit + w, w), 1u);
    const uint64_t e = k.eit + 2 * w, info = w == 8 ? 24 : 16, head = w == 8 ? 48 : 32;
    EXPECT_EQ(word(b_, e, w), 1u);                                  // event_type
    EXPECT_EQ(be32(b_, e + w), kStart);                             // event_time_first
    EXPECT_EQ(be32(b_, e + w + 12), 100000u);                       // event_time_last.timelow
    EXPECT_EQ(word(b_, e + w + 16, w), 5u);                         // event_number_first
    EXPECT_EQ(word(b_, e + w + 16 + w, w), 6u);                     // event_number_last
    EXPECT_EQ(word(b_, e + w + 16 + 2 * w, w), head + 2 * info);    // length
    EXPECT_EQ(word(b_, e + head + info + 8, w), 6u);                // second event_info: event number
    EXPECT_EQ(word(b_, e + head + info + 8 + w, w), 2u * w + (w == 8 ? 48 : 36));  // its header position
    // Channel dictionary and its one entry.
    EXPECT_EQ(word(b_, k.cdt, w), k.cdt_pat);
    EXPECT_EQ(word(b_, k.cdt + w, w), 2u * w + k.cdt_entry_len);
    const uint64_t d = k.cdt + 2 * w;
    EXPECT_EQ(be32(b_, d), 1u);                                     // key
    EXPECT_EQ(text(b_, d + 4), "BPM1");
    EXPECT_EQ(be32(b_, d + k.cdt_evmask_at), 1u << 1);              // ev_mask: TRIGGER
    EXPECT_EQ(be32(b_, d + k.cdt_evmask_at + 4), 1u << 6);          // dtype_mask: SPECT_FLOAT
    EXPECT_EQ(be32(b_, d + k.cdt_evmask_at + 8), 2u);               // count
    EXPECT_EQ(word(b_, k.eidt, w), k.eidt_pat);
    EXPECT_EQ(word(b_, k.eidt + w, w), 2u * w);                     // no environment channel
    EXPECT_EQ(word(b_, k.xcd, w), k.xcd_pat);
    EXPECT_EQ(text(b_, k.xcd + 2 * w), "<channels/>\n");
}

TEST_P(FormatLayout, EventServerAndChannelHeaders) {
    const layout_case& k = GetParam();
    const int w = k.w;
    const uint64_t ev = 2 * w;  // first event header
    EXPECT_EQ(be32(b_, ev), k.evhd_pat);
    if (w == 8) {  // pattern, event_type, event_length, event_number, event_time
        EXPECT_EQ(be32(b_, ev + 4), 1u);
        EXPECT_EQ(be64(b_, ev + 8), k.event_len);
        EXPECT_EQ(be64(b_, ev + 16), 5u);
        EXPECT_EQ(be32(b_, ev + 24), kStart);
        EXPECT_EQ(be32(b_, ev + 40), 1u);  // num_svr_block
    } else {       // pattern, event_length, event_number, event_type, event_time
        EXPECT_EQ(be32(b_, ev + 4), k.event_len);
        EXPECT_EQ(be32(b_, ev + 8), 5u);
        EXPECT_EQ(be32(b_, ev + 12), 1u);
        EXPECT_EQ(be32(b_, ev + 16), kStart);
        EXPECT_EQ(be32(b_, ev + 32), 1u);
    }
    const uint64_t sb = k.sbh + 2 * w, nchan = sb + k.sbh_len - (w == 8 ? 8 : 4);
    const uint64_t sb_time = w == 8 ? sb + 24 : sb, sb_server = w == 8 ? sb + 32 : sb + 16;
    if (w == 8) {
        EXPECT_EQ(be64(b_, sb), 0x5eb0c0de5eb0c0deull);
    }
    EXPECT_EQ(be32(b_, sb_time), kStart);
    EXPECT_EQ(word(b_, sb + 8, w), k.event_len - (w == 8 ? 48 : 36));  // ltotal
    EXPECT_EQ(word(b_, w == 8 ? sb + 16 : sb + 12, w), 5u);                           // mpulse
    EXPECT_EQ(text(b_, sb_server), "daqsrv1");
    EXPECT_EQ(be32(b_, nchan), 1u);
    // Pointer table entry 0 of column 0, then the channel header it names.
    EXPECT_EQ(word(b_, k.ecpt, w), k.ecp_pat);
    EXPECT_EQ(word(b_, k.ecpt + 2 * w, w), 2u);  // maxev
    const uint64_t p = k.ecpt + 3 * w, chhd = k.chn + 2 * w, data = chhd + k.chname_len + 12;
    EXPECT_EQ(word(b_, p, w), ev);
    EXPECT_EQ(word(b_, p + w, w), sb);
    EXPECT_EQ(word(b_, p + 2 * w, w), chhd);
    EXPECT_EQ(word(b_, p + 3 * w, w), data);
    EXPECT_EQ(text(b_, chhd), "BPM1");
    EXPECT_EQ(be32(b_, chhd + k.chname_len), 6u);            // dtype
    EXPECT_EQ(be32(b_, chhd + k.chname_len + 4), 0u);        // error: plain
    EXPECT_EQ(be32(b_, chhd + k.chname_len + 8), k.chname_len + 12 + 8);  // ldata
    EXPECT_EQ(be32(b_, data), 0x40a00000u);                   // 5.0f: event 5, sample 0
    EXPECT_EQ(be32(b_, data + 4), 0x40a80000u);               // 5.25f: sample 1
    EXPECT_EQ(be32(b_, data + 8 + k.chname_len + 12), 0x40c00000u);  // 6.0f: event 6, sample 0
}

INSTANTIATE_TEST_SUITE_P(Generations, FormatLayout, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<layout_case>& i) {
                             return std::string("gen_") + i.param.name;
                         });

}  // namespace
