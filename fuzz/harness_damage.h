// A small valid run of three files, written once by the test writer and
// walked once undamaged through the slicer; then the same walk over the run
// with one file damaged, every delivered entry compared with the undamaged
// one (the writer's content) and every loss counted.
//
// A wrong entry is one whose event number, time or channel block differs
// from the undamaged walk's, or that the undamaged walk never delivered. The
// format cannot tell some damage: a changed sample byte of a plain block or
// of an LZO stream (LZO keeps no checksum), a changed byte of a channel name,
// a change of a channel header's status word (`error`) that leaves the
// compression flag as it was, and a pointer-table `evhd` moved onto the
// header of another event that lies between the channel's neighbouring
// events (the channel's own block then comes under that event's number). A wrong entry of an event whose blocks hold the damage in such bytes
// counts as undetectable; any other is a fault. So are a walk that does not
// end with out of window and a lost entry of a file that was not damaged:
// a file whose tables cannot be loaded, or whose basket of a channel cannot
// be opened, is passed over (for that channel), and the files after it
// come in full.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "harness_common.h"
#include "velk_daq_slicer.h"
#include "velk_daq_slicer_2010.h"
#include "velk_daq_slicer_2024.h"
#include "velk_daq_read_chan_2024.h"
#include "velk_file_get_tables_2024.h"
#include "generation_of.h"
#include "velk_writer.h"

namespace velk_fuzz {

// One damage of one file: the bytes at [pos, pos + bytes.size()) replaced,
// or (cut) the file ending at pos.
struct file_damage {
    int file = 0;
    uint64_t pos = 0;
    std::vector<uint8_t> bytes;
    bool cut = false;
};

// Where damage lay that the format cannot tell (see above).
enum undetectable_kind { not_undetectable, in_name, in_status_word, in_plain_data, in_lzo_stream, evhd_moved };
inline const char* const undetectable_names[6] = {"", "channel name", "status word", "plain data", "LZO stream",
                                                   "evhd moved onto another event"};

struct damage_verdict {
    size_t delivered = 0;
    size_t lost = 0;            // entries of the undamaged walk not delivered
    size_t wrong = 0;           // wrong entries the format could have told
    size_t undetectable = 0;    // wrong entries the format cannot tell
    size_t by_kind[6] = {};     // ... by undetectable_kind
    size_t lost_elsewhere = 0;  // lost entries of files not damaged
    bool ended = false;         // the walk ended with "out of window"
    int opened = 0;             // 0, or the damaged file's load code or a reader's start status
    std::string fault;          // the first broken invariant, empty if none
};

template <class G>
class damage_walk {
public:
    using slicer_t = velk_daq_slicer_t<G>;
    using entry_t = typename G::channel_entry;
    using header_t = typename G::chan_header;

    // Writes the run into `dir` (which must exist) and walks it undamaged.
    explicit damage_walk(const std::string& dir) {
        run_.gen = velk_test::generation_of<G>();
        run_.dir = dir;
        run_.files = 3;
        run_.events_per_file = 10;
        const int env = VELK_ENV_BLOCK;
        run_.channels = {chan("WAV", VELK_BLOCK_SPECT_FLOAT, velk_test::compression::zlib, 1),
                         chan("CNT", VELK_BLOCK_SPECT_INT16, velk_test::compression::lzo, 1),
                         chan("PLN", VELK_BLOCK_SPECT_INT32, velk_test::compression::plain, 2),
                         chan("DEV", VELK_BLOCK_DEV_FLOAT_4, velk_test::compression::plain, 3),
                         chan("TEMP", env, velk_test::compression::plain, 5)};
        files_ = velk_test::write_run(run_, &layouts_);
        for (const std::string& f : files_) bytes_.push_back(velk_test::read_file(f));
        std::vector<seen> w = walk_files(files_, &reference_end_);
        for (const seen& s : w) reference_[{s.name, s.event}] = s;
        check_reference(w);
    }

    // Null when the undamaged walk delivered the writer's content in full.
    const char* reference_fault() const { return reference_fault_.empty() ? nullptr : reference_fault_.c_str(); }
    size_t entries() const { return reference_.size(); }
    const std::vector<velk_test::file_layout>& layouts() const { return layouts_; }
    const std::vector<uint8_t>& file_bytes(int k) const { return bytes_[size_t(k)]; }

