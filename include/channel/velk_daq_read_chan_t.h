// A channel reader: every event of one channel of one file, decoded in
// memory by a pool of detached worker threads, then looked up by event
// number or time.
//
// Life of a reader: construct it on a loaded table set, `start` it (the
// workers take events one at a time and fill one entry per event), wait for
// the master signal handed back by `start` (mmx/mcond/mcnt), look events up
// with `get_chan_data`, then `clean` it before the table set is cleaned and
// before it is destroyed. Entries handed out stay valid until `clean`.
//
// One implementation for the three generations; each generation has its own
// name (velk_daq_read_chan, _2010, _2024) in its own header.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "velk_file_get_tables_t.h"
#include "velk_generation.h"

struct velk_basket_region;
template <class G>
struct velk_event_decode_input;
struct velk_pending_entries;
class velk_block_store;

template <class G>
class velk_daq_read_chan_t {
public:
    using table_set = velk_file_get_tables_t<G>;
    using time_id = typename G::time_id;
    using channel_entry = typename G::channel_entry;
    using event_number_t = typename G::event_number_t;
    using ecp_entry = typename G::ecp_entry;
    using cdt_entry = typename G::cdt_entry;

    static constexpr int max_threads = 10;

    // Never fails outwardly: a reader whose arguments do not fit stays
    // uninitialised and its `start` returns -4.
    velk_daq_read_chan_t(table_set* tbl, const char* ch, int subch, const chan_descr_2010* desc = nullptr);
    // Waits for workers still running, then releases only the containers;
    // owners call clean (and clean_descr) first.
    ~velk_daq_read_chan_t();
    velk_daq_read_chan_t(const velk_daq_read_chan_t&) = delete;
    velk_daq_read_chan_t& operator=(const velk_daq_read_chan_t&) = delete;

    // ------------------------------------------------------- decoding -----
    // Launches the workers. The optional out-parameters receive the master
    // signal's mutex, condition and counter. 0: launched, or no events;
    // -4 not initialised; -5 channel not in the file; -6 no memory or no
    // channel basket. The master is signalled exactly once per start: when
    // decoding has ended (every entry finished, or the last worker ended), or
    // at once when nothing was launched.
    int start(pthread_mutex_t** pmx = nullptr, pthread_cond_t** pcond = nullptr, int** pcnt = nullptr);
    // Stops the workers, waits until all have ended, releases all decoded data.
    void clean();
    // Releases the copied bit and dimension descriptions.
    void clean_descr();
    // Every entry is finished (or the channel has no events).
    bool is_done();
    // 1 to 10; true (and nothing changed) when out of range.
    bool set_number_of_threads(int n);
    bool set_max_number_of_threads(int n);
    // The worker count start used (0 before an automatic choice), and how
    // many workers the last start created.
    int get_number_of_threads() const { return nthreads; }
    int get_launched_threads() const { return launched; }
    // This channel's pointer-table entry of event n, or null when there is
    // none (no table, n outside the table, or the column outside it).
    ecp_entry* get_data_table_pointer(int n);

    // --------------------------------------------------------- lookup -----
    // Looks up an entry relative to `id` (or to the reader's position when
    // null) in the direction `op` (a velk_daq_read_chan_request_type). Returns
    // a velk_daq_read_chan_data_status; *res receives the entry on success
    // (owned by the reader, valid until `clean`).
    //
    // By time, the tolerance (`set_time_diff`) says how far an entry may lie
    // from the time asked for and still be that event; of several entries
    // within it the nearest is taken, the earlier one on equal distance. PREV
    // and NEXT by time aim one time step (`set_step`) before or after the
    // reference and always move at least one entry: when the entry found is
    // not strictly beyond the reference (a tolerance near or above the step),
    // the nearest entry beyond it is taken, so a step smaller than the
    // tolerance still moves one entry and a walk meets every entry once. -3
    // from a step means that it leaves this file: no entry lies beyond the
    // reference, or the step's time lies beyond the first or last entry by
    // more than the tolerance.
    int get_chan_data(time_id* id, channel_entry** res, int op);
    // The two searches; called with mx held.
    channel_entry* find_entry_by_event_id(event_number_t id, int op, int* sts);
    channel_entry* find_entry_by_event_id_2024(event_number_t id, int op, int* sts) {
        return find_entry_by_event_id(id, op, sts);
    }
    channel_entry* find_entry_by_time(const time_stamp* ts, int op, int* sts);

    void get_time_limits(time_id* first, time_id* last);
    int set_time_diff(const time_stamp* diff);
    time_stamp* get_time_diff() { return &event_time_diff; }
    int set_step(const time_id* step);
    time_id* get_step() { return &event_step; }
    // The by-time correction (2010, 2024); the legacy reader ignores it.
    void set_by_time_fix(bool v) { by_time_fix = v; }
    bool is_by_time_fix() const { return by_time_fix; }

    // ------------------------------------------------------ accessors -----
    const char* get_chan_name(int* sub = nullptr) {
        if (sub != nullptr) *sub = subchan;
        return chan.c_str();
    }
    table_set* get_cfg() const { return cfg; }
    // Whether e is one of the entries this reader hands out.
    bool holds(const channel_entry* e) const { return out != nullptr && e >= out && e < out + out_total; }
    typename G::evh_basket* get_evh_basket() const { return evhb; }
    typename G::sbh_basket* get_sbh_basket() const { return sbhb; }
    typename G::chn_basket* get_chn_basket() const { return chnb; }
    unsigned char* get_evh_base() const { return evh_base; }
    unsigned char* get_sbh_base() const { return sbh_base; }
    unsigned char* get_chn_base() const { return chn_base; }
    int64_t get_evh_offset() const { return evh_offset; }
    int64_t get_sbh_offset() const { return sbh_offset; }
    int64_t get_chn_offset() const { return chn_offset; }

