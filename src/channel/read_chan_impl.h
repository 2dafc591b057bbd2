// Channel reader: construction, start (channel basket, time limits, worker
// count), the decode workers and clean. Included once per generation by
// velk_daq_read_chan*.cpp, which instantiate the template.
//
// Threads. Each start hands its workers to the process's decode pool; they
// take one event at a time from an atomic counter, decode it outside every
// lock and publish it under mx (a few entries at once).
// `live` counts the workers alive plus one held by start while it launches
// them; whoever brings it to 0 ends the decoding: it finalises the window
// when entries were given up, signals the master unless the last entry
// already did, and wakes clean. So the master is signalled exactly once per
// start, and clean waits on a condition instead of probing threads (a
// detached thread's id means nothing once it has ended).
#pragma once

#include <sys/mman.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "byte_order.h"
#include "daq_format.h"
#include "decode_pool.h"
#include "event_decode_impl.h"
#include "event_util.h"
#include "file_mapping.h"
#include "message_out.h"
#include "read_chan_core.h"
#include "read_chan_texts.h"
#include "velk_daq_records.h"
#include "velk_us.h"

namespace velk_read_chan_detail {

inline double now_ms() {
    timeval tv;
    gettimeofday(&tv, nullptr);
    return tv.tv_sec * 1000.0 + tv.tv_usec / 1000.0;
}

class locked {
public:
    explicit locked(pthread_mutex_t* m) : m_(m) { pthread_mutex_lock(m_); }
    ~locked() { pthread_mutex_unlock(m_); }
    locked(const locked&) = delete;
    locked& operator=(const locked&) = delete;

private:
    pthread_mutex_t* m_;
};

// The lookups' lock: none once the entries have settled. After the decoding
// has ended no worker writes what a lookup reads, and the flag, raised
// after the last such write, makes those writes visible; the lookups
// themselves run on one thread at a time.
class locked_unless_settled {
public:
    locked_unless_settled(pthread_mutex_t* m, const std::atomic<bool>& settled)
        : m_(settled.load(std::memory_order_acquire) ? nullptr : m) {
        if (m_ != nullptr) pthread_mutex_lock(m_);
    }
    ~locked_unless_settled() {
        if (m_ != nullptr) pthread_mutex_unlock(m_);
    }
    locked_unless_settled(const locked_unless_settled&) = delete;
    locked_unless_settled& operator=(const locked_unless_settled&) = delete;

private:
    pthread_mutex_t* m_;
};

// A basket head's length (head included), stored most significant byte first.
template <class G>
uint64_t basket_length(const void* head) {
    const unsigned char* h = static_cast<const unsigned char*>(head);
    if constexpr (G::is_2024) return velk_bo::load_be64(h + 8);
    return velk_bo::load_be32(h + 4);
}

// Whether a raw basket head carries the channel basket's pattern.
template <class G>
bool is_chn_basket(const unsigned char* h) {
    if constexpr (G::is_2024) return velk_bo::load_be64(h) == G::chn_basket_pattern;
    return velk_bo::load_be32(h) == G::chn_basket_pattern;
}

// Event number and time of a raw (file-order) event header.
template <class G>
typename G::time_id raw_event_id(const unsigned char* h) {
    typename G::time_id id{};
    using eh = typename G::event_header;
    constexpr uint64_t n = offsetof(eh, event_number), t = offsetof(eh, event_time);
    if constexpr (G::is_2024) {
        id.event_number = velk_bo::load_be64(h + n);
    } else {
        id.event_number = velk_bo::load_be32(h + n);
    }
    id.time.timeup = velk_bo::load_be32(h + t);
    id.time.timelow = velk_bo::load_be32(h + t + 4);
    return id;
}

inline uint64_t micros(const time_stamp& t) { return velk_us(t).unsigned_count(); }

}  // namespace velk_read_chan_detail

// ---------------------------------------------------------- construction -----

