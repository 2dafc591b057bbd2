// get_data: the next aligned event in the window, copied channel by channel
// into the reader's own result entries.
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <type_traits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "channel_text.h"
#include "message_out.h"
#include "prefetch.h"
#include "reader_texts.h"
#include "slicer_clock.h"
#include "velk_daq_reader_t.h"
#include "velk_alloc.h"
#include "velk_us.h"

namespace velk_reader_detail {

// Update, begin-of-run and end-of-run blocks: their data start with the
// property name they belong to (legacy: update blocks only).
template <class G>
bool is_slow_block(uint32_t dtype) {
    if constexpr (G::is_legacy) return dtype == G::upd_type;
    return dtype == G::upd_type || dtype == G::bor_type || dtype == G::eor_type;
}

// The blocks of an event and their header copies were written by decode
// threads a while ago and have left the caches: asking for all of them at
// once (every line of the three header copies, the start of the data) lets
// the memory fetch them side by side instead of one miss after another as
// each copy begins (the hardware prefetcher takes over within the data).
// Prefetches never fault, so the hint may reach past a short block.
template <class G, class E>
void prefetch_event(const std::vector<E*>& entries) {
    constexpr size_t data_start = 1024;
    for (const E* e : entries) {
        if (e == nullptr) continue;
        const auto& p = e->sbchdata[0];
        velk_prefetch_lines(p.evhd, sizeof(typename G::event_header));
        velk_prefetch_lines(p.sbhd, sizeof(typename G::serv_block_head));
        velk_prefetch_lines(p.chhd, sizeof(typename G::chan_header));
        velk_prefetch_lines(p.data, data_start);
    }
}

// A record of a few hundred bytes (the header copies, the entry). gcc makes
// `rep movsq` of a memcpy of that size, which waits for each cold source
// line in turn; plain vector moves let the loads overlap.
template <size_t N>
inline void copy_record(void* dst, const void* src) {
#if defined(__SSE2__)
    auto* d = static_cast<unsigned char*>(dst);
    const auto* s = static_cast<const unsigned char*>(src);
    size_t i = 0;
#pragma GCC unroll 32
    for (; i + 16 <= N; i += 16)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)));
    if (i < N) memcpy(d + i, s + i, N - i);
#else
    memcpy(dst, src, N);
#endif
}

// After device extraction the device block's type stands above the single type.
inline bool is_device_part(uint32_t dtype) { return (dtype >> 16) != 0; }

}  // namespace velk_reader_detail

template <class G>
int velk_daq_reader_t<G>::get_data(time_id* id, std::vector<entry_t*>* out, int op) {
    if (slicer == nullptr) return VELK_DAQ_READER_NOT_INIT;
    if (out == nullptr) return set_error(VELK_DAQ_READER_INV_PARAM);
    cur_res.clear();
    out->clear();
    for (;;) {
        const int st = fetch(id, op);
        if (st == -2 || st == -3 || st == -6 || st == -7) return st;
        if (st != 0) {
            velk_msg::out(velk_msg::error, "Unexpected return code %d\n", st);
            return set_error(st);
        }
        bool belongs = false;
        const int ref = reference_index();
        if (ref < 0) {
            ++evs_empty;
            if (debug > 0) velk_msg::out(velk_msg::trace, "BREAKING HERE 1 mode: %d \n", request.synch_mode);
        } else {
            const int w = window_test(cur_res[ref], &belongs);
            if (w != 0) return set_error(w);
            if (debug > 1) velk_msg::out(velk_msg::trace, "reader.get_data() BELONG: %d\n", belongs ? 1 : 0);
        }
        if (belongs) break;
        // Asked again with the same identifier, or for the current, first or
        // last event, the slicer would give the same event for ever: go on in
        // the direction of travel.
        id = nullptr;
        op = op == VELK_DAQ_READ_CHAN_EVENT_PREV || op == VELK_DAQ_READ_CHAN_EVENT_LAST
                 ? VELK_DAQ_READ_CHAN_EVENT_PREV
                 : VELK_DAQ_READ_CHAN_EVENT_NEXT;
    }
    ++evs;
    for (result_t* r : results) r->updated = 0;
    const int d = deliver_all();
    if (d != 0) return d;
    list_out(out);
    return set_error(VELK_DAQ_READER_OK);
}

template <class G>
int velk_daq_reader_t<G>::fetch(time_id* id, int op) {
    const double t0 = debug < 0 ? slicer_now_us() : 0;
    const int st = slicer->get_data(id, &cur_res, op);
    if constexpr (reader_texts<G>::slicer_call != nullptr) {
        const double dt = debug < 0 ? slicer_now_us() - t0 : 0;
        if (dt > 1000) velk_msg::out(velk_msg::trace, reader_texts<G>::slicer_call, dt / 1000.0);
    }
    if (debug > 1)
        velk_msg::out(velk_msg::trace, "reader.get_data() CUR_RES.SIZE(): %d  STATUS: %d\n", int(cur_res.size()), st);
    return st;
}

