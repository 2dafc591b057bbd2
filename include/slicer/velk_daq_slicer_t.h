// The slicer: one channel reader per requested channel, each moved along an
// ordered list of DAQ files on its own, with the table sets of the next files
// loaded ahead by a prefetch worker thread, and the channels' entries
// aligned on a common event number or event time.
//
// One implementation for the three generations; each generation has its own
// name (velk_daq_slicer, _2010, _2024) in its own header.
//
// Threads: every operation runs on the caller's thread; a slicer is used by
// one thread at a time. From start until clean_up one joinable worker thread
// loads table sets; it meets the caller's thread only in the task record,
// the slots and the slicer's own marks of the worker, under tmx and tcond.
//
// Channels decode side by side: start launches every channel's reader before
// it waits for any, and when a channel moves to the neighbouring file the
// other channels still on its old file get a reader launched ahead on the
// new one, which they adopt when they make the same move. Walking forwards,
// a channel that moves gets its reader on the file after at once, and the
// others get theirs as soon as they all read the same file. What a walk
// delivers, and when table sets are released, is the same as with one
// channel started at a time (set_parallel_start(false)).
#pragma once

#include <pthread.h>

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "velk_daq_read_chan_t.h"
#include "velk_file_get_tables_t.h"
#include "velk_generation.h"

template <class G>
class velk_daq_slicer_t;
template <class G>
struct velk_slicer_core;

// The prefetch worker's task record; the worker gets a pointer to it as its
// only argument. Everything but the three lists is guarded by *tmx.
template <class G>
struct get_tables_task_t {
    velk_daq_slicer_t<G>* slicer;                // the worker reads the slicer's debug level
    const std::vector<std::string>* files;       // the slicer's files (unchanged while it runs)
    const std::vector<std::string>* chans;       // channel list of every table-set load
    velk_file_get_tables_t<G>** get_tables;      // the slot array
    int get_tables_num;                          // number of slots
    pthread_mutex_t* tmx;
    pthread_cond_t* tcond;
    int ready;   // loaded table sets nobody has claimed yet
    int go;      // load permits
    int mode;    // description mode of the table sets made
    int stop;    // 1: end
    int status;  // 1 after a failed load
};

template <class G>
class velk_daq_slicer_t {
public:
    using time_id = typename G::time_id;
    using entry_t = typename G::channel_entry;
    using chan_param_t = typename G::chan_param;
    using table_set_t = velk_file_get_tables_t<G>;
    using reader_t = velk_daq_read_chan_t<G>;
    using task_t = get_tables_task_t<G>;
    // The legacy slicer takes its file list by reference, the others by pointer.
    using files_arg = std::conditional_t<G::is_legacy, const std::vector<std::string>&,
                                         const std::vector<std::string>*>;
    using first_event_t = std::conditional_t<G::is_2024, uint64_t, int>;

    velk_daq_slicer_t();
    // Releases only the containers and the synchronisation objects; owners
    // call clean_up first.
    ~velk_daq_slicer_t();
    velk_daq_slicer_t(const velk_daq_slicer_t&) = delete;
    velk_daq_slicer_t& operator=(const velk_daq_slicer_t&) = delete;

    // Copies the files and the channel records (null records skipped).
    // 0, -1 (no files or no channels), -6 (allocation), -7 (null lists).
    int init(files_arg fls, const std::vector<chan_param_t*>* chs, int md);
    int init(const std::vector<const char*>* fls, const std::vector<chan_param_t*>* chs, int md);

    // Launches the worker and stands every channel on its first event.
    // -8 when already started (clean_up first).
    int start();
    // Next aligned event in direction op; res receives the entries of the
    // channels that hold it (valid until the next call may switch files).
    int get_data(time_id* id, std::vector<entry_t*>* res, int op);
    bool is_event_id_eq(const time_id* id1, const time_id* id2, int* diff) const;