template <class G>
velk_daq_read_chan_t<G>::velk_daq_read_chan_t(table_set* tbl, const char* ch, int subch,
                                              const chan_descr_2010* desc)
    : out_total(0), file_name(nullptr), fd(-1), len(0), nthreads(0), nthreadsmax(max_threads), cfg(tbl),
      evh_base(nullptr), evh_offset(0), evhb(nullptr), sbh_base(nullptr), sbh_offset(0), sbhb(nullptr),
      chnb(nullptr), chn_base(nullptr), chn_base_size(0), chn_offset(0), ref_tbl(nullptr), eit_tab(nullptr),
      cdt_tab(nullptr), ecp_tab(nullptr), eidt_tab(nullptr), xcd_tab(nullptr), cdt(nullptr), cdtl(-1), ecpl(-1),
      descr(), event_time_diff{0, 95000}, time_diff(95000.0), event_step{}, index_to_start_search(-1),
      by_time_fix(true), subchan(subch), out(nullptr), out_cur(nullptr), out_taken(0), out_done(0), event_first{},
      event_last{}, event_cur{}, all_done(0), mcnt(0), stop(0), core(new core_t(*this)) {
    event_step.event_number = 1;
    event_step.time = time_stamp{0, 200000};
    pthread_mutex_init(&mx, nullptr);
    pthread_mutex_init(&mmx, nullptr);
    pthread_cond_init(&mcond, nullptr);
    if (!core_t::accepts(tbl, ch)) {
        if constexpr (G::is_2024) {
            const size_t n = ch != nullptr ? strlen(ch) : 0;
            velk_msg::out(velk_msg::warning, "%p %p %p %p %lu %lu %d\n", static_cast<void*>(tbl),
                          tbl != nullptr ? static_cast<void*>(tbl->get_evh_basket()) : nullptr,
                          tbl != nullptr ? static_cast<void*>(tbl->get_sbh_basket()) : nullptr,
                          static_cast<const void*>(ch), static_cast<unsigned long>(n),
                          tbl != nullptr ? static_cast<unsigned long>(tbl->get_file_len()) : 0UL,
                          tbl != nullptr ? tbl->get_file_descr() : -1);
        }
    } else {
        evhb = tbl->get_evh_basket();
        sbhb = tbl->get_sbh_basket();
        len = static_cast<uint64_t>(tbl->get_file_len());
        fd = tbl->get_file_descr();
        ref_tbl = tbl->get_ref_tbl();
        eit_tab = tbl->get_eit_table();
        cdt_tab = tbl->get_cdt_table();
        ecp_tab = tbl->get_ecp_table();
        eidt_tab = tbl->get_eidt_table();
        xcd_tab = tbl->get_xcd_table();
        if (!tbl->is_ecp_tab_full()) ecpl = tbl->get_ecp_tab_entry_index(ch);
        core->locate_baskets();
    }
    if (ch != nullptr) chan = ch;
    core->copy_description(desc);
}

template <class G>
velk_read_chan_core<G>::velk_read_chan_core(reader_t& reader) : r(reader) {
    pthread_cond_init(&wcond, nullptr);
    pthread_cond_init(&fcond, nullptr);
}

template <class G>
velk_read_chan_core<G>::~velk_read_chan_core() {
    pthread_cond_destroy(&fcond);
    pthread_cond_destroy(&wcond);
}

template <class G>
bool velk_read_chan_core<G>::accepts(const table_set* tbl, const char* ch) {
    return tbl != nullptr && tbl->get_evh_basket() != nullptr && ch != nullptr && *ch != '\0' &&
           tbl->get_sbh_basket() != nullptr && tbl->get_file_len() != 0 && tbl->get_file_descr() >= 0;
}

// A table fetched by list without this channel has no column for it.
template <class G>
int velk_read_chan_core<G>::find_listed(typename G::cdt_table* cdt_tab, bool by_list, int column, const char* ch,
                                        cdt_entry** entry) {
    *entry = nullptr;
    const int k = velk_find_channel(cdt_tab, ch, entry);
    if (k < 0 || *entry == nullptr || (by_list && column < 0)) {
        *entry = nullptr;
        return -1;
    }
    return k;
}

