// The slicer's machinery: the channels' readers launched and launched
// ahead, the prefetch worker's marks beside its task record, and the helpers
// of set-up, start, the aligned fetch, file switching and the prefetch
// worker. The public class owns one and holds the fields that callers and
// the traces see; the core reaches them through `s`.
//
// Threads: all of it runs on the caller's thread, except the prefetch
// worker (table_worker), which shares the marks under the slicer's tmx.
#pragma once

#include <pthread.h>

#include <string>
#include <utility>
#include <vector>

#include "loss_log.h"
#include "velk_daq_slicer_t.h"

// What the prefetch worker and find_ready_table tell each other beyond the
// task record; guarded by the slicer's tmx.
struct velk_prefetch_marks {
    // 1 once the worker has gone through the list (or failed, or stopped):
    // no further table set will come, so find_ready_table must not wait.
    int list_done = 0;
    // 1 while the worker waits for a permit or a free slot that only the
    // slicer's thread can give back; a wait in find_ready_table would never
    // end.
    int blocked = 0;
    int current = 0;  // list index of the next file the worker loads
    // List index of a file find_ready_table waits for, -1 for none: the
    // worker loads on up to it whatever the prefetch bound says.
    int wanted = -1;
    // Per list index, the load code of a file whose tables did not load (0:
    // loaded, or not tried yet); such a file is passed over.
    std::vector<int> load_code;
};

template <class G>
struct velk_slicer_core {
    using slicer_t = velk_daq_slicer_t<G>;
    using time_id = typename slicer_t::time_id;
    using entry_t = typename slicer_t::entry_t;
    using chan_param_t = typename slicer_t::chan_param_t;
    using table_set_t = typename slicer_t::table_set_t;
    using reader_t = typename slicer_t::reader_t;
    using task_t = typename slicer_t::task_t;

    struct start_job;
    // A started reader whose master signal has not been waited for. With a
    // job, the start runs in the decode pool and the other fields are only
    // valid once settle has waited for it.
    struct launch_t {
        reader_t* r = nullptr;
        int rc = 0;  // the reader's start result
        pthread_mutex_t* mx = nullptr;
        pthread_cond_t* cond = nullptr;
        int* cnt = nullptr;
        start_job* job = nullptr;
    };
    // Per channel: the launch of its current reader while not yet waited for,
    // and the reader launched ahead for its next move in direction ahead_lop.
    struct channel_run_t {
        launch_t cur;
        launch_t ahead;
        int ahead_lop = 0;
    };

    explicit velk_slicer_core(slicer_t& slicer) : s(slicer) {}
    velk_slicer_core(const velk_slicer_core&) = delete;
    velk_slicer_core& operator=(const velk_slicer_core&) = delete;
    // The core of a slicer, for the reader's account of losses.
    static const velk_slicer_core& of(const slicer_t& slicer) { return *slicer.core; }
    static velk_slicer_core& of(slicer_t& slicer) { return *slicer.core; }

    // ------------------------------------------------------- set-up -----
    bool started() const { return s.get_tables != nullptr; }
    const char* chan_name(int i) const { return s.chans[i]->name; }
    int chan_sub(int i) const { return s.chans[i]->subchan; }
    int copy_channels(const std::vector<chan_param_t*>& chs);
    int finish_init(int md, bool int_counts);
    void stop_worker();
    void release_readers();
    void release_tables();
    int install_reader(int i, table_set_t* get_tab, const launch_t& ahead);
    void remove_reader(int i);
    int position_channel(reader_t* r, int lop, double t0);
    static void destroy_reader(reader_t* r);

    // --------------------------------------------------- launches -----
    static launch_t launch(reader_t* r);
    static launch_t launch_off_thread(reader_t* r);
    static void* run_start_job(void* job);
    static void settle(launch_t& l);
    static void forget(launch_t& l);
    static void wait_master(const launch_t& l);

    // -------------------------------------------------------- start -----
    table_set_t* first_table();
    int start_channels(table_set_t* get_tbl);
    void start_one_channel(int i);
    void choose_start_event();

    // -------------------------------------------------- read-ahead -----
    void launch_aheads(int i, const table_set_t* from, int lop);
    reader_t* make_ahead(int k, table_set_t* set);
    void launch_ahead(const std::vector<int>& ks, table_set_t* set, int lop);
    void share_decoding(const std::vector<std::pair<int, reader_t*>>& made);
    launch_t take_ahead(int i, int lop, const table_set_t* get_tbl);
    void drop_ahead(int i);
    void drop_aheads_on(const table_set_t* set);
    table_set_t* peek_table_after(int f);
    const table_set_t* common_table() const;
    void decode_ahead();
    void launch_beyond(int i);

    // ------------------------------------------------ aligned fetch -----
    int channel_step(int i, int lop, time_id& evid, time_id& curevid, double t0);
    int window_test(int i, int lop, const time_id& evid, const time_id& low, const time_id& heigh) const;
    bool on_file(int i, int k) const;
    int ask_channel(int i, reader_t* r, int lop, time_id& evid, const time_id& curevid, entry_t** rs, double t0);
    int report_status(int i, reader_t* r, int st);
    void say_file_start_failed(int i, const char* fmt, int rt) const;
    static bool skips_file(int st);
    bool switch_file(int i, int lop);
    void take_candidate(int i, entry_t* rs, int lop, const time_id& evid, time_id& curevid);
    static bool is_update(const entry_t* rs);
    int collect(std::vector<entry_t*>* res);
    static unsigned table_status(reader_t* r);

    // ------------------------------------------------------- losses -----
    // What the walk passed over: files, channels in a file, and (once a
    // channel's reader has gone) the events it could not decode. Written and
    // read on the caller's thread; cleared by clean_up.
    bool passes_over(int f);
    int load_code_of(int f) const;
    void note_start_failed(int i, int st);
    bool account_start_failed(int i, int st);
    void note_undecoded(int i);
    int undecoded(reader_t* r) const;
    // f(channel, file, events) for each channel whose current reader has
    // finished decoding and could not decode `events` > 0 of its entries.
    template <class F>
    void for_each_undecoded(F f) const;

    // ----------------------------------------------- file switching -----
    int slot_of(const table_set_t* cfg) const;
    int file_index(const std::string& name) const;
    bool shared_by_other(const table_set_t* cfg, int i) const;
    table_set_t* table_of_other(const std::string& file, int i) const;
    void release_table(int i, int m, table_set_t* cfg);
    int switch_target(int lop, int fentry) const;
    void trace_fentry(int i, int fentry) const;
    int switch_channel(int i, int lop);
    int no_file_left(int i, int fentry);
    table_set_t* table_for(int i, int fentry);
    int move_to(int i, int lop, int fentry, table_set_t* cfg);

    // --------------------------------------------- prefetch worker -----
    // The worker's thread body; prm points to a slicer's task record.
    static void* table_worker(void* prm);
    table_set_t* find_table(const char* file);
    table_set_t* find_in_slots(const char* file);
    int index_ahead(const char* file) const;

    slicer_t& s;
    bool parallel_start = true;
    typename slicer_t::release_hook release_hook = nullptr;
    void* release_user = nullptr;
    std::vector<channel_run_t> runs;  // one per channel while read_chans exists
    // The list index of the file whose channels last got readers ahead on
    // the next file, -1 for none since start.
    int ahead_tried = -1;
    velk_prefetch_marks marks;
    velk_loss::log losses;
    // The window whose undecoded events count as lost (get_undecoded's
    // bounds); unset, every undecoded event counts. Set by the reader.
    bool loss_window = false;
    time_id loss_first{}, loss_last{};
};