    void set_debug(int db);
    int get_debug() const { return debug; }
    int set_synch_mode(int synch);
    int get_synch_mode() const { return synch_mode; }
    int set_time_diff(const time_stamp* diff);
    const time_stamp* get_time_diff() const { return &event_time_diff; }
    int set_event_step(const time_id* step);
    const time_id* get_event_step() const { return &event_step; }
    template <class H = G, std::enable_if_t<!H::is_legacy, int> = 0>
    void set_by_time_fix(bool fix) { by_time_fix = fix; }
    template <class H = G, std::enable_if_t<!H::is_legacy, int> = 0>
    bool is_by_time_fix() const { return by_time_fix; }
    // Takes effect at the next start (the running worker keeps its slots).
    int set_num_of_get_tables(int num);
    int get_num_of_get_tables() const { return get_tables_num; }

    // On by default. Off: start waits for each channel before it makes the
    // next, and no reader is launched ahead; readers already launched ahead
    // may still be adopted.
    void set_parallel_start(bool on);
    bool is_parallel_start() const;

    int create_channel(int i, table_set_t* get_tab);
    // Starts channel i's reader (unless it was launched already), waits until
    // it has decoded its first (last) event and places it there; the walk
    // then waits for each event it needs (at a negative debug level, for the
    // whole file at once, as the timing traces expect).
    int start_channel(int i, int lop);
    // Also drops the channel's reader launched ahead, if any.
    void remove_channel(int i);
    int change_config(int i, int lop, int unused);

    // The loaded table set of `file`, or null; may wait for the worker.
    template <class H = G, std::enable_if_t<!H::is_legacy, int> = 0>
    table_set_t* find_ready_table(const std::string& file) { return find_ready_table(file.c_str()); }
    table_set_t* find_ready_table(const char* file);

    const char* get_name_of_empty_channel() const;
    const char* get_not_found_channels() const { return not_found_channels.c_str(); }
    // The event the slicer stands on.
    const time_id* get_current_event_id() const { return &current_event_id; }
    // Diagnostics: the file names of the loaded table sets, in slot order.
    std::vector<std::string> get_loaded_files();
    // Diagnostics: the readers launched ahead and not yet adopted (at most
    // one per channel).
    int get_readers_ahead() const;

    // The file whose channel reader handed out e (an entry of the current
    // event), or null; valid until the slicer moves on.
    const char* file_of(const entry_t* e) const;

    // Called on the caller's thread, inside get_data or remove_channel, just
    // before a channel's reader is cleaned, with that reader: its entries
    // and the blocks they point to go with it. A caller that keeps entries
    // beyond the slicer's next call copies what it still needs, or takes
    // their memory (the reader's keep_blocks). Not called by clean_up.
    // Null: none.
    using release_hook = void (*)(void* user, reader_t* r);
    void set_release_hook(release_hook hook, void* user);

    void clean_up();

private:
    // The launch and read-ahead state, the prefetch worker's marks and the
    // helpers of every operation live in an internal type behind a pointer
    // (src/slicer/slicer_core.h), not in a base: the slicer is a plain
    // class, and a base would have to be defined here. An aligned fetch
    // reaches it once per channel, beside a lookup in the channel's reader.
    friend struct velk_slicer_core<G>;
    using core_t = velk_slicer_core<G>;

    std::vector<std::string> files;
    std::vector<chan_param_t*> chans;
    std::vector<std::string> chansp;
    int cur_file;
    int prev_file;
    int get_tables_num;
    table_set_t** get_tables;
    reader_t** read_chans;
    int nchans;
    int mode;
    time_id current_event_id;
    first_event_t first_event;
    int debug;  // written under tmx: the worker reads it
    int synch_mode;
    time_stamp event_time_diff;
    double time_diff;
    time_id event_step;
    std::string not_found_channels;
    pthread_t tid;
    pthread_mutex_t tmx;
    pthread_cond_t tcond;
    task_t task;
    bool by_time_fix;  // not used by the legacy slicer
    core_t* core;      // owned, from construction to destruction
};

extern template class velk_daq_slicer_t<velk_gen_legacy>;
extern template class velk_daq_slicer_t<velk_gen_2010>;
extern template class velk_daq_slicer_t<velk_gen_2024>;