// The pointer table holds no more events per channel than maxev.
template <class G>
bool velk_read_chan_core<G>::count_fits(int count, const typename G::ecp_table* ecp) {
    return ecp != nullptr && uint64_t(count) <= uint64_t(ecp->maxev);
}

template <class G>
bool velk_daq_read_chan_t<G>::starts_quietly(const table_set* tbl, const char* ch) {
    if (!core_t::accepts(tbl, ch)) return false;
    const bool by_list = !tbl->is_ecp_tab_full();
    cdt_entry* e = nullptr;
    const int column = by_list ? tbl->get_ecp_tab_entry_index(ch) : -1;
    if (core_t::find_listed(tbl->get_cdt_table(), by_list, column, ch, &e) < 0) return false;
    return e->count < 1 || core_t::count_fits(e->count, tbl->get_ecp_table());
}

// The bases for the addressing rule, and the file positions each basket
// covers, so that every record can be checked before it is read.
template <class G>
void velk_read_chan_core<G>::locate_baskets() {
    const bool copy = r.cfg->is_basket_copy_mode();
    const uint64_t len = r.len;
    auto place = [&](unsigned char* head, unsigned char* map, uint64_t map_size, uint64_t offset,
                     unsigned char** base, uint64_t* pos, uint64_t* size) {
        *base = copy ? head : map;
        const uint64_t rem = copy ? 0 : uint64_t(head - map);
        const uint64_t L = velk_read_chan_detail::basket_length<G>(head);
        const uint64_t avail = copy ? L : (map_size > rem ? map_size - rem : 0);
        *pos = offset + rem;
        *size = *pos <= len ? std::min({L, avail, len - *pos}) : 0;
    };
    const table_set* cfg = r.cfg;
    place(reinterpret_cast<unsigned char*>(r.evhb), cfg->get_evh_base(), cfg->get_evh_base_size(),
          uint64_t(cfg->get_evh_offset()), &r.evh_base, &evh_pos, &evh_size);
    place(reinterpret_cast<unsigned char*>(r.sbhb), cfg->get_sbh_base(), cfg->get_sbh_base_size(),
          uint64_t(cfg->get_sbh_offset()), &r.sbh_base, &sbh_pos, &sbh_size);
    r.evh_offset = int64_t(cfg->get_evh_offset());
    r.sbh_offset = int64_t(cfg->get_sbh_offset());
}

template <class G>
void velk_read_chan_core<G>::copy_description(const chan_descr_2010* desc) {
    if (desc == nullptr) return;
    const char* name = r.chan.c_str();
    chan_descr_2010& descr = r.descr;
    descr.stream = desc->stream;
    descr.ev_type = desc->ev_type;
    descr.count = desc->count;
    descr.dtype = desc->dtype;
    memcpy(descr.prop_name, desc->prop_name, sizeof descr.prop_name);
    memcpy(descr.daq_name, desc->daq_name, sizeof descr.daq_name);
    memcpy(descr.prop_desc, desc->prop_desc, sizeof descr.prop_desc);
    memcpy(descr.units, desc->units, sizeof descr.units);
    descr.max_size = desc->max_size;
    descr.nbits = desc->nbits;
    memcpy(descr.sb_name, desc->sb_name, sizeof descr.sb_name);
    for (size_t i = 0; descr.nbits > 0 && i < desc->bits.size() && i < size_t(descr.nbits); ++i) {
        bit_descr* b = desc->bits[i] != nullptr ? new (std::nothrow) bit_descr(*desc->bits[i]) : nullptr;
        if (b == nullptr) {
            velk_msg::out(velk_msg::warning, "Failed to malloc bits entry for %s\n", name);
            break;
        }
        descr.bits.push_back(b);
    }
    descr.ndims = desc->ndims;
    // A flat copy: the copied dimensions share the source's statistics.
    for (size_t i = 0; descr.ndims > 0 && i < desc->dims.size() && i < size_t(descr.ndims); ++i) {
        dim_descr* d = desc->dims[i] != nullptr ? new (std::nothrow) dim_descr(*desc->dims[i]) : nullptr;
        if (d == nullptr) {
            velk_msg::out(velk_msg::warning, "Failed to malloc dim desription  entry for %s\n", name);
            break;
        }
        descr.dims.push_back(d);
    }
}

