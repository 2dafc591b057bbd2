// Event decode through the channel reader, for every generation: each block
// kind (plain, zlib, LZO; spectra, device blocks, generic spectra, images,
// slow blocks) comes out in host order with the writer's content, the
// subchannel rules, and every outcome of a damaged event.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "byte_order.h"
#include "event_util.h"
#include "read_chan_test_support.h"

namespace {

using namespace rc_test;

// One channel to write and what a reader opened on it with `subchan` must hand out. In DEV4_ZLIB_2
// the reader asks for member 2 of a four-member float block and gets a single float channel: low
// half VELK_BLOCK_SPECT_FLOAT, high half VELK_BLOCK_DEV_FLOAT_4, samples of member 2 alone.
struct block_case {
    const char* name;
    int type;
    compression comp;
    int subchan;
    int members;       // device members or generic-spectrum groups; 0: default
    int out_type;      // low 16 bits of the decoded dtype
    int device_type;   // high 16 bits: the device block's type after an extraction, 0 when none
    int member;        // the member the data hold (whole blocks: -1)
};

// Spectra, device blocks and the subchannel rules: a compressed single
// channel with subchannel 0 goes through the extraction, a plain one does
// not; a generic spectrum is multi-channel here (not in legacy, see below).
const block_case kBlocks[] = {
    {"F_PLAIN", VELK_BLOCK_SPECT_FLOAT, compression::plain, -1, 0, VELK_BLOCK_SPECT_FLOAT, 0, -1},
    {"F_ZLIB", VELK_BLOCK_SPECT_FLOAT, compression::zlib, -1, 0, VELK_BLOCK_SPECT_FLOAT, 0, -1},
    {"I16_LZO", VELK_BLOCK_SPECT_INT16, compression::lzo, -1, 0, VELK_BLOCK_SPECT_INT16, 0, -1},
    {"D_ZLIB", VELK_BLOCK_SPECT_DOUBLE, compression::zlib, -1, 0, VELK_BLOCK_SPECT_DOUBLE, 0, -1},
    {"I32_PLAIN", VELK_BLOCK_SPECT_INT32, compression::plain, -1, 0, VELK_BLOCK_SPECT_INT32, 0, -1},
    {"DEV4_WHOLE", VELK_BLOCK_DEV_FLOAT_4, compression::plain, -1, 0, VELK_BLOCK_DEV_FLOAT_4, 0, -1},
    {"DEV4_ZLIB_2", VELK_BLOCK_DEV_FLOAT_4, compression::zlib, 2, 0, VELK_BLOCK_SPECT_FLOAT, VELK_BLOCK_DEV_FLOAT_4, 2},
    {"DEV2_PLAIN_1", VELK_BLOCK_DEV_INT16_2, compression::plain, 1, 0, VELK_BLOCK_SPECT_INT16, VELK_BLOCK_DEV_INT16_2, 1},
    {"DEV8_LZO_7", VELK_BLOCK_DEV_INT32_8, compression::lzo, 7, 0, VELK_BLOCK_SPECT_INT32, VELK_BLOCK_DEV_INT32_8, 7},
    {"F_ZLIB_SUB0", VELK_BLOCK_SPECT_FLOAT, compression::zlib, 0, 0, VELK_BLOCK_SPECT_FLOAT, VELK_BLOCK_SPECT_FLOAT, 0},
    {"F_PLAIN_SUB0", VELK_BLOCK_SPECT_FLOAT, compression::plain, 0, 0, VELK_BLOCK_SPECT_FLOAT, 0, -1},
    {"GEN_WHOLE", VELK_BLOCK_GENERIC_SPECT, compression::zlib, -1, 3, VELK_BLOCK_GENERIC_SPECT, 0, -1},
    {"GEN_PLAIN_1", VELK_BLOCK_GENERIC_SPECT, compression::plain, 1, 3, VELK_BLOCK_GENERIC_SPECT,
     VELK_BLOCK_GENERIC_SPECT, 1},
};

// Shared checks for the typed tests; the fixture holds no state, and each test builds its own
// loaded_file and readers. expect_block checks a decoded header first and then hands the samples
// to expect_samples, which compares them with the values the writer computes from event, member
// and sample index.
template <class G>
class EventDecodeTest : public ::testing::Test {
protected:
    using R = velk_daq_read_chan_t<G>;
    using E = typename G::channel_entry;
    // A block's ldata counts these header bytes as well as the data behind them.
    static constexpr uint32_t H = G::chan_header_size;