    // The walk over the run with file d.file damaged (kept in memory).
    damage_verdict walk(const file_damage& d) const {
        std::vector<uint8_t> f = bytes_[size_t(d.file)];
        if (d.cut) {
            f.resize(std::min<uint64_t>(d.pos, f.size()));
        } else {
            for (size_t i = 0; i < d.bytes.size() && d.pos + i < f.size(); ++i) f[d.pos + i] = d.bytes[i];
        }
        memory_file mf(f.data(), f.size());
        std::vector<std::string> files = files_;
        files[size_t(d.file)] = mf.path();
        bool ended = false;
        const std::vector<seen> w = walk_files(files, &ended);
        damaged_ = &f;
        const damage_verdict v = judge(d, w, ended, open_result(mf.path()));
        damaged_ = nullptr;
        return v;
    }

private:
    // What one delivered entry held.
    struct seen {
        std::string name;
        uint64_t event = 0;
        time_stamp time{};
        std::string block;  // the decoded channel block, header and data
    };

    // 0 when the file's tables load and every channel's reader starts on
    // them; otherwise the first failure (a load code or a reader status).
    int open_result(const std::string& path) const {
        velk_file_get_tables_t<G> set(0);
        std::vector<std::string> names;
        for (const velk_test::channel_spec& c : run_.channels) names.push_back(c.name);
        int r = set.get_all_tables(path, 0, &names);
        for (size_t k = 0; r == 0 && k < names.size(); ++k) {
            velk_daq_read_chan_t<G> rc(&set, names[k].c_str(), -1);
            r = rc.start(nullptr, nullptr, nullptr);
            rc.clean();
        }
        set.clean_up();
        return r;
    }

    static velk_test::channel_spec chan(const char* name, int type, velk_test::compression z, int every) {
        return velk_test::make_channel(name, type, z, every, 8);
    }

    // Walks the files with NEXT to the end (at most three times the run's
    // entries, so that a walk that repeats itself ends too).
    std::vector<seen> walk_files(const std::vector<std::string>& files, bool* ended) const {
        std::vector<typename G::chan_param> params(run_.channels.size());
        std::vector<typename G::chan_param*> ptrs;
        for (size_t k = 0; k < params.size(); ++k) {
            snprintf(params[k].name, sizeof params[k].name, "%s", run_.channels[k].name.c_str());
            params[k].subchan = -1;
            ptrs.push_back(&params[k]);
        }
        slicer_t s;
        std::vector<seen> out;
        *ended = false;
        int r;
        if constexpr (G::is_legacy) {
            r = s.init(files, &ptrs, 0);
        } else {
            r = s.init(&files, &ptrs, 0);
        }
        if (r == 0) r = s.start();
        const size_t limit = 3 * (run_.channels.size() * run_.files * run_.events_per_file) + 10;
        for (size_t call = 0; r == 0 && call < limit; ++call) {
            std::vector<entry_t*> res;
            const int st = s.get_data(nullptr, &res, VELK_DAQ_READ_CHAN_EVENT_NEXT);
            if (st == VELK_DAQ_SLICER_OUT_OF_WINDOW) {
                *ended = true;
                break;
            }
            if (st != 0) break;
            for (const entry_t* e : res) out.push_back(seen_of(e));
        }
        s.clean_up();
        return out;
    }

    static seen seen_of(const entry_t* e) {
        seen x;
        x.event = e->event_id.event_number;
        x.time = e->event_id.time;
        const auto* h = reinterpret_cast<const header_t*>(uintptr_t(e->sbchdata[0].chhd));
        if (h != nullptr) {
            x.name.assign(h->chname, strnlen(h->chname, sizeof h->chname));
            x.block.assign(reinterpret_cast<const char*>(h), h->ldata);
        }
        return x;
    }

    // The undamaged walk holds every (channel, event) the writer wrote, each
    // once, with the writer's values.
    void check_reference(const std::vector<seen>& w) {
        size_t want = 0;
        for (const velk_test::file_layout& l : layouts_)
            for (const velk_test::channel_layout& c : l.channels) want += c.events.size();
        if (!reference_end_ || w.size() != want || reference_.size() != want) {
            reference_fault_ = "the undamaged walk is not complete";
            return;
        }
        for (const seen& s : w)
            if (!written(s)) {
                reference_fault_ = "the undamaged walk differs from the writer's content: " + s.name;
                return;
            }
    }

