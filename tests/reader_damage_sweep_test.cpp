// Damage sweeps over a three-file run read through the reader: the middle
// file cut short, single bytes of it changed, and pointer-table positions of
// it moved outside the file. Whatever the damage, the files before and after
// the damaged one are delivered in full and as written: a damaged file costs
// at most its own events, also when its tables do not load or its
// dictionary no longer lists a channel. Whenever blocks of the damaged file
// are lost, a message names that file and the reader's account of losses
// holds a record of it; the account names no other file.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "event_util.h"
#include "reader_test_support.h"
#include "velk_file_get_tables_t.h"

namespace {

using reader_test::Generations;
using reader_test::gen_names;

// What a walk delivered: (channel name, event number) -> channel block.
using delivery_map = std::map<std::pair<std::string, uint64_t>, std::string>;

struct walk_result {
    delivery_map got;
    int end = 0;          // the status that ended the walk
    bool ended = false;   // within the bound
    std::string messages; // standard error during the walk
    std::string output;   // standard output during the walk
    std::vector<velk_daq_reader_loss> losses;  // the account at the end
};

template <class G>
class ReaderDamageSweep : public ::testing::Test {
protected:
    using header_t = typename G::chan_header;
    static constexpr int events = 6;

    void SetUp() override {
        run.gen = velk_test::generation_of<G>();
        run.dir = dir.path();
        run.files = 3;
        run.events_per_file = events;
        run.channels = {spec("WAV", VELK_BLOCK_SPECT_FLOAT, velk_test::compression::zlib, 1),
                        spec("CNT", VELK_BLOCK_SPECT_INT16, velk_test::compression::lzo, 2),
                        spec("DEV", VELK_BLOCK_DEV_FLOAT_4, velk_test::compression::plain, 1),
                        spec("TEMP", VELK_ENV_BLOCK, velk_test::compression::plain, 3)};
        files = velk_test::write_run(run, &layouts);
        middle = velk_test::read_file(files[1]);
        reference = walk();
        ASSERT_TRUE(reference.ended);
        ASSERT_EQ(reference.end, VELK_DAQ_READER_OUT_OF_WINDOW);
    }
    void TearDown() override { restore(); }

    static velk_test::channel_spec spec(const char* name, int type, velk_test::compression c, int every) {
        velk_test::channel_spec s = reader_test::chan(name, type, every, 0, c);
        s.samples = 4;
        return s;
    }

    // The reader over the three files, channels by text, walked to its end.
    walk_result walk() {
        walk_result w;
        velk_daq_reader_t<G> r;
        std::vector<daq_channel_entry> chans = {{"WAV", {}}, {"CNT;counts", {}}, {"DEV:1;one", {}}, {"TEMP", {}}};
        std::vector<daq_channel_entry*> ptrs;
        for (auto& c : chans) ptrs.push_back(&c);
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        int st = r.init(&files, &ptrs);
        if (st == 0) st = r.start();
        std::vector<typename G::channel_entry*> out;
        for (int n = 0; st == 0 && n < 3 * 3 * events; ++n) {
            st = r.get_data(nullptr, &out, VELK_DAQ_READ_CHAN_EVENT_NEXT);
            for (const auto* e : out) {
                const auto* h = reinterpret_cast<const header_t*>(uintptr_t(e->sbchdata[0].chhd));
                w.got[{reader_test::fixture<G>::name_of(e), e->event_id.event_number}] =
                    std::string(reinterpret_cast<const char*>(h), h->ldata);
            }
        }
        w.losses = *r.get_losses();
        r.clean_up();
        w.output = testing::internal::GetCapturedStdout();
        w.messages = testing::internal::GetCapturedStderr();
        w.end = st;
        w.ended = st != 0;
        return w;
    }