    // Each row becomes a channel under the row's own name, by which the tests find it again. The 5
    // samples are the same 5 that expect_block counts with, so the two must change together.
    static std::vector<channel_spec> block_channels() {
        std::vector<channel_spec> v;
        for (const block_case& b : kBlocks) {
            channel_spec c = chan(b.name, b.type, b.comp);
            c.members = b.members;
            c.samples = 5;
            v.push_back(c);
        }
        return v;
    }

    // Samples of `member` of a block of single type t; `base` is the index of
    // that member's first sample in the decoded data.
    static void expect_samples(int t, const unsigned char* d, uint64_t e, int member, size_t base, int n) {
        for (int i = 0; i < n; ++i) {
            // The position in the data and the sample's own index differ in whole blocks. Sample 3
            // of member 2 lies at 10 + 3 = 13 in a whole block of 5 samples per member, but at 3
            // once member 2 has been extracted.
            const size_t k = base + i;
            switch (t) {
            case VELK_BLOCK_SPECT_FLOAT: EXPECT_EQ(value_at<float>(d, k), velk_test::expected_float(e, member, i)); break;
            case VELK_BLOCK_SPECT_DOUBLE: EXPECT_EQ(value_at<double>(d, k), velk_test::expected_double(e, member, i)); break;
            case VELK_BLOCK_SPECT_INT16: EXPECT_EQ(value_at<int16_t>(d, k), velk_test::expected_int16(e, member, i)); break;
            case VELK_BLOCK_SPECT_INT32: EXPECT_EQ(value_at<int32_t>(d, k), velk_test::expected_int32(e, member, i)); break;
            // FAIL() returns from the function, so an unhandled type is reported once and not for
            // each sample.
            default: FAIL() << "no check for type " << t;
            }
        }
    }

    // Gives the sample type of a device block's members. The range tests need the type codes
    // between the first and last name of each family to belong to that family. Other types come
    // back unchanged, and expect_samples reports those it has no check for.
    static int single_type(int t) {
        if (t >= VELK_BLOCK_DEV_FLOAT_2 && t <= VELK_BLOCK_DEV_FLOAT_8) return VELK_BLOCK_SPECT_FLOAT;
        if (t >= VELK_BLOCK_DEV_INT16_2 && t <= VELK_BLOCK_DEV_INT16_8) return VELK_BLOCK_SPECT_INT16;
        if (t == VELK_BLOCK_DEV_INT32_4 || t == VELK_BLOCK_DEV_INT32_8) return VELK_BLOCK_SPECT_INT32;
        return t;
    }