    bool written(const seen& s) const {
        const time_stamp t = velk_test::event_time(run_, s.event);
        if (s.time.timeup != t.timeup || s.time.timelow != t.timelow || s.block.size() < sizeof(header_t)) return false;
        const unsigned char* d = reinterpret_cast<const unsigned char*>(s.block.data()) + sizeof(header_t);
        const size_t n = s.block.size() - sizeof(header_t);
        auto at = [&](auto v, size_t i) {
            decltype(v) x;
            if ((i + 1) * sizeof x > n) return false;
            memcpy(&x, d + i * sizeof x, sizeof x);
            return x == v;
        };
        if (s.name == "TEMP") {
            const auto* u = reinterpret_cast<const typename G::upd_block*>(d);
            const velk_test::slow_value v = velk_test::expected_slow(run_, s.event);
            return n == sizeof *u && u->upd_ch_status == v.status && u->upd_ch_data == v.value;
        }
        const int members = s.name == "DEV" ? 4 : 1;
        for (int m = 0; m < members; ++m)
            for (int i = 0; i < 8; ++i) {
                const size_t k = size_t(m * 8 + i);
                const bool ok = s.name == "CNT"   ? at(velk_test::expected_int16(s.event, m, i), k)
                                : s.name == "PLN" ? at(velk_test::expected_int32(s.event, m, i), k)
                                                  : at(velk_test::expected_float(s.event, m, i), k);
                if (!ok) return false;
            }
        return true;
    }

    // Whether [lo, hi) of file k overlaps bytes whose change the format
    // cannot tell, in a block of event e: a channel name, plain data, or an
    // LZO stream.
    undetectable_kind undetectable(int k, uint64_t lo, uint64_t hi, uint64_t e) const {
        auto overlaps = [&](uint64_t a, uint64_t b) { return lo < b && a < hi; };
        const velk_test::file_layout& l = layouts_[size_t(k)];
        for (size_t c = 0; c < l.channels.size(); ++c) {
            const velk_test::channel_layout& ch = l.channels[c];
            const velk_test::compression z = run_.channels[c].comp;
            for (size_t j = 0; j < ch.events.size(); ++j) {
                if (ch.events[j] != e) continue;
                const uint64_t h = ch.chhd[j], end = ch.chhd[j] + ch.block_len[j];
                if (overlaps(h, h + G::chan_name_size)) return in_name;
                const uint64_t err = h + offsetof(header_t, error);
                if (overlaps(err, err + 4) && !flag_changed(k, err)) return in_status_word;
                if (z == velk_test::compression::plain && overlaps(ch.data[j], end)) return in_plain_data;
                if (z == velk_test::compression::lzo && overlaps(ch.data[j] + 12, end)) return in_lzo_stream;
            }
        }
        return not_undetectable;
    }

    // Whether [lo, hi) of file k overlaps a pointer-table `evhd` and the
    // entry is the channel's own block of another event of that file.
    bool moved_onto_another_event(int k, uint64_t lo, uint64_t hi, const seen& s) const {
        const velk_test::file_layout& l = layouts_[size_t(k)];
        const uint64_t width = l.ecpt_entry_size() / 4;
        bool hit = false;
        for (size_t c = 0; c < l.channels.size() && !hit; ++c)
            for (size_t n = 0; n < l.channels[c].events.size() && !hit; ++n) {
                const uint64_t p = l.ecpt_entry_pos(c, n);
                hit = lo < p + width && p < hi;
            }
        if (!hit) return false;
        for (const auto& [key, r] : reference_)
            if (key.first == s.name && key.second != s.event && file_of(key.second) == k && r.block == s.block)
                return true;
        return false;
    }

    // Whether the damaged file's byte holding the compression flag (bit 30
    // of the big-endian status word at `err`) differs from the written one.
    bool flag_changed(int k, uint64_t err) const {
        return damaged_ != nullptr && err < damaged_->size() &&
               (((*damaged_)[err] ^ bytes_[size_t(k)][err]) & 0x40) != 0;
    }

    damage_verdict judge(const file_damage& d, const std::vector<seen>& w, bool ended, int load) const {
        damage_verdict v;
        v.ended = ended;
        v.opened = load;
        v.delivered = w.size();
        const uint64_t lo = d.pos, hi = d.cut ? UINT64_MAX : d.pos + d.bytes.size();
        std::map<std::pair<std::string, uint64_t>, int> got;
        for (const seen& s : w) {
            auto it = reference_.find({s.name, s.event});
            const bool same = it != reference_.end() && ++got[it->first] == 1 && it->second.block == s.block &&
                              it->second.time.timeup == s.time.timeup && it->second.time.timelow == s.time.timelow;
            if (same) continue;
            if (s.block.empty()) continue;  // an entry without channel data hands out nothing wrong
            undetectable_kind kind = not_undetectable;
            if (!d.cut && file_of(s.event) == d.file) kind = undetectable(d.file, lo, hi, s.event);
            if (!d.cut && kind == not_undetectable && moved_onto_another_event(d.file, lo, hi, s)) kind = evhd_moved;
            if (kind != not_undetectable) {
                ++v.undetectable;
                ++v.by_kind[kind];
                continue;
            }
            ++v.wrong;
            if (v.fault.empty())
                v.fault = "wrong entry delivered: " + s.name + " event " + std::to_string(s.event);
        }
        for (const auto& [key, s] : reference_) {
            if (got.count(key) != 0) continue;
            ++v.lost;
            if (file_of(key.second) != d.file) ++v.lost_elsewhere;
        }
        if (v.fault.empty() && v.lost_elsewhere != 0) v.fault = "entries of an undamaged file lost";
        if (v.fault.empty() && !ended) v.fault = "the walk did not end with out of window";
        return v;
    }

