// Damaged-file sweeps over a small valid file of each generation: the file
// cut short at points spread over every basket, every table and the trailer;
// single bytes of every table and basket head changed; and positions in a
// few pointer-table entries moved outside the file. Last, a valid layout that
// puts a basket head across a page boundary.
//
// Each case either fails to load with a table-set code (and leaves the set
// empty), or loads, and then a channel reader on every channel yields only
// events whose decoded data equal what the writer wrote. A moved pointer
// costs exactly its own event (or, for the first event's channel header,
// which locates the channel basket, that channel in this file).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "../fuzz/harness_read_chan.h"
#include "read_chan_test_support.h"
#include "velk_file_get_tables_2024.h"

namespace {

using velk_test::channel_layout;
using velk_test::table_id;

// What a case showed: the load result, and per channel the reader's start
// result and the number of its events found and checked.
struct outcome {
    int load = 0;
    std::vector<int> start;
    std::vector<size_t> found;
};

template <class G>
class DamageSweep : public ::testing::Test {
protected:
    using set_t = velk_file_get_tables_t<G>;
    using reader_t = velk_daq_read_chan_t<G>;
    using entry_t = typename G::channel_entry;
    static constexpr uint32_t H = G::chan_header_size;
    static constexpr int samples = 4;

    void SetUp() override {
        run.gen = velk_test::generation_of<G>();
        run.dir = dir.path();
        run.events_per_file = 6;
        run.descriptions = true;
        run.channels = {chan("BPM1", VELK_BLOCK_SPECT_FLOAT, velk_test::compression::plain, 1),
                        chan("CNT1", VELK_BLOCK_SPECT_INT32, velk_test::compression::zlib, 2),
                        chan("DEV1", VELK_BLOCK_DEV_FLOAT_4, velk_test::compression::lzo, 1),
                        chan("TEMP1", VELK_ENV_BLOCK, velk_test::compression::plain, 3)};
        std::vector<velk_test::file_layout> l;
        velk_test::write_run(run, &l);
        layout = l.at(0);
        bytes = velk_test::read_file(layout.path);
        for (const channel_layout& c : layout.channels) names.push_back(c.name);
    }

    static velk_test::channel_spec chan(const char* name, int type, velk_test::compression z, int every) {
        velk_test::channel_spec c = rc_test::chan(name, type, z);
        c.every = every;
        c.samples = samples;
        return c;
    }

    // The decoded data of event e of channel c equal the writer's.
    bool content_is_written(const channel_layout& c, const entry_t* e) {
        const uint64_t ev = e->event_id.event_number;
        const auto* h = rc_test::header_of<G>(e);
        const unsigned char* d = rc_test::data_of<G>(e);
        const time_stamp t = velk_test::event_time(run, ev);
        if (std::find(c.events.begin(), c.events.end(), ev) == c.events.end()) return false;
        if (e->event_id.time.timeup != t.timeup || e->event_id.time.timelow != t.timelow || h == nullptr) return false;
        if (c.name == "TEMP1") {
            const auto* u = reinterpret_cast<const typename G::upd_block*>(d);
            const velk_test::slow_value v = velk_test::expected_slow(run, ev);
            return h->dtype == G::upd_type && h->ldata == H + sizeof *u && std::string(u->upd_prop) == c.name &&
                   u->upd_ch_status == v.status && u->upd_ch_time.timeup == v.time.timeup &&
                   u->upd_ch_time.timelow == v.time.timelow && u->upd_ch_data == v.value;
        }
        const int members = c.name == "DEV1" ? 4 : 1;
        if (h->ldata != H + uint32_t(members * samples * 4)) return false;
        for (int m = 0; m < members; ++m)
            for (int i = 0; i < samples; ++i) {
                const size_t k = size_t(m * samples + i);
                const bool same = c.name == "CNT1" ? rc_test::value_at<int32_t>(d, k) == velk_test::expected_int32(ev, m, i)
                                                   : rc_test::value_at<float>(d, k) == velk_test::expected_float(ev, m, i);
                if (!same) return false;
            }
        return true;
    }