    // The ASSERT leaves only this function, so after a missing header the caller goes on with the
    // next event.
    void expect_block(const block_case& b, const E* e, int members) {
        const auto* h = header_of<G>(e);
        ASSERT_NE(h, nullptr);
        const uint64_t ev = e->event_id.event_number;
        const unsigned char* d = data_of<G>(e);
        // The decoded data must follow the header directly in memory, as they do in a file.
        EXPECT_EQ(d, reinterpret_cast<const unsigned char*>(h) + H);
        // A block that has been unpacked must no longer carry the compression flag, or a later
        // user would take its plain data for packed.
        EXPECT_EQ(h->error & VELK_CHAN_ZIP_FLAG, 0u);
        EXPECT_EQ(int(h->dtype & 0xffff), b.out_type);
        EXPECT_EQ(int(h->dtype >> 16), b.device_type);
        // An extraction shows in the name too: DEV4_ZLIB_2 read with subchannel 2 comes out as
        // DEV4_ZLIB_2:2, while a whole block keeps the bare channel name.
        const std::string name = b.device_type != 0 ? std::string(b.name) + ":" + std::to_string(b.subchan) : b.name;
        EXPECT_STREQ(h->chname, name.c_str());
        if (b.type == VELK_BLOCK_GENERIC_SPECT) {
            // A generic spectrum has its own head before the samples, already in host order here.
            // Extraction leaves one group in it.
            const auto* g = reinterpret_cast<const velk_generic_spect_head*>(d);
            EXPECT_EQ(g->ndata, 5);
            EXPECT_EQ(g->groups, b.member >= 0 ? 1 : members);
            // After an extraction the loop runs once, with base 0, yet the expected values are
            // those of group b.member. In a whole block group 2 starts at index 10.
            for (int m = 0; m < g->groups; ++m)
                expect_samples(VELK_BLOCK_SPECT_FLOAT, d + sizeof *g, ev, b.member >= 0 ? b.member : m, m * 5, 5);
            return;
        }
        // Extracted data start with the wanted member, hence base 0.
        if (b.member >= 0) return expect_samples(b.out_type, d, ev, b.member, 0, 5);
        // Whole device blocks hold all samples of one member before those of the next, so member m
        // starts at m * 5.
        for (int m = 0; m < members; ++m) expect_samples(single_type(b.type), d, ev, m, m * 5, 5);
    }
};

TYPED_TEST_SUITE(EventDecodeTest, all_generations);

TYPED_TEST(EventDecodeTest, EveryBlockKindDecodesToTheWrittenContent) {
    using G = TypeParam;
    // All rows share one file, so each reader must also pick its channel out from among the
    // others.
    loaded_file<G> f(TestFixture::block_channels(), 6);
    ASSERT_EQ(f.load(), 0);
    for (const block_case& b0 : kBlocks) {
        SCOPED_TRACE(b0.name);
        // The table is const, so legacy changes a copy. With device_type 0 and member -1,
        // GEN_PLAIN_1 is then expected under its plain name with all 3 groups.
        block_case b = b0;
        // Legacy knows no generic spectrum in its subchannel rule: the plain
        // block stays whole.
        if (G::is_legacy && b.type == VELK_BLOCK_GENERIC_SPECT) b.device_type = 0, b.member = -1;
        // The reader is given a pointer to the table set, so f is declared outside the loop and
        // outlives every reader.
        typename TestFixture::R r(&f.set, b.name, b.subchan);
        ASSERT_EQ(start_and_wait(r), 0);
        // True only when no event was lost; the damage test below expects false as soon as one is
        // missing.
        EXPECT_TRUE(r.is_done());
        // Rows that leave members at 0 take the count from the library's type table. The result is
        // used unchecked, so a new row needs either a type listed there or its own count.
        const int members = b.members > 0 ? b.members : velk_data_type(b.type)->channels;
        for (uint64_t ev : f.channel(b.name).events) {
            const auto* e = by_number(r, ev);
            ASSERT_NE(e, nullptr) << ev;
            EXPECT_EQ(e->event_id.event_number, ev);
            TestFixture::expect_block(b, e, members);
        }
        r.clean();
    }
}

TYPED_TEST(EventDecodeTest, WholeBlocksKeepTheirLengthAndHeaders) {
    using G = TypeParam;
    loaded_file<G> f({chan("RAW", VELK_BLOCK_SPECT_FLOAT, compression::lzo)}, 4);
    ASSERT_EQ(f.load(), 0);
    typename TestFixture::R r(&f.set, "RAW", -1);
    ASSERT_EQ(start_and_wait(r), 0);
    const velk_test::channel_layout& c = f.channel("RAW");
    for (size_t n = 0; n < c.events.size(); ++n) {
        const auto* e = by_number(r, c.events[n]);
        ASSERT_NE(e, nullptr);
        // The block is LZO-packed in the file, but the decoded length must count the unpacked
        // data: header plus data_len.
        EXPECT_EQ(header_of<G>(e)->ldata, TestFixture::H + c.data_len);
        // In a delivered entry these fields hold memory addresses and no longer file positions.
        // They are integers, so the cast goes through uintptr_t.
        const auto* eh = reinterpret_cast<const typename G::event_header*>(uintptr_t(e->sbchdata[0].evhd));
        const auto* sb = reinterpret_cast<const typename G::serv_block_head*>(uintptr_t(e->sbchdata[0].sbhd));
        EXPECT_EQ(eh->event_number, c.events[n]);
        EXPECT_EQ(eh->event_type, 1);  // TRIGGER, the fast channels' default
        EXPECT_EQ(eh->event_time.timeup, velk_test::event_time(f.run, c.events[n]).timeup);
        EXPECT_EQ(sb->mpulse, int64_t(c.events[n]));
        EXPECT_STREQ(sb->server, "daqsrv1");
        // One channel fills slot 0 only. A chhd of 0 marks a slot as empty, which is also how the
        // damage test tells an event without data.
        for (size_t k = 1; k < 8; ++k) EXPECT_EQ(e->sbchdata[k].chhd, 0u);
    }
    r.clean();
}

TYPED_TEST(EventDecodeTest, ImagePixelsStayInFileOrder) {
    using G = TypeParam;
    // Three rows of five pixels, two bytes each: width and height differ, so swapped axes would
    // show.
    channel_spec cam = chan("CAM", VELK_BLOCK_IMAGE, compression::zlib);
    cam.width = 5;
    cam.height = 3;
    cam.bpp = 2;
    loaded_file<G> f({cam}, 3);
    ASSERT_EQ(f.load(), 0);
    typename TestFixture::R r(&f.set, "CAM", -1);
    ASSERT_EQ(start_and_wait(r), 0);
    for (uint64_t ev : f.channel("CAM").events) {
        const auto* e = by_number(r, ev);
        ASSERT_NE(e, nullptr);
        const unsigned char* d = data_of<G>(e);
        velk_image_frame_head fh;  // the data are only 4-byte aligned behind a 268-byte header
        memcpy(&fh, d, sizeof fh);
        EXPECT_EQ(fh.w & 0xffff, 5);
        // The frame head is in host order, unlike the pixels behind it.
        EXPECT_EQ(fh.event_nm, ev);
        const unsigned char* px = d + sizeof fh;
        // Rows follow each other without padding, and each pixel is still big-endian. The last
        // one, x 4 and y 2, lies at byte 2 * (2 * 5 + 4) = 28 of 30.
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x)
                EXPECT_EQ(velk_bo::load_be16(px + 2 * (y * 5 + x)), velk_test::expected_pixel(ev, x, y, 2));
    }
    r.clean();
}