// The first entry that is not a slow block (the first entry when all are):
// its time and number place the event in the window. -1 for an event
// without entries.
template <class G>
int velk_daq_reader_t<G>::reference_index() const {
    int first = -1;
    for (size_t i = 0; i < cur_res.size(); ++i) {
        if (cur_res[i] == nullptr) continue;
        if (first < 0) first = int(i);
        const auto* h = reinterpret_cast<const chan_header_t*>(cur_res[i]->sbchdata[0].chhd);
        if (h == nullptr) {
            if (G::is_legacy || debug > 0) velk_msg::out(velk_msg::warning, "%s\n", reader_texts<G>::chan_header_null);
            continue;
        }
        if (!velk_reader_detail::is_slow_block<G>(h->dtype)) return int(i);
    }
    return first;
}

template <class G>
int velk_daq_reader_t<G>::window_test(const entry_t* ref, bool* belongs) const {
    const double cur = velk_us(ref->event_id).as_double();
    const bool after_start = time_start == 0 || cur >= time_start;
    const bool before_stop = time_stop == 0 || cur <= time_stop;
    if (request.synch_mode == VELK_DAQ_SLICER_SYNCH_MODE_TIME) {
        *belongs = after_start && before_stop;
        return 0;
    }
    if (request.synch_mode != VELK_DAQ_SLICER_SYNCH_MODE_EVID) {
        velk_msg::out(velk_msg::error, "Unknown synch mode %d\n", request.synch_mode);
        return VELK_DAQ_READER_INTERN_ERROR;
    }
    const auto n = ref->event_id.event_number;
    const auto first = request.start_time.event_number, last = request.stop_time.event_number;
    *belongs = (first != 0 ? n >= first : after_start) && (last != 0 ? n <= last : before_stop);
    return 0;
}

template <class G>
int velk_daq_reader_t<G>::deliver_all() {
    velk_reader_detail::prefetch_event<G>(cur_res);
    for (size_t i = 0; i < cur_res.size(); ++i) {
        if (cur_res[i] == nullptr) continue;
        const int r = deliver(cur_res[i], i);
        if (r != 0) return r;
    }
    return 0;
}

// Entries that cannot be copied whole (no headers, a length below the
// header's) are skipped.
template <class G>
int velk_daq_reader_t<G>::deliver(entry_t* e, size_t pos) {
    current_event_id = e->event_id;
    const auto& p = e->sbchdata[0];
    const auto* h = reinterpret_cast<const chan_header_t*>(p.chhd);
    if (h == nullptr || p.evhd == 0 || p.sbhd == 0 || h->ldata < sizeof(chan_header_t)) return 0;
    if (h->ldata > sizeof(chan_header_t) && p.data == 0) return 0;
    const int idx = routed_entry_of(h, e, pos);
    if (debug > 1) velk_msg::out(velk_msg::trace, "reader.get_data() FOUND: %d\n", idx);
    if (idx < 0 || idx >= nchans) {
        say_unasked(h, e);
        return 0;
    }
    result_t* r = results[idx];
    if (h->dtype == G::upd_type) r->slow = 1;
    return copy_into(r, e, h);
}

// The slicer hands out blocks of the channels asked for only: a block that
// names none of them carries a damaged name, and its event is lost for
// that channel. Says which file holds it.
template <class G>
void velk_daq_reader_t<G>::say_unasked(const chan_header_t* h, const entry_t* e) const {
    const char* file = slicer != nullptr ? slicer->file_of(e) : nullptr;
    velk_msg::err(velk_msg::warning, "%s: a block of event %llu in %s names no channel asked for (\"%.*s\"): skipped\n",
                  reader_texts<G>::cls, static_cast<unsigned long long>(e->event_id.event_number),
                  file != nullptr ? file : "?", static_cast<int>(strnlen(h->chname, sizeof h->chname)), h->chname);
}

// The name a block is looked up by: the property name of a slow block, the
// channel name of any other; bounded by its field and the data length.
template <class G>
std::string_view velk_daq_reader_t<G>::lookup_text(const chan_header_t* h, const entry_t* e) const {
    if (velk_reader_detail::is_slow_block<G>(h->dtype)) {
        const size_t room = h->ldata - sizeof(*h);
        const size_t field = sizeof(static_cast<const typename G::upd_block*>(nullptr)->upd_prop);
        const char* p = reinterpret_cast<const char*>(e->sbchdata[0].data);
        if (room == 0 || p == nullptr) return std::string_view();  // a slow block without data names nothing
        return std::string_view(p, strnlen(p, room < field ? room : field));
    }
    return std::string_view(h->chname, strnlen(h->chname, sizeof h->chname));
}

