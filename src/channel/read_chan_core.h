// The channel reader's machinery: where its baskets lie in the file, the
// decode workers' claims, page dropping, count and end, the lookups' view
// of the entries, and the helpers of construction, start, the workers, the
// searches and the prints. The public class owns one and holds the fields
// that callers and the traces see; the core reaches them through `r`.
//
// Threads: the fields of the first line are read by every worker for every
// event; live, ended and launched are guarded by the reader's mx; settled
// is raised (release) once decoding has ended and the lookups' view is
// final, after which the lookups read without mx. Before that, front (the
// settled prefix) and the prefix view are guarded by mx.
#pragma once

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>
#include <memory>
#include <vector>

#include "block_store.h"
#include "decode_pool.h"
#include "event_checks_impl.h"
#include "read_chan_group.h"
#include "velk_daq_read_chan_t.h"

struct velk_pending_entries;
struct velk_decode_rider;

template <class G>
struct velk_read_chan_core {
    using reader_t = velk_daq_read_chan_t<G>;
    using table_set = typename reader_t::table_set;
    using time_id = typename G::time_id;
    using channel_entry = typename G::channel_entry;
    using event_number_t = typename G::event_number_t;
    using ecp_entry = typename G::ecp_entry;
    using cdt_entry = typename G::cdt_entry;

    explicit velk_read_chan_core(reader_t& reader);
    ~velk_read_chan_core();
    velk_read_chan_core(const velk_read_chan_core&) = delete;
    velk_read_chan_core& operator=(const velk_read_chan_core&) = delete;

    // ------------------------------------- the tests starts_quietly shares -----
    // The constructor's: a loaded set and a name.
    static bool accepts(const table_set* tbl, const char* ch);
    // Start's: the channel's dictionary index (*entry its entry) when the
    // file lists it, in a pointer table fetched by list too (`column` its
    // column there, -1 for a full table); else -1.
    static int find_listed(typename G::cdt_table* cdt_tab, bool by_list, int column, const char* ch,
                           cdt_entry** entry);
    // Whether start takes all `count` entries of the dictionary from a
    // pointer table of `ecp` (it says so and takes fewer otherwise).
    static bool count_fits(int count, const typename G::ecp_table* ecp);

    // ------------------------------------------------- construction -----
    void locate_baskets();
    void copy_description(const chan_descr_2010* desc);

    // -------------------------------------------------------- start -----
    bool initialised() const;
    bool started() const;
    int debug_level() const { return r.cfg != nullptr ? r.cfg->debug : 0; }
    int map_channel_basket(const ecp_entry* p);
    void scan_time_limits();
    void choose_thread_count();
    // True when the decoding ended within the launch, on its own (every
    // worker done before the launch let go): a carrier's caller then ends
    // the rides, as the last worker would have.
    bool launch_workers();
    velk_basket_region evh_region() const;
    velk_basket_region sbh_region() const;
    velk_basket_region chn_region() const;

    // ------------------------------------------------------ workers -----
    struct worker_t;
    struct rider_slot;
    // How long a worker of the pool decodes before it queues itself again.
    static constexpr int slice_us = 500;
    static void* run_slice(void* worker);
    velk_decode_order slice_order(const worker_t& w, uint32_t progress) const;
    void worker_loop(worker_t& w, bool requeue);
    static constexpr int held = -2;  // decode_events: the hold on a reader ahead is reached
    bool park(worker_t& w);
    bool begin_worker(worker_t& w, unsigned long tid_no);
    void end_worker(worker_t& w, unsigned long tid_no);
    int decode_events(worker_t& w, unsigned long tid_no, std::chrono::steady_clock::time_point until);
    void drop_pages_read(int n);
    void publish(velk_pending_entries& p);
    void stop_workers();
    void worker_exit();
    void set_check_inputs(velk_event_decode_input<G>* in);
    void end_of_decoding_locked();
    void recompute_window_locked();

    // ------------------------------------------------------ lookups -----
    bool is_unfinished(const channel_entry& e) const { return e.event_id.event_number == G::unfinished_event; }
    long next_finished(long low, long high, long mid) const;
    channel_entry* search_by_number(event_number_t id, int op, int* st);
    bool answer_near_last_found(event_number_t id, int op, channel_entry** res, int* st);
    bool numbers_rise() const;
    bool answer_near_current(const time_stamp& ts, int op, channel_entry** res, int* st);
    bool times_rise() const;
    channel_entry* search_by_time(const time_stamp& ts, int op, int* st);
    channel_entry* nearest_by_number(event_number_t id, int op) const;
    channel_entry* nearest_by_time(const time_stamp& ts, int op, double tol) const;
    channel_entry* nearest_within(long i, const time_stamp& ts, int* st) const;
    channel_entry* nearest_beyond(channel_entry* e, const time_stamp& ref, int op, int* st);
    static constexpr long unfinished_met = -2;
    long neighbour(long i, int dir) const;
    bool reference(const time_id* id, int op, time_id* ref, bool* by_number) const;
    bool number_target(event_number_t e, int op, event_number_t* want) const;
    bool time_target(time_stamp t, int op, time_stamp* want) const;
    bool correction_target(int op, event_number_t* want) const;
    int lookup_by_number(event_number_t e, int op, channel_entry** res);
    int lookup_by_time(time_stamp t, int op, channel_entry** res);
    int correct_by_number(channel_entry* rs, int op, int st, const time_stamp& ref, channel_entry** res);
    int hand_out(channel_entry* e, int st, channel_entry** res);
    bool beyond(const channel_entry& e, const time_stamp& ref, int op) const;