// Environment, update, run-begin and run-end blocks all come out as update
// blocks carrying the channel name and the writer's slow values.
TYPED_TEST(EventDecodeTest, SlowBlocksBecomeUpdateBlocks) {
    using G = TypeParam;
    using U = typename G::upd_block;
    const int slow_types[] = {VELK_ENV_BLOCK, VELK_UPD_BLOCK, VELK_BOR_BLOCK, VELK_EOR_BLOCK};
    std::vector<channel_spec> chans;
    // The type code in the name keeps the four channels apart and lets the loop below build the
    // same name again.
    for (int t : slow_types) chans.push_back(chan("SLOW" + std::to_string(t), t));
    loaded_file<G> f(chans, 4);
    ASSERT_EQ(f.load(), 0);
    for (int t : slow_types) {
        const std::string name = "SLOW" + std::to_string(t);
        SCOPED_TRACE(name);
        typename TestFixture::R r(&f.set, name.c_str(), -1);
        ASSERT_EQ(start_and_wait(r), 0);
        for (uint64_t ev : f.channel(name).events) {
            const auto* e = by_number(r, ev);
            ASSERT_NE(e, nullptr);
            const auto* h = header_of<G>(e);
            // The four block types all turn into the generation's one update type, so the original
            // type can no longer be read from the header.
            EXPECT_EQ(h->dtype, G::upd_type);
            EXPECT_EQ(h->ldata, TestFixture::H + sizeof(U));
            const U* u = reinterpret_cast<const U*>(data_of<G>(e));
            // The expected values depend on the run and the event, not on the channel, so upd_prop
            // is the check that ties a block to its channel.
            const velk_test::slow_value v = velk_test::expected_slow(f.run, ev);
            EXPECT_STREQ(u->upd_prop, name.c_str());
            EXPECT_EQ(u->upd_ch_status, v.status);
            EXPECT_EQ(u->upd_ch_time.timeup, v.time.timeup);
            EXPECT_EQ(u->upd_ch_time.timelow, v.time.timelow);
            EXPECT_EQ(u->upd_ch_data, v.value);
        }
        r.clean();
    }
}

// ------------------------------------------------------------ outcomes -----

enum class state { decoded, no_data, missing };

// One damaged event (index 3 of 8), decoded by a single worker so that the
// events after an "end" are visibly left undecoded.
struct damage_case {
    const char* label;
    compression comp;
    // Changes the file on disk after it is written and before it is loaded. H lets a case address
    // header fields from the header's end: the type at H - 12, the error word with the compression
    // flag at H - 8, the length at H - 4.
    std::function<void(const velk_test::file_layout&, const velk_test::channel_layout&, uint64_t H)> damage;
    state at_damage[3];  // legacy, 2010, 2024
    // Whether the worker stops at the damage; if so, the events after it are expected missing as
    // well.
    bool worker_ends[3];
    // Text that must occur in what the reader prints; null skips the check.
    const char* message;
};

// Entry 3 of 0 to 7 has neighbours on both sides, with room to move a pointer one or two entries
// on and back to an entry that is not adjacent.
const uint64_t kHit = 3;