    void put_middle(const std::vector<uint8_t>& b) {
        FILE* f = fopen(files[1].c_str(), "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(b.empty() ? 0 : fwrite(b.data(), 1, b.size(), f), b.size());
        fclose(f);
    }
    void restore() { put_middle(middle); }

    // Whether the (damaged) middle file loads, and which channels its
    // dictionary lists.
    bool middle_loads(std::set<std::string>* listed) {
        velk_file_get_tables_t<G> s(0);
        const int r = s.get_all_tables(files[1], 0);
        for (const velk_test::channel_spec& c : run.channels) {
            typename G::cdt_entry* e = nullptr;
            if (r == 0 && velk_find_channel(s.get_cdt_table(), c.name.c_str(), &e) >= 0) listed->insert(c.name);
        }
        s.clean_up();
        return r == 0;
    }

    static bool has_loss(const walk_result& w, int kind, const std::string& file) {
        return std::any_of(w.losses.begin(), w.losses.end(),
                           [&](const velk_daq_reader_loss& l) { return l.kind == kind && l.file == file; });
    }

    // Reads the run with `damaged` as the middle file and checks the cost;
    // returns what the walk wrote to standard error.
    std::string check_case(const std::vector<uint8_t>& damaged, const std::string& what) {
        SCOPED_TRACE(what);
        put_middle(damaged);
        std::set<std::string> listed;
        const bool loads = middle_loads(&listed);
        const walk_result w = walk();
        restore();
        EXPECT_TRUE(w.ended) << "the walk does not end";
        EXPECT_EQ(w.end, VELK_DAQ_READER_OUT_OF_WINDOW);
        for (const auto& [key, block] : reference.got) {
            if (file_of(key.second) == 1) continue;  // the damaged file
            auto it = w.got.find(key);
            if (it == w.got.end()) {
                ADD_FAILURE() << key.first << " event " << key.second << " of undamaged file "
                              << file_of(key.second) + 1 << " lost";
                continue;
            }
            EXPECT_EQ(it->second, block) << key.first << " event " << key.second << " differs";
        }
        for (const velk_daq_reader_loss& l : w.losses) EXPECT_EQ(l.file, files[1]) << l.reason;
        if (lost_from_middle(w)) {
            EXPECT_NE((w.output + w.messages).find(files[1]), std::string::npos)
                << "events of the damaged file are lost, and no message names it:\n" << w.output << w.messages;
            EXPECT_FALSE(w.losses.empty()) << "events of the damaged file are lost, and the account is empty";
        }
        if (!loads) {
            EXPECT_NE(w.messages.find("tables of " + files[1] + " not loaded (code"), std::string::npos) << w.messages;
            EXPECT_TRUE(has_loss(w, VELK_DAQ_LOSS_FILE_UNREADABLE, files[1]));
            return w.messages;
        }
        for (const velk_test::channel_spec& c : run.channels) {
            if (listed.count(c.name)) continue;
            EXPECT_NE(w.messages.find("channel " + c.name), std::string::npos) << w.messages;
            EXPECT_NE(w.messages.find("not listed by " + files[1]), std::string::npos) << w.messages;
            EXPECT_TRUE(has_loss(w, VELK_DAQ_LOSS_CHANNEL_MISSING, files[1])) << c.name;
        }
        return w.messages;
    }

    // Fewer blocks of the damaged file than the undamaged walk gave (a
    // block under a damaged name still counts: it arrived).
    bool lost_from_middle(const walk_result& w) const {
        auto in_middle = [this](const delivery_map& m) {
            return std::count_if(m.begin(), m.end(), [this](const auto& kv) { return file_of(kv.first.second) == 1; });
        };
        return in_middle(w.got) < in_middle(reference.got);
    }

    int file_of(uint64_t event) const {
        for (int k = 0; k < 3; ++k) {
            const auto& ev = layouts[size_t(k)].events;
            if (std::find(ev.begin(), ev.end(), event) != ev.end()) return k;
        }
        return -1;
    }

    velk_test::temp_dir dir;
    velk_test::run_spec run;
    std::vector<std::string> files;
    std::vector<velk_test::file_layout> layouts;
    std::vector<uint8_t> middle;
    walk_result reference;
    reader_test::clock_shift clock{3600};  // the files count as closed
};

TYPED_TEST_SUITE(ReaderDamageSweep, Generations, gen_names);

TYPED_TEST(ReaderDamageSweep, TheUndamagedRunReadsInFull) {
    std::set<uint64_t> events;
    for (const auto& [key, block] : this->reference.got) events.insert(key.second);
    EXPECT_EQ(events.size(), size_t(3 * this->events));
}

TYPED_TEST(ReaderDamageSweep, MiddleFileCutShort) {
    const velk_test::file_layout& l = this->layouts[1];
    std::vector<uint64_t> cuts = {0, 1, l.size / 2, l.size - 1};
    for (velk_test::table_id t : {velk_test::table_id::evh_basket, velk_test::table_id::ecpt, velk_test::table_id::ref,
                                  velk_test::table_id::trailer})
        cuts.push_back(l.table(t).pos + 1);
    for (const velk_test::channel_layout& c : l.channels) cuts.push_back(c.basket.pos + c.basket.len / 2);
    for (uint64_t cut : cuts) {
        std::vector<uint8_t> f(this->middle.begin(), this->middle.begin() + std::min<uint64_t>(cut, l.size));
        this->check_case(f, "cut at " + std::to_string(cut));
    }
}

// Every byte of the heads and tables, and bytes spread over the whole file.
TYPED_TEST(ReaderDamageSweep, MiddleFileByteChanged) {
    const velk_test::file_layout& l = this->layouts[1];
    std::vector<uint64_t> at;
    for (uint64_t p = 0; p < l.size; p += l.size / 97 + 1) at.push_back(p);
    for (velk_test::table_id t : {velk_test::table_id::cdt, velk_test::table_id::ecpt, velk_test::table_id::ref})
        for (uint64_t p = 0; p < std::min<uint64_t>(l.table(t).len, 24); ++p) at.push_back(l.table(t).pos + p);
    for (uint64_t p : at) {
        std::vector<uint8_t> f = this->middle;
        f[p] ^= 0xff;
        this->check_case(f, "byte " + std::to_string(p) + " changed");
    }
}

// A channel header position moved outside the file: that event's block
// only; for the first event, whose header locates the channel's basket, the
// channel in that file, and the message names the file.
TYPED_TEST(ReaderDamageSweep, MiddleFilePointerMovedOutside) {
    const velk_test::file_layout& l = this->layouts[1];
    for (size_t c = 0; c < l.channels.size(); ++c) {
        const size_t n = l.channels[c].events.size();
        for (size_t k : {size_t(0), n - 1}) {
            std::vector<uint8_t> f = this->middle;
            const uint64_t pos = l.ecpt_entry_pos(c, k) + 2 * (l.ecpt_entry_size() / 4);  // the chhd field
            f[pos] ^= 0x40;
            const std::string m = this->check_case(f, l.channels[c].name + " entry " + std::to_string(k) + " moved");
            if (k == 0) {
                EXPECT_NE(m.find("not readable in " + this->files[1]), std::string::npos) << m;
            }
        }
    }
}

}  // namespace