    int file_of(uint64_t e) const {
        for (size_t k = 0; k < layouts_.size(); ++k) {
            const std::vector<uint64_t>& ev = layouts_[k].events;
            if (std::find(ev.begin(), ev.end(), e) != ev.end()) return int(k);
        }
        return -1;
    }

    velk_test::run_spec run_;
    std::vector<std::string> files_;
    std::vector<velk_test::file_layout> layouts_;
    std::vector<std::vector<uint8_t>> bytes_;
    std::map<std::pair<std::string, uint64_t>, seen> reference_;
    bool reference_end_ = false;
    std::string reference_fault_;
    mutable const std::vector<uint8_t>* damaged_ = nullptr;  // the damaged file, while it is judged
};

}  // namespace velk_fuzz

#include <stdlib.h>

#include <filesystem>

namespace velk_fuzz {

// The runs of the damage target, written once per process into a temporary
// directory that goes at exit.
class damage_runs {
public:
    static const damage_runs& get() {
        static const damage_runs r;
        return r;
    }
    template <class G>
    const damage_walk<G>& of() const {
        if constexpr (G::is_legacy) return *legacy_;
        else if constexpr (G::is_2010) return *g2010_;
        else return *g2024_;
    }
    ~damage_runs() {
        legacy_.reset(), g2010_.reset(), g2024_.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

private:
    damage_runs() {
        char t[] = "/tmp/velk_damage_XXXXXX";
        dir_ = mkdtemp(t) != nullptr ? t : "/tmp";
        legacy_ = std::make_unique<damage_walk<velk_gen_legacy>>(sub("legacy"));
        g2010_ = std::make_unique<damage_walk<velk_gen_2010>>(sub("2010"));
        g2024_ = std::make_unique<damage_walk<velk_gen_2024>>(sub("2024"));
    }
    std::string sub(const char* name) const {
        const std::string d = dir_ + "/" + name;
        std::filesystem::create_directories(d);
        return d;
    }
    std::string dir_;
    std::unique_ptr<damage_walk<velk_gen_legacy>> legacy_;
    std::unique_ptr<damage_walk<velk_gen_2010>> g2010_;
    std::unique_ptr<damage_walk<velk_gen_2024>> g2024_;
};

// Input of the damage target:
//   byte 0: bits 0-1 generation (0 legacy, 1 2010, 2 2024, 3 legacy),
//           bit 2: cut the file instead of overwriting bytes;
//   byte 1: the damaged file (of three);
//   bytes 2-3: the position, big-endian, as a fraction of the file (/ 65536);
//   the rest (at most 64 bytes): the bytes written there.
template <class G>
const char* damage_one(const uint8_t* data, size_t size) {
    const damage_walk<G>& w = damage_runs::get().of<G>();
    if (w.reference_fault() != nullptr) return w.reference_fault();
    file_damage d;
    d.file = data[1] % 3;
    const uint64_t len = w.file_bytes(d.file).size();
    d.pos = ((uint64_t(data[2]) << 8 | data[3]) * len) >> 16;
    d.cut = (data[0] & 4) != 0;
    if (!d.cut) d.bytes.assign(data + 4, data + std::min<size_t>(size, 4 + 64));
    static thread_local std::string fault;
    fault = w.walk(d).fault;
    return fault.empty() ? nullptr : fault.c_str();
}

inline const char* fuzz_damage_one(const uint8_t* data, size_t size) {
    if (size < 4) return nullptr;
    switch ((data[0] & 3) % 3) {
    case 1: return damage_one<velk_gen_2010>(data, size);
    case 2: return damage_one<velk_gen_2024>(data, size);
    default: return damage_one<velk_gen_legacy>(data, size);
    }
}

}  // namespace velk_fuzz