// Cases with compressed data poke the 12-byte zip header at c.data: the compressor word at 0, the
// original length at 4, the compressed length at 8, and the packed stream from 12 on.
std::vector<damage_case> damage_cases() {
    using L = velk_test::file_layout;
    using C = velk_test::channel_layout;
    auto flags = [](uint32_t v) {
        // v is captured by value because the returned function is run after flags() has ended.
        return [v](const L& f, const C& c, uint64_t) { velk_test::poke_be32(f.path, int64_t(c.data[kHit]), v); };
    };
    // The damaged entry's channel pointer moved onto entry k's block: the
    // damaged event is lost, and only it.
    auto chhd_onto = [](const char* label, compression comp, uint64_t k, const char* message) {
        return damage_case{label, comp,
                           [k](const L& f, const C& c, uint64_t) {
                               // Channel index 0 is the file's only channel. Entry k keeps its own
                               // pointer, so two entries now name one block.
                               velk_test::set_ecpt_entry(f, 0, kHit, velk_test::ecpt_field::chhd, c.chhd[k]);
                           },
                           {state::missing, state::missing, state::missing}, {false, false, false}, message};
    };
    return {
        {"unknown compressor", compression::zlib, flags(4), {state::missing, state::missing, state::missing},
         {false, false, false}, "Unknown unzipper: 0x4!!! exiting tid:"},
        {"both compressor bits mean zlib", compression::zlib, flags(3), {state::decoded, state::decoded, state::decoded},
         {false, false, false}, nullptr},
        {"size mismatch", compression::lzo,
         [](const L& f, const C& c, uint64_t) {
             // The stream is untouched and still unpacks to data_len bytes, 8 fewer than the
             // header now claims.
             velk_test::poke_be32(f.path, int64_t(c.data[kHit] + 4), uint32_t(c.data_len + 8));
         },
         {state::missing, state::missing, state::missing}, {false, false, false}, "!= unzip size"},
        {"failed decompression", compression::zlib,
         [](const L& f, const C& c, uint64_t) {
             // Damage starts behind the zip header, so the lengths stay right and the decompressor
             // itself has to fail.
             velk_test::corrupt(f.path, int64_t(c.data[kHit] + 12), {0xff, 0xff, 0xff, 0xff, 0xff, 0xff});
         },
         {state::missing, state::missing, state::missing}, {false, false, false}, "Failed to uncompress PID"},
        {"length beyond the int range", compression::zlib,
         [](const L& f, const C& c, uint64_t) {
             // Read as a signed 32-bit int this is -16.
             velk_test::poke_be32(f.path, int64_t(c.data[kHit] + 4), 0xfffffff0u);
         },
         {state::missing, state::missing, state::missing}, {false, false, false}, "skipped"},
        {"compressed length beyond the basket", compression::lzo,
         [](const L& f, const C& c, uint64_t) {
             // Still positive as an int, so a sign test would not stop it; the length has to be
             // compared with the basket.
             velk_test::poke_be32(f.path, int64_t(c.data[kHit] + 8), 0x7ffffff0u);
         },
         {state::missing, state::missing, state::missing}, {false, false, false}, "skipped"},
        // 38 is no known type, but its bit (38 & 31) is the channel's own.
        {"unknown type in a compressed block", compression::zlib,
         [](const L& f, const C& c, uint64_t H) {
             // 38 & 31 is 6, so a test of the type bit alone would let this code through.
             velk_test::poke_be32(f.path, int64_t(c.chhd[kHit] + H - 12), 38);  // dtype
         },
         {state::missing, state::missing, state::missing}, {false, false, false},
         "channel type is not a sub-block type code"},
        {"unknown type in a plain block", compression::plain,
         [](const L& f, const C& c, uint64_t H) { velk_test::poke_be32(f.path, int64_t(c.chhd[kHit] + H - 12), 38); },
         {state::missing, state::missing, state::missing}, {false, false, false},
         "channel type is not a sub-block type code"},
        {"type with bits in its upper half", compression::plain,
         [](const L& f, const C& c, uint64_t H) {
             // The lower half is the channel's right type. The upper half is where a decoded
             // header names the device block after an extraction, so a file must not bring bits of
             // its own there.
             velk_test::poke_be32(f.path, int64_t(c.chhd[kHit] + H - 12), 0x10000u | VELK_BLOCK_SPECT_FLOAT);
         },
         {state::missing, state::missing, state::missing}, {false, false, false},
         "channel type is not a sub-block type code"},
        {"plain length beyond the basket", compression::plain,
         [](const L& f, const C& c, uint64_t H) {
             velk_test::poke_be32(f.path, int64_t(c.chhd[kHit] + H - 4), 0x7ffffff0u);
         },
         {state::missing, state::missing, state::missing}, {false, false, false}, "skipped"},
        {"channel header outside the file", compression::zlib,
         [](const L& f, const C&, uint64_t) { velk_test::set_ecpt_entry(f, 0, kHit, velk_test::ecpt_field::chhd, 0x7ffffff0u); },
         {state::missing, state::missing, state::missing}, {false, false, false}, "skipped"},
        {"event header outside its basket", compression::plain,
         [](const L& f, const C&, uint64_t) {
             // The position is inside the file but in the server block basket, so a test against
             // the file size would not be enough.
             velk_test::set_ecpt_entry(f, 0, kHit, velk_test::ecpt_field::evhd, f.sbh_basket.pos + 8);
         },
         {state::missing, state::missing, state::missing}, {false, false, false}, "skipped"},
        {"event number changed to the next event's", compression::plain,
         [](const L& f, const C& c, uint64_t) {
             // The number is 8 bytes wide at offset 16 in a 2024 event header and 4 bytes at
             // offset 8 in the other two.
             const uint64_t at = f.records[kHit].evhd;
             if (f.gen == velk_test::generation::g2024) velk_test::poke_be64(f.path, int64_t(at + 16), c.events[kHit] + 1);
             else velk_test::poke_be32(f.path, int64_t(at + 8), uint32_t(c.events[kHit] + 1));
         },
         {state::missing, state::missing, state::missing}, {false, false, false},
         "event number or time disagrees with the event index table"},
        {"event time changed", compression::lzo,
         [](const L& f, const C&, uint64_t) {
             // The event number stays right, so the time alone has to give the change away.
             const uint64_t at = f.records[kHit].evhd + (f.gen == velk_test::generation::g2024 ? 28 : 20);
             velk_test::poke_be32(f.path, int64_t(at), 999999);
         },
         {state::missing, state::missing, state::missing}, {false, false, false},
         "event number or time disagrees with the event index table"},
        {"event header pointer moved into a header", compression::zlib,
         [](const L& f, const C&, uint64_t) {
             // 12 bytes on is still inside the event header basket, so the range test passes; what
             // fails is that no event is listed as starting there.
             velk_test::set_ecpt_entry(f, 0, kHit, velk_test::ecpt_field::evhd, f.records[kHit].evhd + 12);
         },
         {state::missing, state::missing, state::missing}, {false, false, false},
         "event header lies where the event index table lists none"},
        {"channel type changed to a slow type", compression::plain,
         [](const L& f, const C& c, uint64_t H) {
             // The header size picks the code here: VELK_BOR_BLOCK for a 44-byte header,
             // VELK_BOR_BLOCK_2010 for a longer one.
             velk_test::poke_be32(f.path, int64_t(c.chhd[kHit] + H - 12), H == 44 ? VELK_BOR_BLOCK : VELK_BOR_BLOCK_2010);
         },
         {state::missing, state::missing, state::missing}, {false, false, false},
         "channel type is not one the dictionary records for the channel"},
        {"channel type changed to another sample type", compression::lzo,
         [](const L& f, const C& c, uint64_t H) {
             // A known type, unlike 38, so only the comparison with the channel's dictionary entry
             // can refuse it.
             velk_test::poke_be32(f.path, int64_t(c.chhd[kHit] + H - 12), VELK_BLOCK_SPECT_DOUBLE);
         },
         {state::missing, state::missing, state::missing}, {false, false, false},
         "channel type is not one the dictionary records for the channel"},
        {"block length grown", compression::plain,
         [](const L& f, const C& c, uint64_t H) {
             // 156 is 39 floats, so the data still hold whole samples and only the next block's
             // position shows the overlap.
             velk_test::poke_be32(f.path, int64_t(c.chhd[kHit] + H - 4), uint32_t(c.block_len[kHit] + 156));
         },
         {state::missing, state::missing, state::missing}, {false, false, false},
         "channel block runs into the next block of the channel"},
        {"block length shrunk by a sample", compression::plain,
         [](const L& f, const C& c, uint64_t H) {
             // One float less still leaves whole samples; the sign is a 4-byte gap before the next
             // block.
             velk_test::poke_be32(f.path, int64_t(c.chhd[kHit] + H - 4), uint32_t(c.block_len[kHit] - 4));
         },
         {state::missing, state::missing, state::missing}, {false, false, false},
         "channel block ends short of the next block of the channel"},
        // Two entries then point to one block; only the moved pointer's
        // entry may go, and its neighbours' packing tells which one moved.
        chhd_onto("channel pointer moved onto the next entry's block", compression::lzo, kHit + 1,
                  "channel block is the block of the channel's next entry"),
        chhd_onto("channel pointer moved back onto the previous entry's block", compression::zlib, kHit - 1,
                  "channel block ends short of the next block of the channel"),
        // Blocks lie in entry order: a pointer moved past a neighbour's block
        // costs only its own entry.
        chhd_onto("channel pointer moved back onto the first entry's block", compression::zlib, 0,
                  "channel block lies out of order among the channel's blocks"),
        chhd_onto("channel pointer moved forward onto a later entry's block", compression::lzo, kHit + 2,
                  "channel block lies out of order among the channel's blocks"),
        {"block length cut inside a sample", compression::plain,
         [](const L& f, const C& c, uint64_t H) {
             // Half a float is left over. The block also ends short of its neighbour, but the
             // message expected is the one about sample size.
             velk_test::poke_be32(f.path, int64_t(c.chhd[kHit] + H - 4), uint32_t(c.block_len[kHit] - 2));
         },
         {state::missing, state::missing, state::missing}, {false, false, false},
         "data length does not fit the channel type"},
        {"zip header length disagrees with the block", compression::zlib,
         [](const L& f, const C& c, uint64_t H) {
             // The right value is the block length less the channel header and the 12 bytes of zip
             // header; this is 4 more.
             velk_test::poke_be32(f.path, int64_t(c.data[kHit] + 8), uint32_t(c.block_len[kHit] - H - 12 + 4));
         },
         {state::missing, state::missing, state::missing}, {false, false, false},
         "zip header disagrees with the block length"},
        {"original length beyond any expansion of the data", compression::zlib,
         [](const L& f, const C& c, uint64_t) {
             // 1 GiB fits an int, so unlike 0xfffffff0 it has to be weighed against the amount of
             // packed data.
             velk_test::poke_be32(f.path, int64_t(c.data[kHit] + 4), 0x40000000u);
         },
         {state::missing, state::missing, state::missing}, {false, false, false},
         "original length exceeds what its data can expand to"},
        {"compression flag cleared (zlib)", compression::zlib,
         [](const L& f, const C& c, uint64_t H) { velk_test::poke_be32(f.path, int64_t(c.chhd[kHit] + H - 8), 0); },
         {state::missing, state::missing, state::missing}, {false, false, false},
         "channel block is compressed, but its header says plain"},
        {"compression flag cleared (LZO)", compression::lzo,
         [](const L& f, const C& c, uint64_t H) { velk_test::poke_be32(f.path, int64_t(c.chhd[kHit] + H - 8), 0); },
         {state::missing, state::missing, state::missing}, {false, false, false},
         "channel block is compressed, but its header says plain"},
        {"server block outside its basket", compression::plain,
         [](const L& f, const C&, uint64_t) { velk_test::set_ecpt_entry(f, 0, kHit, velk_test::ecpt_field::sbhd, 1); },
         {state::missing, state::missing, state::missing}, {false, false, false}, "skipped"},
    };
}

