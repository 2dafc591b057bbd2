// Harness of the reader target: the slicer target's run (run_input.h) read
// through the reader of the input's generation (velk_daq_reader_2024, and
// the older readers by byte 0), set up by init on the list of the three
// files with channels given as text, walked as byte 0 names (mode and
// direction).
//
// Byte 1 picks the channel texts (bit k: reader_texts[k]; none: the first
// three), with subchannels and nicknames.
//
// Invariants: those of the slicer target (a bounded walk, the event moving
// strictly in the walk's direction, no entry twice in one delivery and no
// more than the channels asked for), and: every delivered copy is a heap
// block of its channel header's ldata, or a longer one whose bytes past it
// cannot be read (AddressSanitizer), with the data right behind the
// header and both header copies present; a channel listed again with the
// event it had (a slow channel not updated) keeps its last value.
#pragma once

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "harness_slicer.h"
#include "velk_daq_reader_t.h"

namespace velk_fuzz {

inline const char* const reader_texts[8] = {"WAV;wave", "DEV:2;two", "TEMP",   "DEV",
                                             "DEV:0",    "TEMP;t",    "MISSING", "WAV:0"};

inline std::vector<daq_channel_entry> reader_channels(uint8_t c) {
    std::vector<daq_channel_entry> v;
    const uint8_t pick = c == 0 ? 7 : c;
    for (int k = 0; k < 8; ++k)
        if (pick & (1 << k)) v.push_back(daq_channel_entry{reader_texts[k], {}});
    return v;
}

// What a delivered copy held when it was last seen.
struct copy_seen {
    uint64_t event = 0;
    uint64_t time = 0;
    std::string block;
};

template <class G>
const char* check_copy(const typename G::channel_entry* e, std::map<const void*, copy_seen>* last) {
    const auto& p = e->sbchdata[0];
    const auto* h = reinterpret_cast<const typename G::chan_header*>(uintptr_t(p.chhd));
    if (h == nullptr || p.evhd == 0 || p.sbhd == 0) return "delivered copy without its headers";
    if (h->ldata < sizeof *h || !heap_block_holds(h, h->ldata)) return "delivered copy is not its ldata bytes";
    if (p.data != p.chhd + sizeof *h) return "delivered data not right behind the header";
    touch(reinterpret_cast<const void*>(uintptr_t(p.evhd)), sizeof(typename G::event_header));
    touch(reinterpret_cast<const void*>(uintptr_t(p.sbhd)), sizeof(typename G::serv_block_head));
    copy_seen now{e->event_id.event_number, velk_us(e->event_id).unsigned_count(),
                  std::string(reinterpret_cast<const char*>(h), h->ldata)};
    auto it = last->find(e);
    if (it != last->end() && it->second.event == now.event && it->second.time == now.time &&
        it->second.block != now.block)
        return "a channel listed again with its event changed its value";
    (*last)[e] = std::move(now);
    return nullptr;
}

// The event of a delivery: its first entry that is neither a slow block
// nor a value carried from an earlier delivery (a slow channel listed again
// with the event it had, whatever its block's type: a damaged type code
// does not make it this delivery's event); null when there is none.
template <class G>
const typename G::channel_entry* reference_of(const std::vector<typename G::channel_entry*>& out,
                                              const std::map<const void*, copy_seen>& last) {
    for (const auto* e : out) {
        const auto* h = reinterpret_cast<const typename G::chan_header*>(uintptr_t(e->sbchdata[0].chhd));
        const uint32_t t = h->dtype;
        const bool slow = G::is_legacy ? t == VELK_UPD_BLOCK
                                       : t == VELK_UPD_BLOCK_2010 || t == VELK_BOR_BLOCK_2010 || t == VELK_EOR_BLOCK_2010;
        const auto it = last.find(e);
        const bool carried = it != last.end() && it->second.event == uint64_t(e->event_id.event_number) &&
                             it->second.time == velk_us(e->event_id).unsigned_count();
        if (!slow && !carried) return e;
    }
    return nullptr;
}

template <class G>
const char* check_delivery(const std::vector<typename G::channel_entry*>& out, size_t channels,
                           std::map<const void*, copy_seen>* last) {
    if (out.size() > channels) return "more entries than channels in one delivery";
    for (size_t i = 0; i < out.size(); ++i) {
        if (out[i] == nullptr) return "null entry delivered";
        for (size_t j = 0; j < i; ++j)
            if (out[j] == out[i]) return "entry delivered twice in one event";
        if (const char* f = check_copy<G>(out[i], last)) return f;
    }
    return nullptr;
}

template <class G>
const char* reader_walk(const run_input& in, const std::vector<std::string>& files, int synch, int step) {
    using entry_t = typename G::channel_entry;
    std::vector<daq_channel_entry> chans = reader_channels(in.channels);
    std::vector<daq_channel_entry*> ptrs;
    for (auto& c : chans) ptrs.push_back(&c);
    velk_daq_reader_t<G> r;
    const char* fault = nullptr;
    if (r.init(&files, &ptrs) == 0 && r.set_synch_mode(synch) == 0 && r.start() == 0) {
        const size_t nch = size_t(r.get_number_of_channels());
        const bool by_time = synch == VELK_DAQ_SLICER_SYNCH_MODE_TIME;
        std::vector<entry_t*> out;
        std::map<const void*, copy_seen> last;
        int st = r.get_data(nullptr, &out, VELK_DAQ_READ_CHAN_EVENT_NEXT);
        if (st == 0 && step < 0) st = r.get_data(nullptr, &out, VELK_DAQ_READ_CHAN_EVENT_LAST);
        const int op = step > 0 ? VELK_DAQ_READ_CHAN_EVENT_NEXT : VELK_DAQ_READ_CHAN_EVENT_PREV;
        typename G::time_id prev{};
        bool have_prev = false;
        for (size_t n = 0; st == 0; ++n) {
            if (n > walk_bound(in)) fault = step > 0 ? "reader NEXT walk does not end" : "reader PREV walk does not end";
            const entry_t* ref = reference_of<G>(out, last);  // before the delivery is recorded
            if (!fault) fault = check_delivery<G>(out, nch, &last);
            if (fault) break;
            if (ref != nullptr) {
                if (have_prev && !moves_on<G>(prev, ref->event_id, by_time, step)) {
                    fault = by_time ? "reader walk does not move on in time" : "reader walk does not move on in event number";
                    break;
                }
                prev = ref->event_id;
                have_prev = true;
            }
            st = r.get_data(nullptr, &out, op);
        }
    }
    r.clean_up();
    return fault;
}

// The reader refuses files changed within the last 30 seconds; the run's
// files are rewritten for every input.
class close_time_ignored {
public:
    close_time_ignored() : was_set_(getenv(var) != nullptr) { setenv(var, "1", 1); }
    ~close_time_ignored() {
        if (!was_set_) unsetenv(var);
    }

private:
    static constexpr const char* var = "VELK_DAQ_READER_IGNORE_FILE_CLOSE_TIME";
    bool was_set_;
};

inline const char* fuzz_reader_one(const uint8_t* data, size_t size) {
    run_input in;
    if (!split_run_input(data, size, &in)) return nullptr;
    fuzz_run& run = fuzz_run::of(in.gen);
    if (!run.place(in.file, in.data, in.size)) return nullptr;
    const close_time_ignored ignore;
    file_input gen_only;
    gen_only.gen = in.gen;
    return with_generation(gen_only, [&](auto g) -> const char* {
        using G = decltype(g);
        return reader_walk<G>(in, run.files(), in.synch, in.step);
    });
}

}  // namespace velk_fuzz