    // One channel: every event it holds looked up by number, and a walk
    // from FIRST; whatever is handed out must be the writer's data.
    size_t read_channel(set_t& s, const channel_layout& c, int* start) {
        reader_t r(&s, c.name.c_str(), -1);
        *start = rc_test::start_and_wait(r);
        EXPECT_NE(*start, 99) << c.name << ": no master signal";
        size_t found = 0;
        for (uint64_t ev : c.events) {
            const entry_t* e = *start == 0 ? rc_test::by_number(r, ev) : nullptr;
            if (e == nullptr) continue;
            ++found;
            EXPECT_EQ(velk_fuzz::check_entry<G>(e), nullptr) << c.name << " event " << ev;
            EXPECT_TRUE(content_is_written(c, e)) << c.name << " event " << ev << " differs from the writer's";
        }
        entry_t* e = nullptr;
        int st = *start == 0 ? r.get_chan_data(nullptr, &e, VELK_DAQ_READ_CHAN_EVENT_FIRST) : -1;
        for (int n = 0; st == 0; ++n) {
            if (n >= r.out_total) {
                ADD_FAILURE() << c.name << ": the walk does not end";
                break;
            }
            EXPECT_TRUE(content_is_written(c, e)) << c.name << " walked to a wrong event";
            st = r.get_chan_data(nullptr, &e, VELK_DAQ_READ_CHAN_EVENT_NEXT);
        }
        r.clean();
        return found;
    }

    // Loads `file` (with every channel as the list, or none) and reads it.
    outcome read_case(const std::vector<uint8_t>& file, bool list) {
        outcome o;
        velk_fuzz::memory_file mf(file.data(), file.size());
        EXPECT_TRUE(mf.ok());
        set_t s(0);
        o.load = s.get_all_tables(mf.path(), list ? 1 : 0, list ? &names : nullptr);
        if (o.load != 0) {
            EXPECT_TRUE(velk_fuzz::is_load_code(o.load)) << o.load;
            EXPECT_EQ(velk_fuzz::check_empty(s), nullptr);
            return o;
        }
        for (const channel_layout& c : layout.channels) {
            int st = 0;
            o.found.push_back(read_channel(s, c, &st));
            o.start.push_back(st);
        }
        s.clean_up();
        return o;
    }

    // Truncation points: each span's first bytes, middle and last bytes,
    // and a spread over the whole file.
    std::vector<uint64_t> cut_points() const {
        std::vector<velk_test::span> spans;
        for (table_id t : {table_id::evh_basket, table_id::sbh_basket, table_id::eit, table_id::cdt, table_id::ecpt,
                           table_id::eidt, table_id::xcd, table_id::ref, table_id::trailer})
            spans.push_back(layout.table(t));
        for (const channel_layout& c : layout.channels) spans.push_back(c.basket);
        std::vector<uint64_t> v;
        for (const velk_test::span& s : spans)
            for (uint64_t p : {s.pos, s.pos + 1, s.pos + s.len / 2, s.pos + s.len - 1}) v.push_back(p);
        for (uint64_t p = 0; p < layout.size; p += layout.size / 40 + 1) v.push_back(p);
        return v;
    }

    // Every span whose head (pattern and length) is swept.
    std::vector<std::pair<std::string, velk_test::span>> heads() const {
        std::vector<std::pair<std::string, velk_test::span>> v;
        for (table_id t : {table_id::evh_basket, table_id::sbh_basket, table_id::eit, table_id::cdt, table_id::ecpt,
                           table_id::eidt, table_id::xcd, table_id::ref})
            v.emplace_back(velk_test::table_name(t), layout.table(t));
        for (const channel_layout& c : layout.channels) v.emplace_back(c.name + " basket", c.basket);
        return v;
    }