template <class G>
int gen_index() {
    // The order must match the columns of at_damage and worker_ends: legacy, 2010, 2024.
    return G::is_legacy ? 0 : G::is_2010 ? 1 : 2;
}

TYPED_TEST(EventDecodeTest, DamagedEventOutcomes) {
    using G = TypeParam;
    for (const damage_case& d : damage_cases()) {
        SCOPED_TRACE(d.label);
        // A new file for each case, so that damage does not add up.
        loaded_file<G> f({chan("Z", VELK_BLOCK_SPECT_FLOAT, d.comp)}, 8);
        d.damage(f.layout, f.channel("Z"), TestFixture::H);
        ASSERT_EQ(f.load(), 0);
        typename TestFixture::R r(&f.set, "Z", -1);
        r.set_number_of_threads(1);
        testing::internal::CaptureStdout();
        const int rc = start_and_wait(r);
        // Taken back before the ASSERT below, which could otherwise leave the test with the
        // capture still open.
        const std::string printed = testing::internal::GetCapturedStdout();
        // A damaged event does not make the start fail; the loss shows only in the lookups and in
        // is_done().
        ASSERT_EQ(rc, 0);
        if (d.message != nullptr) {
            EXPECT_NE(printed.find(d.message), std::string::npos) << printed;
        }
        const int g = gen_index<G>();
        const std::vector<uint64_t>& evs = f.channel("Z").events;
        for (size_t n = 0; n < evs.size(); ++n) {
            const auto* e = by_number(r, evs[n]);
            // With kHit 3, events 0 to 2 must be decoded, event 3 takes the row's state, and 4 to
            // 7 are decoded unless the worker ended.
            state want = n < kHit ? state::decoded : n == kHit ? d.at_damage[g]
                                                              : (d.worker_ends[g] ? state::missing : state::decoded);
            const state got = e == nullptr ? state::missing : e->sbchdata[0].chhd == 0 ? state::no_data : state::decoded;
            EXPECT_EQ(int(got), int(want)) << "event index " << n;
            if (e != nullptr) {
                EXPECT_NE(e->sbchdata[0].evhd, 0u);
                EXPECT_NE(e->sbchdata[0].sbhd, 0u);
                // Data and channel header are set together or not at all.
                EXPECT_EQ(e->sbchdata[0].data == 0, e->sbchdata[0].chhd == 0);
            }
        }
        // Among the rows above this is true only where both compressor bits are set, since that
        // event still decodes.
        EXPECT_EQ(r.is_done(), !d.worker_ends[g] && d.at_damage[g] != state::missing);
        r.clean();
    }
}

