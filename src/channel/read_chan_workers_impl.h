// Channel reader workers: their launch into the decode pool, their slices
// of events, the page dropping, publishing, the settled prefix's growth and
// the end of decoding. Included once per generation by
// velk_daq_read_chan*.cpp, after read_chan_impl.h.
#pragma once

#include <sys/mman.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <memory>

#include "decode_pool.h"
#include "event_decode_impl.h"
#include "message_out.h"
#include "read_chan_impl.h"
#include "read_chan_texts.h"

// Entries a worker decoded and has not yet published.
struct velk_pending_entries {
    static constexpr int capacity = 16;
    int count = 0;
    int index[capacity];
    velk_event_decode_output out[capacity];
    void add(int n, const velk_event_decode_output& o) {
        index[count] = n;
        out[count++] = o;
    }
    bool full() const { return count == capacity; }
};

// A worker's state from one slice of its events to the next: its buffers,
// its run of the block store (a slice that began a run of its own would
// leave the rest of the last one unused), its rank in the pool and the
// start of its trace's clock.
template <class G>
struct velk_read_chan_core<G>::worker_t {
    worker_t(velk_read_chan_core& c, uint32_t rk) : core(c), rank(rk), mem(c.blocks) {}
    velk_read_chan_core& core;
    uint32_t rank;
    bool begun = false;
    double t0 = 0;
    velk_decode_scratch scratch, whole;
    velk_block_slab mem;
    // A carrier's worker: the riders of the slice it is in (parallel lists),
    // and a slab of each rider's store by member.
    std::vector<rider_slot> slots;
    std::vector<velk_decode_rider> riders;
    std::vector<std::unique_ptr<velk_block_slab>> rider_mem;
};

template <class G>
struct velk_read_chan_core<G>::rider_slot {
    int member = 0;
    velk_read_chan_core* core = nullptr;
    velk_pending_entries pending;
};

// One task per worker in the process's decode pool; the worker count bounds
// how many of the pool's threads decode this channel at once.
template <class G>
bool velk_read_chan_core<G>::launch_workers() {
    {
        velk_read_chan_detail::locked l(&r.mx);
        r.stop = 0;
        launched = 0;
        live = 1;  // held by this launch, so that early finishers cannot end the decoding
    }
    velk_decode_pool& pool = velk_decode_pool::shared();
    // Taking each event from the shared counter moves its cache line from
    // core to core once per event; several at a time, while enough remain
    // for every worker to get many claims, so that the ends still even out.
    const int out_total = r.out_total;
    const int tasks = std::min({r.nthreads, out_total, reader_t::max_threads});
    claim = tasks <= 1 ? 1 : std::clamp(out_total / (tasks * 16), 1, 8);
    // Events in flight at once: at most a claim per worker that can run.
    drop_lag = 2 * std::max(1, std::min(tasks, pool.size())) * claim;
    // Two threads on one reader cost more than on two readers (the claims'
    // counter, the basket's page tables and the entries move between their
    // cores), so the tasks beyond half the pool's threads rank behind the
    // other readers' first ones; any more readers decoding at once would
    // each hold basket pages and part-filled chunks, which raises the peak.
    const int share = std::max(1, pool.size() / 2);
    {
        velk_read_chan_detail::locked l(&r.mx);
        hold_at.store(ahead ? (out_total + 1) / 2 : INT_MAX, std::memory_order_relaxed);
    }
    workers.clear();
    for (int m = 0; m < tasks; ++m) workers.push_back(std::make_unique<worker_t>(*this, uint32_t(m / share)));
    for (int m = 0; m < tasks; ++m) {
        {
            velk_read_chan_detail::locked l(&r.mx);
            ++live;
            ++launched;
        }
        if (pool.submit(&velk_read_chan_core::run_slice, workers[m].get(), slice_order(*workers[m], 0), &r)) continue;
        {
            velk_read_chan_detail::locked l(&r.mx);
            --live;
            --launched;
        }
        velk_msg::out(velk_msg::warning, "failed to start thread %d\n", m);
    }
    velk_read_chan_detail::locked l(&r.mx);
    if (--live != 0) return false;
    if (r.stop.load(std::memory_order_relaxed) == 0) ended_on_its_own = true;
    end_of_decoding_locked();
    pthread_cond_broadcast(&wcond);
    return ended_on_its_own;
}

// A worker's place in the pool's queue: its file's batch, its rank, how far
// the reader has come through the file, and the basket's length, which
// stands for the decoding work (the heaviest of equals first).
template <class G>
velk_decode_order velk_read_chan_core<G>::slice_order(const worker_t& w, uint32_t progress) const {
    return velk_decode_order{r.cfg->get_decode_batch(), chn_len, w.rank, progress};
}