template <class G>
velk_daq_read_chan_t<G>::~velk_daq_read_chan_t() {
    // A reader destroyed without clean must not leave workers on it.
    core->leave_group();
    core->stop_workers();
    core->hand_over_rides();
    delete core;
    pthread_cond_destroy(&mcond);
    pthread_mutex_destroy(&mmx);
    pthread_mutex_destroy(&mx);
}

template <class G>
void velk_daq_read_chan_t<G>::clean_descr() {
    if (descr.prop_name[0] == '\0') return;
    for (bit_descr* b : descr.bits) delete b;
    for (dim_descr* d : descr.dims) delete d;  // the statistics belong to the source
    descr.bits.clear();
    descr.dims.clear();
}

// ------------------------------------------------------------ accessors -----

template <class G>
bool velk_daq_read_chan_t<G>::keep_blocks(const channel_entry* e, std::vector<velk_block_hold>* into) {
    const auto& p = e->sbchdata[0];
    for (const uint64_t at : {p.evhd, p.sbhd, p.chhd}) {
        const void* q = reinterpret_cast<const void*>(at);
        if (q == nullptr) continue;
        if (std::any_of(into->begin(), into->end(), [q](const velk_block_hold& h) { return h.contains(q); })) continue;
        velk_block_hold h = core->blocks.take_out(q);
        if (!h) return false;
        into->push_back(std::move(h));
    }
    return true;
}

template <class G>
bool velk_read_chan_core<G>::initialised() const {
    return r.evhb != nullptr && r.sbhb != nullptr && r.fd >= 0 && r.len != 0;
}

template <class G>
bool velk_read_chan_core<G>::started() const {
    if constexpr (G::is_legacy) return r.chn_base != nullptr;
    return r.chnb != nullptr;
}

template <class G>
bool velk_daq_read_chan_t<G>::is_done() {
    velk_read_chan_detail::locked l(&mx);
    return all_done != 0;
}

namespace velk_read_chan_detail {

// e lies on the inner side of bound b (lower: at or after it).
template <class Id>
bool inside(const velk_event_position& e, const Id* b, bool lower) {
    if (b == nullptr) return true;
    if (b->event_number != 0) return lower ? e.event_number >= b->event_number : e.event_number <= b->event_number;
    if (b->time.timeup == 0) return true;
    const int64_t t = velk_us(e.time).count(), at = velk_us(b->time).count();
    return lower ? t >= at : t <= at;
}

}  // namespace velk_read_chan_detail

template <class G>
int velk_daq_read_chan_t<G>::get_undecoded(const time_id* first, const time_id* last) {
    velk_read_chan_detail::locked l(&mx);
    if (!core->ended) return -1;
    if (out == nullptr || out_done == out_total) return 0;
    if (first == nullptr && last == nullptr) return out_total - out_done;
    const velk_event_positions* index = cfg != nullptr ? cfg->get_event_positions() : nullptr;
    int n = 0;
    for (int k = 0; k < out_total; ++k) {
        if (!core->is_unfinished(out[k])) continue;
        const ecp_entry* p = get_data_table_pointer(k);
        const velk_event_position* e = p != nullptr && index != nullptr ? index->find(velk_file_pos(p->evhd)) : nullptr;
        if (e == nullptr || (velk_read_chan_detail::inside(*e, first, true) && velk_read_chan_detail::inside(*e, last, false)))
            ++n;
    }
    return n;
}

template <class G>
int velk_daq_read_chan_t<G>::get_launched_threads() const {
    return core->launched;
}

template <class G>
bool velk_daq_read_chan_t<G>::set_number_of_threads(int n) {
    if (n < 1 || n > max_threads) return true;
    nthreads = n;
    return false;
}

template <class G>
bool velk_daq_read_chan_t<G>::set_max_number_of_threads(int n) {
    if (n < 1 || n > max_threads) return true;
    nthreadsmax = n;
    return false;
}