// The last entry has no next block to show its own short: a pointer moved
// back onto an earlier block must still cost only that entry.
TYPED_TEST(EventDecodeTest, ALastPointerMovedBackCostsOnlyItsEvent) {
    using G = TypeParam;
    struct moved { const char* label; size_t onto; const char* message; };
    for (const moved m : {moved{"onto the previous entry's block", 6, "the block of the channel's previous entry"},
                          moved{"onto the first entry's block", 0, "out of order among the channel's blocks"}}) {
        SCOPED_TRACE(m.label);
        loaded_file<G> f({chan("Z", VELK_BLOCK_SPECT_FLOAT, compression::zlib)}, 8);
        const velk_test::channel_layout& c = f.channel("Z");
        // Entry 7 is the last of eight.
        velk_test::set_ecpt_entry(f.layout, 0, 7, velk_test::ecpt_field::chhd, c.chhd[m.onto]);
        ASSERT_EQ(f.load(), 0);
        typename TestFixture::R r(&f.set, "Z", -1);
        r.set_number_of_threads(1);
        testing::internal::CaptureStdout();
        ASSERT_EQ(start_and_wait(r), 0);
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_NE(printed.find(m.message), std::string::npos) << printed;
        // The entry that rightly owns the shared block, 6 or 0, must still be found along with the
        // rest; only entry 7 may be gone.
        for (size_t n = 0; n < c.events.size(); ++n) EXPECT_EQ(by_number(r, c.events[n]) != nullptr, n < 7) << n;
        r.clean();
    }
}