    // ---------------------------------------------------- diagnostics -----
    void print_cdt_entry();
    void print_time_limits();
    void print_chan_descr();
    void print_event_chan_pointers_entry();
    // 2010 and 2024; nothing in the legacy generation.
    void print_event_headers();
    void print_server_block_headers();
    void print_channel_headers();
    void print_channel();

    // ------------------------------------------------- worker support -----
    void signal_master();
    // Body of the exported worker entry points (unzip_thread*).
    static void* run_worker(void* arg);

    int out_total;  // entries: the channel's event count in this file

private:
    bool initialised() const;
    bool started() const;
    int debug_level() const { return cfg != nullptr ? cfg->debug : 0; }
    void copy_description(const chan_descr_2010* desc);
    int map_channel_basket(const ecp_entry* p);
    void scan_time_limits();
    void choose_thread_count();
    void launch_workers();
    void locate_baskets();
    velk_basket_region evh_region() const;
    velk_basket_region sbh_region() const;
    velk_basket_region chn_region() const;
    void worker_loop();
    void decode_events(unsigned long tid_no);
    void drop_pages_read(int n);
    void publish(velk_pending_entries& p);
    void stop_workers();
    void worker_exit();
    void set_check_inputs(velk_event_decode_input<G>* in);
    void end_of_decoding_locked();
    void recompute_window_locked();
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
    int lookup_by_number(event_number_t e, int op, channel_entry** res);
    int lookup_by_time(time_stamp t, int op, channel_entry** res);
    int correct_by_number(channel_entry* rs, int op, int st, const time_stamp& ref, channel_entry** res);
    int hand_out(channel_entry* e, int st, channel_entry** res);
    bool beyond(const channel_entry& e, const time_stamp& ref, int op) const;
    template <class F>
    void print_entries(const char* head, const char* tail, F dump);

    const char* file_name;  // not used
    int fd;
    uint64_t len;
    int nthreads;
    int nthreadsmax;
    table_set* cfg;
    unsigned char* evh_base;
    int64_t evh_offset;
    typename G::evh_basket* evhb;
    unsigned char* sbh_base;
    int64_t sbh_offset;
    typename G::sbh_basket* sbhb;
    uint64_t evh_pos, evh_size;    // file positions the two baskets cover
    uint64_t sbh_pos, sbh_size;
    typename G::chn_basket* chnb;  // the basket head, inside the mapping
    unsigned char* chn_base;       // the basket's mapping, from its page start
    uint64_t chn_base_size;
    int64_t chn_offset;            // file position of chn_base (legacy) or chnb
    uint64_t chn_pos;              // file position of the basket head
    uint64_t chn_len;              // basket length, head included
    typename G::ref_table* ref_tbl;
    typename G::eit_table* eit_tab;
    typename G::cdt_table* cdt_tab;
    typename G::ecp_table* ecp_tab;
    typename G::eidt_table* eidt_tab;
    typename G::xcd_table* xcd_tab;
    cdt_entry* cdt;
    int cdtl;
    int ecpl;
    chan_descr_2010 descr;
    time_stamp event_time_diff;
    double time_diff;
    time_id event_step;
    int index_to_start_search;  // the entry the last search by number found, or -1
    // Whether, once decoding has ended, the finished entries' event numbers
    // rise strictly (worked out when decoding ends, or at the first search
    // after it).
    enum class entry_order : unsigned char { unknown, rising, other };
    entry_order numbers;
    entry_order times;  // the same for their times (none of them 0)
    bool by_time_fix;
    std::string chan;
    int subchan;
    pthread_mutex_t mx;  // out_done, all_done, tid, live, ended, entries (stop and out_taken are atomic)
    channel_entry* out;
    channel_entry* out_cur;
    // Every worker takes its claims from out_taken and reads the next three
    // fields for every event: the counter on a cache line of its own, the
    // seldom written fields on another, apart from what publish writes.
    alignas(64) std::atomic<int> out_taken;
    alignas(64) std::atomic<uint64_t> chn_dropped;  // bytes from chn_base whose pages the workers have read past
    int drop_lag;  // how many events behind the one taken a worker's pages are read
    int claim;     // events a worker takes from out_taken at once
    alignas(64) int out_done;
    time_id event_first;
    time_id event_last;
    time_id event_cur;
    int all_done;
    pthread_mutex_t mmx;  // mcnt
    pthread_cond_t mcond;
    int mcnt;
    std::atomic<int> stop;
    int live;              // workers alive, plus one while start launches them
    bool ended;            // decoding is over: no worker will fill another entry
    // Raised (release) once decoding has ended and the window is final: the
    // lookups then read without mx.
    std::atomic<bool> settled;
    pthread_cond_t wcond;  // signalled under mx when `live` drops to 0
    int worker_debug;      // the set's debug level, as start saw it
    int launched;          // workers created by the last start
    velk_block_store* blocks;  // every decoded block, released at clean
};

extern template class velk_daq_read_chan_t<velk_gen_legacy>;
extern template class velk_daq_read_chan_t<velk_gen_2010>;
extern template class velk_daq_read_chan_t<velk_gen_2024>;