template <class G>
typename G::ecp_entry* velk_daq_read_chan_t<G>::get_data_table_pointer(int n) {
    if (ecp_tab == nullptr || n < 0) return nullptr;
    const int col = ecpl >= 0 ? ecpl : cdtl;
    if (col < 0) return nullptr;
    const uint64_t head = offsetof(typename G::ecp_table, chptr);
    const uint64_t length = ecp_tab->length;
    const uint64_t maxev = ecp_tab->maxev;
    if (length < head) return nullptr;
    const uint64_t cells = (length - head) / sizeof(ecp_entry);
    if (uint64_t(n) >= maxev || maxev > cells || uint64_t(col) >= cells / maxev) return nullptr;
    return &ecp_tab->chptr[uint64_t(col) * maxev + uint64_t(n)];
}

template <class G>
velk_basket_region velk_read_chan_core<G>::evh_region() const {
    return velk_basket_region{reinterpret_cast<const unsigned char*>(r.evhb), evh_pos, evh_size};
}

template <class G>
velk_basket_region velk_read_chan_core<G>::sbh_region() const {
    return velk_basket_region{reinterpret_cast<const unsigned char*>(r.sbhb), sbh_pos, sbh_size};
}

template <class G>
velk_basket_region velk_read_chan_core<G>::chn_region() const {
    return velk_basket_region{reinterpret_cast<const unsigned char*>(r.chnb), chn_pos, chn_len};
}

// ---------------------------------------------------------------- start -----

template <class G>
int velk_daq_read_chan_t<G>::start(pthread_mutex_t** pmx, pthread_cond_t** pcond, int** pcnt) {
    using texts = read_chan_texts<G>;
    const double t0 = velk_read_chan_detail::now_ms();
    typename core_t::start_report report{*core};
    if (pmx != nullptr) *pmx = &mmx;
    if (pcond != nullptr) *pcond = &mcond;
    if (pcnt != nullptr) *pcnt = &mcnt;
    if (!core->initialised()) {
        velk_msg::out(velk_msg::error, texts::start_not_init, chan.c_str());
        signal_master();
        return VELK_DAQ_READ_CHAN_NOT_INIT;
    }
    if (core->started() || out != nullptr) {  // a second start would leak and race with the running workers
        velk_msg::out(velk_msg::error, "%s already started\n", chan.c_str());
        signal_master();
        return VELK_DAQ_READ_CHAN_INTERN_ERROR;
    }
    cdtl = core_t::find_listed(cdt_tab, !cfg->is_ecp_tab_full(), ecpl, chan.c_str(), &cdt);
    if (cdtl < 0) {
        velk_msg::out(velk_msg::error, "%s\n", texts::not_found);
        signal_master();
        return VELK_DAQ_READ_CHAN_NOT_FOUND;
    }
    int entries = cdt->count;
    if (entries < 1) {
        {
            velk_read_chan_detail::locked l(&mx);
            all_done = 1;
            core->ended = true;
            core->settled.store(true, std::memory_order_release);
        }
        signal_master();
        return VELK_DAQ_READ_CHAN_OK;
    }
    if (!core_t::count_fits(entries, ecp_tab)) {
        const uint64_t maxev = ecp_tab != nullptr ? uint64_t(ecp_tab->maxev) : 0;
        velk_msg::out(velk_msg::warning, "%s: dictionary count %d exceeds the pointer table's %lu events\n",
                      chan.c_str(), entries, static_cast<unsigned long>(maxev));
        entries = static_cast<int>(maxev);
        if (entries < 1) {
            signal_master();
            return VELK_DAQ_READ_CHAN_INTERN_ERROR;
        }
    }
    // The entries live as long as the blocks, so they come from the same
    // recycled memory (a fresh array per file would land in whichever
    // thread's heap arena started the reader, and stay there).
    velk_block_slab mem(core->blocks);
    out = static_cast<channel_entry*>(mem.zalloc(size_t(entries) * sizeof(channel_entry)));
    if (out == nullptr) {
        velk_msg::out(velk_msg::error, "%s Failed to create out array for %d entries\n", chan.c_str(), entries);
        signal_master();
        return VELK_DAQ_READ_CHAN_INTERN_ERROR;
    }
    {
        velk_read_chan_detail::locked l(&mx);
        out_done = 0;
        all_done = 0;
        out_total = entries;
        out_taken = 0;
        core->ended = false;
        core->settled.store(false, std::memory_order_relaxed);
        core->numbers = core->times = core_t::entry_order::unknown;
        core->front = 0;
        core->front_seen.store(0, std::memory_order_relaxed);
        core->prefix_ok = false;
        for (int n = 0; n < entries; ++n) out[n].event_id.event_number = G::unfinished_event;
        event_first = event_last = event_cur = time_id{};
        out_cur = nullptr;
    }
    const int r = core->map_channel_basket(get_data_table_pointer(0));
    if (r != 0) {
        signal_master();
        return r;
    }
    if (core->debug_level() < 0) {
        const double ms = velk_read_chan_detail::now_ms() - t0;
        if constexpr (G::is_legacy) {
            velk_msg::out(velk_msg::trace, texts::start_mmap, ms, cfg->get_file_name().c_str(),
                          static_cast<unsigned long>(chn_base_size), entries);
        } else if constexpr (G::is_2010) {
            velk_msg::out(velk_msg::trace, texts::start_mmap, ms, cfg->get_file_name().c_str(), int(core->chn_len),
                          static_cast<unsigned long>(chn_base_size), entries);
        } else {
            velk_msg::out(velk_msg::trace, texts::start_mmap, ms, cfg->get_file_name().c_str(),
                          static_cast<unsigned long>(core->chn_len), static_cast<unsigned long>(chn_base_size), entries);
        }
    }
    core->scan_time_limits();
    core->worker_debug = core->debug_level();
    if (nthreads == 0) core->choose_thread_count();
    if (core->group == nullptr) core->launch_workers();
    report.ok = true;  // a member's decoding begins with the last member's start
    return VELK_DAQ_READ_CHAN_OK;
}