// A pointer moved onto the next event's header: the event index agrees with
// that header, but two entries of the channel now share it, so both go and
// neither block comes under the wrong number.
TYPED_TEST(EventDecodeTest, TwoEntriesSharingAnEventHeaderAreBothSkipped) {
    loaded_file<TypeParam> f({chan("Z", VELK_BLOCK_SPECT_FLOAT, compression::plain)}, 8);
    // Entry 4 keeps its pointer, so entries 3 and 4 both name event 4's header.
    velk_test::set_ecpt_entry(f.layout, 0, kHit, velk_test::ecpt_field::evhd, f.layout.records[kHit + 1].evhd);
    ASSERT_EQ(f.load(), 0);
    typename TestFixture::R r(&f.set, "Z", -1);
    testing::internal::CaptureStdout();
    ASSERT_EQ(start_and_wait(r), 0);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("event number is out of step with the channel's neighbouring entries"), std::string::npos)
        << printed;
    const std::vector<uint64_t>& evs = f.channel("Z").events;
    for (size_t n = 0; n < evs.size(); ++n) {
        const auto* e = by_number(r, evs[n]);
        if (n == kHit || n == kHit + 1) {
            EXPECT_EQ(e, nullptr) << n;
        } else {
            ASSERT_NE(e, nullptr) << n;
            // The first sample depends on the event number, so this also shows that the remaining
            // events carry their own blocks.
            EXPECT_EQ(value_at<float>(data_of<TypeParam>(e), 0), velk_test::expected_float(evs[n], 0, 0));
        }
    }
    r.clean();
}

}  // namespace
