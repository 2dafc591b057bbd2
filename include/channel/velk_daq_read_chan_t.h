// A channel reader: every event of one channel of one file, decoded in
// memory by a pool of detached worker threads, then looked up by event
// number or time.
//
// Life of a reader: construct it on a loaded table set, `start` it (the
// workers take events one at a time and fill one entry per event), wait for
// the master signal handed back by `start` (mmx/mcond/mcnt), look events up
// with `get_chan_data`, then `clean` it before the table set is cleaned and
// before it is destroyed. Entries handed out stay valid until `clean`.
// Instead of the master signal a caller may wait for each lookup with
// `wait_answerable`: the leading entries decoded so far (the settled
// prefix) answer many lookups before the whole file is decoded.
//
// One implementation for the three generations; each generation has its own
// name (velk_daq_read_chan, _2010, _2024) in its own header.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "velk_file_get_tables_t.h"
#include "velk_generation.h"

template <class G>
struct velk_read_chan_core;
class velk_block_hold;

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
    // Whether a reader made on tbl for channel ch is initialised and starts
    // without a message of its own: the file lists the channel (in a pointer
    // table fetched by list too) and its count fits the pointer table. Only
    // a failed allocation or an unreadable basket can still make it speak.
    static bool starts_quietly(const table_set* tbl, const char* ch);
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
    // Before either starts: `rider`, a reader of another member of the same
    // channel on the same table set, has its events decoded by this
    // reader's workers, each block once for both (a device block's members).
    // Each reader keeps its own entries, lookups and signal, and may be
    // cleaned at any time: the workers begin once both have started, and a
    // rider left before the end decodes the rest itself. False, nothing
    // changed, when the two do not fit (started, other set or channel,
    // either already a rider, or the rider already carrying).
    bool carry(velk_daq_read_chan_t* rider);
    // A reader launched ahead of a walk (set before start) decodes the first
    // half of its file, then waits until set_decode_ahead(false) (the walk
    // has reached the file), so that no more files are decoded at once than
    // the walk needs. Lookups are as without: they wait for the rest.
    void set_decode_ahead(bool ahead);
    // Releases the copied bit and dimension descriptions.
    void clean_descr();
    // Every entry is finished (or the channel has no events).
    bool is_done();
    // Once decoding has ended: the entries it ended without (events skipped
    // as damaged, or left by a worker that ended on an error); -1 before.
    // With bounds, only those the event index places within [first, last]
    // (a bound with an event number compares numbers, else one with a time
    // compares times, else it is open; an entry the index does not place
    // counts).
    int get_undecoded(const time_id* first = nullptr, const time_id* last = nullptr);
    // 1 to 10; true (and nothing changed) when out of range.
    bool set_number_of_threads(int n);
    bool set_max_number_of_threads(int n);
    // The worker count start used (0 before an automatic choice), and how
    // many workers the last start created.
    int get_number_of_threads() const { return nthreads; }
    int get_launched_threads() const;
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
    // While the workers decode, a lookup that the settled prefix answers
    // (wait_answerable) answers what it answers once decoding has ended; any
    // other one meets the unfinished entries (-1).
    int get_chan_data(time_id* id, channel_entry** res, int op);
    // Blocks until get_chan_data(id, op) answers what it answers once
    // decoding has ended: at once when decoding has ended, or when the
    // reader is not started; else when the settled prefix answers it (in a
    // file whose events rise in number and time), or when decoding ends. id
    // is read as get_chan_data reads it, under the reader's lock.
    void wait_answerable(const time_id* id, int op);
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
    // Takes the memory of e's header copies and block out of this reader
    // into `into` (adding to what it holds), so that they stay where they
    // are after clean: one of its entries handed on keeps its pointers.
    // False when some of it is not this reader's memory.
    bool keep_blocks(const channel_entry* e, std::vector<velk_block_hold>* into);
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
    // The decoding's and the lookups' own bookkeeping and helpers live in an
    // internal type behind a pointer (src/channel/read_chan_core.h), not in
    // a base: the reader is a plain class, and a base would have to be
    // defined here. Each worker and each lookup reaches it once per call.
    friend struct velk_read_chan_core<G>;
    using core_t = velk_read_chan_core<G>;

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
    typename G::chn_basket* chnb;  // the basket head, inside the mapping
    unsigned char* chn_base;       // the basket's mapping, from its page start
    uint64_t chn_base_size;
    int64_t chn_offset;            // file position of chn_base (legacy) or chnb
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
    bool by_time_fix;
    std::string chan;
    int subchan;
    pthread_mutex_t mx;  // out_done, all_done, the entries, and the workers' count
    channel_entry* out;
    channel_entry* out_cur;
    // Every worker takes its claims from out_taken (without mx); it has a
    // cache line of its own, and out_done, which publishing writes, another.
    alignas(64) std::atomic<int> out_taken;
    alignas(64) int out_done;
    time_id event_first;
    time_id event_last;
    time_id event_cur;
    int all_done;
    pthread_mutex_t mmx;  // mcnt
    pthread_cond_t mcond;
    int mcnt;
    std::atomic<int> stop;
    core_t* core;  // owned, from construction to destruction
};

extern template class velk_daq_read_chan_t<velk_gen_legacy>;
extern template class velk_daq_read_chan_t<velk_gen_2010>;
extern template class velk_daq_read_chan_t<velk_gen_2024>;