// The channel basket begins one basket head before the first event's channel
// header. It stays mapped until clean: a copy would cost the caller's thread
// the copy and the first touch of fresh pages before any worker could begin.
template <class G>
int velk_read_chan_core<G>::map_channel_basket(const ecp_entry* p) {
    const uint64_t head = G::basket_head_size;
    const uint64_t len = r.len;
    const uint64_t chhd = p != nullptr ? velk_file_pos(p->chhd) : 0;
    const uint64_t B = chhd - head;
    uint64_t rem = 0;
    const uint64_t offset = chhd < head ? 0 : velk_get_page_offset(len, B, &rem);
    // The head is read, not mapped: a mapping made and dropped again costs
    // the process's address-space lock, which the workers' page faults share.
    unsigned char h[G::basket_head_size];
    if (chhd < head || !velk_bo::fits(len, B, head) || pread(r.fd, h, head, off_t(B)) != ssize_t(head) ||
        !velk_read_chan_detail::is_chn_basket<G>(h)) {
        velk_msg::out(velk_msg::error, "%s Failed to map channel basket header\n", r.chan.c_str());
        return VELK_DAQ_READ_CHAN_INTERN_ERROR;
    }
    const uint64_t L = velk_read_chan_detail::basket_length<G>(h);
    file_mapping m;
    if (L < head || !velk_bo::fits(len, B, L) || !m.map(r.fd, offset, rem + L, true)) {
        velk_msg::out(velk_msg::error, "%s Failed to map channel basket\n", r.chan.c_str());
        return VELK_DAQ_READ_CHAN_INTERN_ERROR;
    }
    r.chn_base_size = rem + L;
    r.chn_base = m.release();
    chn_dropped.store(0, std::memory_order_relaxed);
    r.chnb = reinterpret_cast<typename G::chn_basket*>(r.chn_base + rem);
    r.chn_offset = G::is_legacy ? int64_t(offset) : int64_t(B);
    chn_pos = B;
    chn_len = L;
    return 0;
}