// Stops the workers and waits until none is left; tasks still queued in the
// pool are taken back, since they would only find the stop.
template <class G>
void velk_read_chan_core<G>::stop_workers() {
    std::vector<worker_t*> idle;
    {
        velk_read_chan_detail::locked l(&r.mx);
        r.stop = 1;
        idle.swap(parked);
        if (live > 0 && launched > 0) {
            const int w = velk_decode_pool::shared().withdraw(&r);
            live -= std::min(w, live);
            if (w > 0 && live == 0) {
                end_of_decoding_locked();
                pthread_cond_broadcast(&wcond);
            }
        }
    }
    // Parked workers end here, as they would at their next event.
    for (worker_t* w : idle) end_worker(*w, static_cast<unsigned long>(pthread_self()));
    velk_read_chan_detail::locked l(&r.mx);
    while (live > 0) pthread_cond_wait(&wcond, &r.mx);
}

// ---------------------------------------------------------------- workers -----

template <class G>
void velk_daq_read_chan_t<G>::signal_master() {
    velk_read_chan_detail::locked l(&mmx);
    mcnt = 1;
    pthread_cond_signal(&mcond);
}

// A whole worker on the calling thread, its slices one after the other.
template <class G>
void* velk_daq_read_chan_t<G>::run_worker(void* arg) {
    if (arg == nullptr) {
        if constexpr (G::is_legacy) {
            velk_msg::out(velk_msg::warning, "No object to work with tid:%lu... exiting\n",
                          static_cast<unsigned long>(pthread_self()));
        }
        return nullptr;
    }
    core_t& c = *static_cast<velk_daq_read_chan_t*>(arg)->core;
    typename core_t::worker_t w(c, 0);
    c.worker_loop(w, false);
    return nullptr;
}

template <class G>
void* velk_read_chan_core<G>::run_slice(void* worker) {
    worker_t& w = *static_cast<worker_t*>(worker);
    w.core.worker_loop(w, true);
    return nullptr;
}

// Event indices come from an atomic counter, a claim at a time; decoded
// entries are published under mx a few at a time, so that small events do
// not hand the mutex from worker to worker. Whatever a worker decoded is
// published before it ends.
//
// A worker of the pool (`requeue`) decodes a slice of about half a
// millisecond, then queues itself again with the reader's progress: a free
// thread takes the reader furthest back in the file, so that every channel
// of a file moves through its events at the same pace and the settled
// prefixes, which the walk follows, grow together.
//
// A worker's first slice is one claim: the walk needs every channel's first
// entries, so the threads go round every reader of a file before any
// decodes on.
template <class G>
void velk_read_chan_core<G>::worker_loop(worker_t& w, bool requeue) {
    const unsigned long tid_no = static_cast<unsigned long>(pthread_self());
    const bool first = !w.begun;
    if (first && !begin_worker(w, tid_no)) return end_worker(w, tid_no);
    for (bool one_claim = first && requeue;; one_claim = false) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(one_claim ? 0 : slice_us);
        const int progress = decode_events(w, tid_no, until);
        if (progress == held) {
            if (park(w)) return;
            continue;  // the hold has gone meanwhile
        }
        if (progress < 0) break;
        if (requeue &&
            velk_decode_pool::shared().submit(&velk_read_chan_core::run_slice, &w, slice_order(w, progress), &r))
            return;
    }
    end_worker(w, tid_no);
}

// A reader launched ahead of the walk decodes half its file, then its
// workers wait (parked, out of the pool) until the walk reaches the file:
// the decoding ahead fills the threads a file's tail leaves free, and no
// more files are decoded at once than the walk needs. True when parked.
template <class G>
bool velk_read_chan_core<G>::park(worker_t& w) {
    velk_read_chan_detail::locked l(&r.mx);
    if (hold_at.load(std::memory_order_relaxed) == INT_MAX || r.stop.load(std::memory_order_relaxed) != 0)
        return false;
    parked.push_back(&w);
    return true;
}

template <class G>
bool velk_read_chan_core<G>::begin_worker(worker_t& w, unsigned long tid_no) {
    w.begun = true;
    w.t0 = worker_debug < 0 ? velk_read_chan_detail::now_ms() : 0.0;
    const unsigned char* chn = G::is_legacy ? r.chn_base : reinterpret_cast<unsigned char*>(r.chnb);
    if (r.evh_base == nullptr || r.sbh_base == nullptr || chn == nullptr) return false;
    velk_read_chan_detail::locked l(&r.mx);
    if (r.out != nullptr) return true;
    velk_msg::out(velk_msg::warning, "Wrong out from object tid:%lu... exiting\n", tid_no);
    return false;
}