    // ---------------------------------------------- shared decoding -----
    // Members of one device channel on one table set decode its blocks once
    // (read_chan_group.h, read_chan_group_impl.h).
    using group_t = velk_decode_group<G>;
    void report_start(bool ok);
    void board(worker_t& w);
    void alight(worker_t& w);
    static void end_rides(group_t& g);
    static void end_rides_locked(group_t& g);
    template <class F>
    static void each_rider(group_t& g, typename group_t::ride to, F fn);
    void hand_over_rides();
    void leave_group();
    void release_ride();
    void go_solo();
    // Reports the end of start to the group, whichever way start returns.
    struct start_report {
        velk_read_chan_core& c;
        bool ok = false;
        ~start_report() {
            if (c.group != nullptr) c.report_start(ok);
        }
    };

    // ----------------------------------------------- settled prefix -----
    // A lookup made while the workers decode answers from the settled prefix
    // when that prefix settles it (read_chan_prefix_impl.h): then it answers
    // what it answers once decoding has ended. All of these with mx held.
    bool decoding_over() const { return ended || r.out_done == r.out_total; }
    bool answerable_locked(const time_id& ref, bool by_number, int op) const;
    bool settled_up_to(event_number_t n) const;
    bool settled_beyond(const time_stamp& t) const;
    void advance_front_locked();
    // The entries a lookup sees, and whether they no longer change for it.
    int entries() const { return prefix_view >= 0 ? prefix_view : r.out_total; }
    bool view_final() const { return prefix_view >= 0 || decoding_over(); }

    // ------------------------------------------------------- prints -----
    template <class F>
    void print_entries(const char* head, const char* tail, F dump);

    reader_t& r;
    // Read by every worker for every event and written seldom: a cache line
    // of their own, apart from the reader's claim counter and from what
    // publishing writes.
    alignas(64) std::atomic<uint64_t> chn_dropped{0};  // bytes from chn_base whose pages the workers have read past
    int drop_lag = 2;  // how many events behind the one taken a worker's pages are read
    int claim = 1;     // events a worker takes from out_taken at once
    uint64_t chn_pos = 0;  // file position of the channel basket's head
    uint64_t chn_len = 0;  // its length, head included
    // The file positions the two shared baskets cover.
    uint64_t evh_pos = 0, evh_size = 0;
    uint64_t sbh_pos = 0, sbh_size = 0;

    int live = 0;        // workers alive, plus one while start launches them
    bool ended = false;  // decoding is over: no worker will fill another entry
    std::atomic<bool> settled{false};
    int worker_debug = 0;  // the set's debug level, as start saw it
    int launched = 0;      // workers created by the last start
    // Whether, once decoding has ended, the finished entries' event numbers
    // rise strictly (worked out when decoding ends, or at the first search
    // after it), and the same for their times (none of them 0).
    enum class entry_order : unsigned char { unknown, rising, other };
    entry_order numbers = entry_order::unknown;
    entry_order times = entry_order::unknown;
    // Entries [0, front) are finished: the settled prefix. A copy the
    // workers read without the lock: a worker that has decoded the entry at
    // the front publishes at once, so that the walk need not wait for its
    // batch.
    int front = 0;
    alignas(64) std::atomic<int> front_seen{0};
    // Whether the prefix may answer lookups: the file's events, each with
    // its records, rise strictly in number and in time (none 0), so that
    // every entry after the prefix lies beyond it (found by start).
    bool prefix_ok = false;
    bool front_waited = false;  // the master waits on fcond for the prefix
    int prefix_view = -1;       // the prefix a lookup under way answers from; -1: all entries
    pthread_cond_t fcond;       // signalled under mx when the prefix grows or decoding ends
    pthread_cond_t wcond;     // signalled under mx when `live` drops to 0
    std::vector<std::unique_ptr<worker_t>> workers;  // the last start's, kept until clean
    bool ahead = false;              // launched ahead of the walk (set_decode_ahead)
    std::atomic<int> hold_at{INT_MAX};  // workers claim no event from here on while held
    std::vector<worker_t*> parked;   // workers waiting for the walk; under mx
    std::shared_ptr<group_t> group;  // the shared decoding this reader is in, if any
    int member = 0;                  // its place there (0: the carrier)
    bool ride_hold = false;          // a rider's `live` holds one for the carrier's workers
    bool solo = false;               // a rider decoding what its ride left it
    bool ended_on_its_own = false;   // the decoding ended without a stop
    velk_block_store blocks;  // every decoded block, released at clean
};