    velk_test::temp_dir dir;
    velk_test::run_spec run;
    velk_test::file_layout layout;
    std::vector<uint8_t> bytes;
    std::vector<std::string> names;
};

TYPED_TEST_SUITE(DamageSweep, rc_test::all_generations);

TYPED_TEST(DamageSweep, TheUndamagedFileReadsInFull) {
    for (bool list : {false, true}) {
        const outcome o = this->read_case(this->bytes, list);
        ASSERT_EQ(o.load, 0);
        for (size_t c = 0; c < this->layout.channels.size(); ++c) {
            EXPECT_EQ(o.start[c], 0);
            EXPECT_EQ(o.found[c], this->layout.channels[c].events.size()) << this->layout.channels[c].name;
        }
    }
}

TYPED_TEST(DamageSweep, TruncatedAnywhere) {
    for (uint64_t cut : this->cut_points()) {
        for (bool list : {false, true}) {
            SCOPED_TRACE("cut at " + std::to_string(cut) + (list ? " with a list" : ""));
            std::vector<uint8_t> f(this->bytes.begin(), this->bytes.begin() + std::min<uint64_t>(cut, this->bytes.size()));
            this->read_case(f, list);
        }
    }
}

TYPED_TEST(DamageSweep, OneByteOfATableOrBasketHeadChanged) {
    const uint64_t head = TypeParam::is_2024 ? 16 : 8;  // pattern and length (or count)
    for (const auto& [name, span] : this->heads()) {
        for (uint64_t i = 0; i < head; ++i) {
            for (uint8_t x : {uint8_t(0xff), uint8_t(0x01)}) {
                SCOPED_TRACE(name + " head byte " + std::to_string(i) + " ^ " + std::to_string(x));
                std::vector<uint8_t> f = this->bytes;
                f[span.pos + i] ^= x;
                this->read_case(f, i % 2 == 0);
            }
        }
    }
    const velk_test::span tr = this->layout.table(velk_test::table_id::trailer);
    for (uint64_t i = 0; i < tr.len; ++i) {
        SCOPED_TRACE("trailer byte " + std::to_string(i));
        std::vector<uint8_t> f = this->bytes;
        f[tr.pos + i] ^= 0xff;
        EXPECT_NE(this->read_case(f, false).load, 0);
    }
}

// Moved far outside the file, a position is refused where it is read: the
// event it belongs to is lost and nothing else.
TYPED_TEST(DamageSweep, PointerEntryMovedOutsideTheFile) {
    const uint64_t width = this->layout.ecpt_entry_size() / 4;
    const char* fields[] = {"evhd", "sbhd", "chhd", "data"};
    for (size_t c = 0; c < this->layout.channels.size(); ++c) {
        const channel_layout& ch = this->layout.channels[c];
        for (size_t n : {size_t(0), ch.events.size() - 1}) {
            for (uint64_t f = 0; f < 4; ++f) {
                for (uint64_t b : {uint64_t(0), width - 3}) {  // the top byte, and bits 16 to 23
                    SCOPED_TRACE(ch.name + " entry " + std::to_string(n) + " " + fields[f] + " byte " + std::to_string(b));
                    std::vector<uint8_t> file = this->bytes;
                    file[this->layout.ecpt_entry_pos(c, n) + f * width + b] ^= 0xff;
                    const outcome o = this->read_case(file, c % 2 == 1);
                    ASSERT_EQ(o.load, 0);
                    // Plain and compressed blocks are found through chhd; only
                    // slow blocks read their data through `data`.
                    const bool used = f != 3 || ch.name == "TEMP1";
                    const bool basket = f == 2 && n == 0;  // the first chhd locates the channel basket
                    for (size_t k = 0; k < this->layout.channels.size(); ++k) {
                        const size_t all = this->layout.channels[k].events.size();
                        const size_t want = k != c || !used ? all : basket ? 0 : all - 1;
                        EXPECT_EQ(o.found[k], want) << this->layout.channels[k].name;
                        EXPECT_EQ(o.start[k], k == c && basket ? VELK_DAQ_READ_CHAN_INTERN_ERROR : 0);
                    }
                }
            }
        }
    }
}

}  // namespace

namespace {

// A valid 2024 file whose second channel basket begins 8 bytes before a page
// boundary: its 16-byte head lies across two pages, and the reader must map
// both (a head mapped on one page alone reads its length from whatever
// follows the page, and the channel is lost or the reader crashes).
TEST(DamageSweepLayout, ChannelBasketHeadAcrossAPageBoundary) {
    if (sysconf(_SC_PAGESIZE) != 4096) GTEST_SKIP() << "the layout below is made for 4096-byte pages";
    velk_test::temp_dir dir;
    velk_test::run_spec run;
    run.gen = velk_test::generation::g2024;
    run.dir = dir.path();
    run.events_per_file = 26;  // with these sizes B1's basket begins at 16376
    run.channels = {rc_test::chan("A1", VELK_BLOCK_SPECT_FLOAT), rc_test::chan("B1", VELK_BLOCK_SPECT_FLOAT)};
    run.channels[0].samples = 2;
    run.channels[1].samples = 1;
    std::vector<velk_test::file_layout> l;
    velk_test::write_run(run, &l);
    const velk_test::channel_layout& b1 = *l.at(0).channel("B1");
    ASSERT_EQ(b1.basket.pos % 4096, 4088u) << "the writer's sizes changed; find another event count";
    velk_file_get_tables_2024 s(0);
    ASSERT_EQ(s.get_all_tables(l.at(0).path, 0), 0);
    velk_daq_read_chan_2024 r(&s, "B1", -1);
    EXPECT_EQ(rc_test::start_and_wait(r), 0);
    size_t found = 0;
    for (uint64_t e : b1.events) {
        const velk_channel_entry_long_2024* x = rc_test::by_number(r, e);
        found += x != nullptr && rc_test::value_at<float>(rc_test::data_of<velk_gen_2024>(x), 0) ==
                                     velk_test::expected_float(e, 0, 0);
    }
    EXPECT_EQ(found, b1.events.size());
    r.clean();
    s.clean_up();
}

}  // namespace