// entry_of depends on the block's type and lookup text alone while the
// channels cannot change (from start to clean_up), and the slicer hands out
// a channel's blocks at the same place of every event: each place remembers
// its last answer.
template <class G>
int velk_daq_reader_t<G>::routed_entry_of(const chan_header_t* h, const entry_t* e, size_t pos) {
    if (slicer == nullptr) return entry_of(h, e);
    if (pos >= routes.size()) routes.resize(pos + 1);
    route_t& r = routes[pos];
    const std::string_view text = lookup_text(h, e);
    if (r.idx != route_t::none && r.dtype == h->dtype && r.text == text) return r.idx;
    r.idx = entry_of(h, e);
    r.dtype = h->dtype;
    r.text.assign(text);
    return r.idx;
}

// The result entry a delivered block belongs to, or -1.
template <class G>
int velk_daq_reader_t<G>::entry_of(const chan_header_t* h, const entry_t* e) const {
    if constexpr (!G::is_2024) {
        return linear_match(h, e);
    } else {
        const bool slow = velk_reader_detail::is_slow_block<G>(h->dtype);
        const std::string key(lookup_text(h, e));
        auto it = chan_name_map.find(key);
        // A plain block of a channel requested as "X:0" is that channel.
        if (it == chan_name_map.end() && !slow && !velk_reader_detail::is_device_part(h->dtype))
            it = chan_name_map.find(key + ":0");
        return it == chan_name_map.end() ? -1 : it->second;
    }
}

// Legacy and 2010: the first requested channel whose name the block carries.
template <class G>
int velk_daq_reader_t<G>::linear_match(const chan_header_t* h, const entry_t* e) const {
    const bool slow = velk_reader_detail::is_slow_block<G>(h->dtype);
    const std::string_view prop = slow ? lookup_text(h, e) : std::string_view();
    for (int j = 0; j < nchans; ++j) {
        const chan_param_t& c = results[j]->chan;
        bool match;
        if (slow)
            match = prop == c.name;
        else
            match = velk_chan_text::names_channel(h->chname, sizeof h->chname, c.name, c.subchan) ||
                    (c.subchan == 0 && !velk_reader_detail::is_device_part(h->dtype) &&
                     velk_chan_text::names_channel(h->chname, sizeof h->chname, c.name, -1));
        if (match) return j;
    }
    return -1;
}

template <class G>
int velk_daq_reader_t<G>::copy_into(result_t* r, const entry_t* e, const chan_header_t* h) {
    constexpr uint32_t hs = sizeof(chan_header_t);
    const uint32_t need = h->ldata;
    // Each copy is exactly its block's length, so that a read past ldata is
    // a read past the allocation (and shows under AddressSanitizer).
    if (r->data == nullptr || r->data->ldata != need) {
        void* grown = velk_realloc(r->data, need);
        if (grown == nullptr) {  // the old buffer stays with the entry
            const std::string name = velk_chan_text::full_name(r->chan.name, r->chan.subchan);
            velk_msg::out(velk_msg::error, reader_texts<G>::realloc_failed, int(need), name.c_str());
            if constexpr (!G::is_legacy) velk_msg::perror(velk_msg::error, "realloc");
            return VELK_DAQ_READER_INTERN_ERROR;
        }
        r->data = static_cast<chan_header_t*>(grown);
    }
    const auto& p = e->sbchdata[0];
    velk_reader_detail::copy_record<sizeof r->evhd>(&r->evhd, reinterpret_cast<const void*>(p.evhd));
    velk_reader_detail::copy_record<sizeof r->sbhd>(&r->sbhd, reinterpret_cast<const void*>(p.sbhd));
    velk_reader_detail::copy_record<hs>(r->data, h);
    if (need > hs) memcpy(reinterpret_cast<unsigned char*>(r->data) + hs, reinterpret_cast<const void*>(p.data), need - hs);
    r->updated = 1;
    static_assert(std::is_trivially_copyable_v<entry_t>, "entries are plain records");
    velk_reader_detail::copy_record<sizeof r->res>(&r->res, e);
    auto& q = r->res.sbchdata[0];
    q.evhd = reinterpret_cast<uint64_t>(&r->evhd);
    q.sbhd = reinterpret_cast<uint64_t>(&r->sbhd);
    q.chhd = reinterpret_cast<uint64_t>(r->data);
    q.data = reinterpret_cast<uint64_t>(reinterpret_cast<unsigned char*>(r->data) + hs);
    return 0;
}

template <class G>
void velk_daq_reader_t<G>::list_out(std::vector<entry_t*>* out) const {
    for (result_t* r : results)
        if (r->slow != 0 || r->updated != 0) out->push_back(&r->res);
}
