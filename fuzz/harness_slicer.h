// Harness of the slicer target: the input becomes one file of a small run of
// three (run_input.h), and the run is walked by a slicer in the
// synchronisation mode and direction byte 0 names: forwards from the first
// event or backwards from the last.
//
// Byte 1 names the channels: bits 0-2 which of WAV, DEV and TEMP (none: all
// three), bit 3 DEV as its member 2 rather than whole, bit 4 a channel that
// no file holds as well.
//
// Invariants: every walk ends within a bound (the events the run can hold);
// the current event's number (by event number) or time (by time) moves
// strictly in the walk's direction (an event without entries aside); every entry handed out is finished and
// consistent (harness_read_chan.h: header copies, a block of exactly ldata
// bytes), no entry is handed out twice in one event, and an event holds no
// more entries than channels were asked for.
#pragma once

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "harness_read_chan.h"
#include "run_input.h"
#include "velk_daq_slicer_t.h"
#include "velk_us.h"

namespace velk_fuzz {

// Events a walk may meet: those of the two written files, and at most one per
// 16 bytes of the input's file.
inline size_t walk_bound(const run_input& in) { return size_t(2 * run_events) + in.size / 16 + 4; }

template <class G>
std::vector<typename G::chan_param> slicer_channels(uint8_t c) {
    std::vector<typename G::chan_param> v;
    auto add = [&](const char* name, int sub) {
        v.emplace_back();
        snprintf(v.back().name, sizeof v.back().name, "%s", name);
        v.back().subchan = sub;
    };
    const int pick = (c & 7) == 0 ? 7 : (c & 7);
    if (pick & 1) add("WAV", -1);
    if (pick & 2) add("DEV", (c & 8) != 0 ? 2 : -1);
    if (pick & 4) add("TEMP", -1);
    if (c & 16) add("MISSING", -1);
    return v;
}

// Whether b lies strictly after a in the walk's direction (step > 0: later).
template <class G>
bool moves_on(const typename G::time_id& a, const typename G::time_id& b, bool by_time, int step) {
    if (by_time) {
        const uint64_t ta = velk_us(a).unsigned_count(), tb = velk_us(b).unsigned_count();
        return step > 0 ? tb > ta : tb < ta;
    }
    return step > 0 ? b.event_number > a.event_number : b.event_number < a.event_number;
}

// One event's entries: finished, consistent, each once, no more than asked.
template <class G>
const char* check_event(const std::vector<typename G::channel_entry*>& res, size_t channels) {
    if (res.size() > channels) return "more entries than channels in one event";
    std::set<const void*> seen;
    for (const auto* e : res) {
        if (e == nullptr) return "null entry handed out";
        if (!seen.insert(e).second) return "entry handed out twice in one event";
        if (const char* f = check_entry<G>(e)) return f;
    }
    return nullptr;
}

template <class G>
const char* slicer_walk(const run_input& in, const std::vector<std::string>& files, int synch, int step) {
    using time_id = typename G::time_id;
    std::vector<typename G::chan_param> chans = slicer_channels<G>(in.channels);
    std::vector<typename G::chan_param*> ptrs;
    for (auto& c : chans) ptrs.push_back(&c);
    velk_daq_slicer_t<G> s;
    s.set_synch_mode(synch);
    int r;
    if constexpr (G::is_legacy)
        r = s.init(files, &ptrs, 0);
    else
        r = s.init(&files, &ptrs, 0);
    const char* fault = nullptr;
    if (r == 0 && s.start() == 0) {
        std::vector<typename G::channel_entry*> res;
        const bool by_time = synch == VELK_DAQ_SLICER_SYNCH_MODE_TIME;
        // The first call stands on the start event; backwards, LAST then goes to the end.
        int st = s.get_data(nullptr, &res, VELK_DAQ_READ_CHAN_EVENT_NEXT);
        if (st == 0 && step < 0) st = s.get_data(nullptr, &res, VELK_DAQ_READ_CHAN_EVENT_LAST);
        const int op = step > 0 ? VELK_DAQ_READ_CHAN_EVENT_NEXT : VELK_DAQ_READ_CHAN_EVENT_PREV;
        time_id last = *s.get_current_event_id();
        for (size_t n = 0; st == 0 && fault == nullptr; ++n) {
            if (n > walk_bound(in)) fault = step > 0 ? "slicer NEXT walk does not end" : "slicer PREV walk does not end";
            if (!fault) fault = check_event<G>(res, chans.size());
            if (fault) break;
            st = s.get_data(nullptr, &res, op);
            // An event without entries (the slicer's answer when a channel's
            // next file did not load) stands nowhere: only the bound applies.
            if (st != 0 || res.empty()) continue;
            const time_id cur = *s.get_current_event_id();
            if (!moves_on<G>(last, cur, by_time, step))
                fault = by_time ? "slicer walk does not move on in time" : "slicer walk does not move on in event number";
            last = cur;
        }
    }
    s.clean_up();
    return fault;
}

inline const char* fuzz_slicer_one(const uint8_t* data, size_t size) {
    run_input in;
    if (!split_run_input(data, size, &in)) return nullptr;
    fuzz_run& run = fuzz_run::of(in.gen);
    if (!run.place(in.file, in.data, in.size)) return nullptr;  // nowhere to write: nothing to judge
    file_input gen_only;
    gen_only.gen = in.gen;
    return with_generation(gen_only, [&](auto g) -> const char* {
        using G = decltype(g);
        return slicer_walk<G>(in, run.files(), in.synch, in.step);
    });
}

}  // namespace velk_fuzz