// The channel's earliest and latest event, from the raw event headers. On
// equal times the earliest index wins; a zero time never becomes the minimum
// unless it is the first. The same pass finds whether the settled prefix may
// answer lookups: every event has its header, and numbers and times rise
// strictly (no time 0).
template <class G>
void velk_read_chan_core<G>::scan_time_limits() {
    const velk_basket_region evh = evh_region();
    const unsigned char* lo = nullptr;
    const unsigned char* hi = nullptr;
    uint64_t lo_t = 0, hi_t = 0;
    bool rising = r.out_total > 0;
    time_id prev{};
    for (int n = 0; n < r.out_total; ++n) {
        const ecp_entry* p = r.get_data_table_pointer(n);
        const unsigned char* h = p != nullptr ? evh.at(velk_file_pos(p->evhd), sizeof(typename G::event_header))
                                              : nullptr;
        rising = rising && h != nullptr;
        if (h == nullptr) continue;
        const time_id id = velk_read_chan_detail::raw_event_id<G>(h);
        const uint64_t t = velk_read_chan_detail::micros(id.time);
        rising = rising && id.time.timeup != 0 && id.event_number != G::unfinished_event &&
                 (n == 0 || (prev.event_number < id.event_number && velk_read_chan_detail::micros(prev.time) < t));
        prev = id;
        if (lo == nullptr) {
            lo = hi = h;
            lo_t = hi_t = t;
            continue;
        }
        if (id.time.timeup != 0 && t < lo_t) lo = h, lo_t = t;
        if (t > hi_t) hi = h, hi_t = t;
    }
    velk_read_chan_detail::locked l(&r.mx);
    r.event_first = lo != nullptr ? velk_read_chan_detail::raw_event_id<G>(lo) : time_id{};
    r.event_last = hi != nullptr ? velk_read_chan_detail::raw_event_id<G>(hi) : time_id{};
    prefix_ok = rising;
    // A rising file's entries rise whatever is given up: the walk's shortcuts
    // serve the prefix too.
    if (rising) numbers = times = entry_order::rising;
}

// Image blocks get 10 workers, multi-channel blocks twice their channel
// count, single channels 4 (local events), 2 (machine events) or 1, and a
// channel without type information 6; all bounded by nthreadsmax.
template <class G>
void velk_read_chan_core<G>::choose_thread_count() {
    int n = 3;
    const cdt_entry* cdt = r.cdt;
    const uint32_t dmask = cdt->dtype_mask;
    if (dmask == 0) {
        n = 6;
    } else {
        for (int b = 0; b < 32; ++b) {
            if ((dmask & (1u << b)) == 0) continue;
            n = (b == VELK_BLOCK_IMAGE || b == VELK_BLOCK_IMAGE_EXT) ? 10 : std::max(get_channel_number(b, nullptr), 1);
        }
        if (n == 1) {
            for (int j = 0; j < 32; ++j) {
                if ((cdt->ev_mask & (1u << j)) == 0) continue;
                const int s = get_event_struct_type(j);
                if (s == VELK_EV_STRUCT_LOCAL || s == VELK_EV_STRUCT_ML) {
                    n = s == VELK_EV_STRUCT_LOCAL ? 4 : 2;
                    break;
                }
            }
        } else {
            n *= 2;
        }
    }
    r.nthreads = std::min(n, r.nthreadsmax);
}

// ---------------------------------------------------------------- clean -----

template <class G>
void velk_daq_read_chan_t<G>::clean() {
    core->leave_group();
    core->stop_workers();
    core->hand_over_rides();
    core->workers.clear();
    core->settled.store(false, std::memory_order_relaxed);
    core->blocks.release_all();  // every entry's blocks, and the entries
    out = nullptr;
    out_total = 0;
    out_cur = nullptr;
    if (chn_base != nullptr) munmap(chn_base, chn_base_size);
    chn_base = nullptr;
    chn_base_size = 0;
    chnb = nullptr;
    core->chn_pos = core->chn_len = 0;
    index_to_start_search = -1;
    cfg = nullptr;
    evh_base = sbh_base = nullptr;
    evhb = nullptr;
    sbhb = nullptr;
}