// Its buffers are gone before it reports its end, so that nothing of it
// runs once clean has returned.
template <class G>
void velk_read_chan_core<G>::end_worker(worker_t& w, unsigned long tid_no) {
    w.scratch.release();
    w.whole.release();
    if (worker_debug < 0) {
        int done;
        {
            velk_read_chan_detail::locked l(&r.mx);
            done = r.out_done;
        }
        velk_msg::out(velk_msg::trace, "thread: finished %lu  %d  in %f msec\n", tid_no, done,
                      velk_read_chan_detail::now_ms() - w.t0);
    }
    worker_exit();
}

// The worker's events until `until` has passed at the end of a claim (then
// the reader's progress through the file, in 1/65536, is returned), or
// until none is left, the reader stops or the worker gives up (-1).
template <class G>
int velk_read_chan_core<G>::decode_events(worker_t& w, unsigned long tid_no,
                                          std::chrono::steady_clock::time_point until) {
    velk_event_decode_input<G> in;
    in.evh = evh_region();
    in.sbh = sbh_region();
    in.chn = chn_region();
    in.chan = r.chan.c_str();
    in.file = r.cfg->get_file_name().c_str();
    in.subchan = r.subchan;
    set_check_inputs(&in);
    velk_pending_entries pending;
    const int out_total = r.out_total;
    int more = -1;
    board(w);
    const int nr = int(w.riders.size());
    // A worker that gives up on an event still decodes the rest of its claim,
    // as another worker would have taken those events had it taken one at a
    // time. Past the pointer table's end every later event fails alike.
    bool gave_up = false;
    for (int n = 0, last = 0; r.stop.load(std::memory_order_relaxed) == 0; ++n) {
        if (n == last) {
            if (gave_up) break;
            if (n != 0 && std::chrono::steady_clock::now() >= until) {
                more = int(std::min<int64_t>(65535, int64_t(n) * 65536 / out_total));
                break;
            }
            if (r.out_taken.load(std::memory_order_relaxed) >= hold_at.load(std::memory_order_relaxed)) {
                more = held;
                break;
            }
            n = r.out_taken.fetch_add(claim, std::memory_order_relaxed);
            if (n >= out_total) break;
            last = std::min(n + claim, out_total);
        }
        if (solo && !is_unfinished(r.out[n])) continue;  // fed by the carrier before it went
        in.p = r.get_data_table_pointer(n);
        if (in.p == nullptr) {
            for (int v = 0; v <= nr; ++v)
                velk_msg::out(velk_msg::warning, "Failed to obtain pointer to event data pointer %lu\n", tid_no);
            break;
        }
        in.index = n;
        drop_pages_read(n);
        velk_event_decode_output o;
        const velk_decode_outcome res =
            velk_event_decoder<G>(in, w.scratch, w.whole, w.mem, tid_no, w.riders.data(), nr).run(&o);
        if (res == velk_decode_outcome::end) gave_up = true;
        if (res == velk_decode_outcome::end || res == velk_decode_outcome::skip) continue;
        for (int k = 0; k < nr; ++k) {
            if (!w.riders[size_t(k)].fed) continue;
            velk_pending_entries& p = w.slots[size_t(k)].pending;
            p.add(n, w.riders[size_t(k)].out);
            if (p.full()) w.slots[size_t(k)].core->publish(p);
        }
        pending.add(n, o);
        if (pending.full() || n == front_seen.load(std::memory_order_relaxed)) publish(pending);
    }
    // The riders first: when the carrier's last entry is published, theirs are.
    for (rider_slot& s : w.slots) s.core->publish(s.pending);
    publish(pending);
    alight(w);
    return more;
}

// A file being decoded would otherwise keep its whole channel basket
// resident until its decoding ends (a sixth of a file's decoded size, on
// top of two files' decoded data at the peak). The workers take events in
// order and a channel's blocks lie in event order, so the pages before the
// block of an event some workers' worth behind n are read; they are
// dropped a mebibyte at a time. A page read again (an event behind
// schedule, blocks out of order, the diagnostics) faults back in from the
// page cache.
template <class G>
void velk_read_chan_core<G>::drop_pages_read(int n) {
    constexpr uint64_t step = 1u << 20;
    const int behind = n - drop_lag;
    unsigned char* const chn_base = r.chn_base;
    if (chn_base == nullptr || behind <= 0) return;
    const ecp_entry* p = r.get_data_table_pointer(behind);
    if (p == nullptr) return;
    const uint64_t pos = velk_file_pos(p->chhd);
    const uint64_t head = uint64_t(reinterpret_cast<unsigned char*>(r.chnb) - chn_base);  // the mapping's page lead-in
    if (pos < chn_pos || pos - chn_pos > r.chn_base_size - head) return;
    const uint64_t upto = (head + (pos - chn_pos)) & ~(step - 1);
    uint64_t from = chn_dropped.load(std::memory_order_relaxed);
    if (upto < from + step || !chn_dropped.compare_exchange_strong(from, upto, std::memory_order_relaxed)) return;
    madvise(chn_base + from, upto - from, MADV_DONTNEED);
}

template <class G>
void velk_read_chan_core<G>::publish(velk_pending_entries& p) {
    if (p.count == 0) return;
    velk_read_chan_detail::locked l(&r.mx);
    for (int k = 0; k < p.count; ++k) {
        const velk_event_decode_output& o = p.out[k];
        channel_entry& e = r.out[p.index[k]];
        const auto* eh = static_cast<const typename G::event_header*>(o.evhd);
        e.event_id.event_number = eh->event_number;
        e.event_id.time = eh->event_time;
        e.sbchdata[0] = velk_event_chan_ptr_long_entry{uint64_t(uintptr_t(o.evhd)), uint64_t(uintptr_t(o.sbhd)),
                                                       uint64_t(uintptr_t(o.chhd)), uint64_t(uintptr_t(o.data))};
        if (++r.out_done == r.out_total) {
            r.all_done = 1;
            r.signal_master();
        }
    }
    p.count = 0;
    advance_front_locked();
}

// What the decode checks each event against: the channel's pointer column,
// the file's event index and the dictionary's types of the channel. All are
// set before the workers start and do not change while they run.
template <class G>
void velk_read_chan_core<G>::set_check_inputs(velk_event_decode_input<G>* in) {
    in->column = r.get_data_table_pointer(0);
    in->count = in->column != nullptr ? r.out_total : 0;
    in->cells = in->column != nullptr ? int(std::min<uint64_t>(r.ecp_tab->maxev, INT_MAX)) : 0;
    in->events = r.cfg != nullptr ? r.cfg->get_event_positions() : nullptr;
    in->dtype_mask = r.cdt != nullptr ? r.cdt->dtype_mask : 0;
}

// The worker's last touch of the reader: once mx is released here, clean
// may release everything and the reader may be destroyed.
// A carrier whose decoding this exit ends without a stop ends its riders'
// too, after releasing mx: the group outlives the carrier.
template <class G>
void velk_read_chan_core<G>::worker_exit() {
    std::shared_ptr<group_t> g;
    {
        velk_read_chan_detail::locked l(&r.mx);
        if (live > 0) --live;
        if (live != 0) return;
        if (r.stop.load(std::memory_order_relaxed) == 0) ended_on_its_own = true;
        end_of_decoding_locked();
        pthread_cond_broadcast(&wcond);
        if (ended_on_its_own && member == 0) g = group;
    }
    if (g != nullptr) end_rides(*g);
}

// No worker will fill another entry. Entries given up (skipped events, or
// events left by workers that ended on an error) stay unfinished; the window
// then spans the decoded entries only, and the master is signalled unless the
// last entry already did.
template <class G>
void velk_read_chan_core<G>::end_of_decoding_locked() {
    if (ended) return;
    ended = true;
    // The basket's pages are read again only by the diagnostics, which fault
    // them back in from the page cache.
    if (r.chn_base != nullptr) madvise(r.chn_base, r.chn_base_size, MADV_DONTNEED);
    if (r.out != nullptr && r.out_done < r.out_total) recompute_window_locked();
    // The walk's shortcuts need to know whether numbers and times rise; found
    // here, by the thread that ends the decoding, a walk's first lookups on
    // the file do not scan every entry on the caller's thread.
    if (r.out != nullptr) {
        numbers = numbers_rise() ? entry_order::rising : entry_order::other;
        times = times_rise() ? entry_order::rising : entry_order::other;
    }
    settled.store(true, std::memory_order_release);  // the lookups' state is final
    if (front_waited) pthread_cond_broadcast(&fcond);
    if (r.all_done == 0) r.signal_master();
}

template <class G>
void velk_read_chan_core<G>::recompute_window_locked() {
    const channel_entry* lo = nullptr;
    const channel_entry* hi = nullptr;
    for (int n = 0; n < r.out_total; ++n) {
        const channel_entry& e = r.out[n];
        if (is_unfinished(e)) continue;
        const uint64_t t = velk_read_chan_detail::micros(e.event_id.time);
        if (lo == nullptr) {
            lo = hi = &e;
            continue;
        }
        if (e.event_id.time.timeup != 0 && t < velk_read_chan_detail::micros(lo->event_id.time)) lo = &e;
        if (t > velk_read_chan_detail::micros(hi->event_id.time)) hi = &e;
    }
    r.event_first = lo != nullptr ? lo->event_id : time_id{};
    r.event_last = hi != nullptr ? hi->event_id : time_id{};
}

